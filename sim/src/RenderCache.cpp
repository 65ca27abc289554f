// Rendered documents kept for reuse, and rendered ahead on the cache's own threads.
#include "sim/RenderCache.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>

namespace sim {

// Allocated once and never deleted, so late callers at exit still find a live object; only its
// threads are stopped then.
RenderCache& RenderCache::Instance() {
    static RenderCache* cache = [] {
        auto* c = new RenderCache;
        // The workers end before the process's other objects go, so that no render runs on them.
        std::atexit([] { Instance().StopWorkers(); });
        return c;
    }();
    return *cache;
}

RenderCache::RenderCache(size_t capacityBytes) : capacity_(capacityBytes), ownerProcess_(getpid()) {}

RenderCache::~RenderCache() { StopWorkers(); }

// Call with mutex_ held. The same document object matches by address, which spares the full
// comparison of its contents.
RenderCache::Entries::iterator RenderCache::FindLocked(const documents::DocumentDescription& document,
                                                       const documents::ScanSettings& settings) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->settings == settings && (it->document.get() == &document || *it->document == document)) return it;
    return entries_.end();
}

// Returns a kept render, waits for one in progress, or renders on the calling thread. The lock is
// dropped before rendering or waiting, since Fill needs it to finish.
RenderCache::Render RenderCache::Scan(const std::shared_ptr<const documents::DocumentDescription>& document,
                                      const documents::ScanSettings& settings) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto found = FindLocked(*document, settings);
    if (found != entries_.end()) {
        // Waiting in line for a worker: rendered here and now instead.
        for (auto job = jobs_.begin(); job != jobs_.end(); ++job)
            if (job->entry == found) {
                const std::shared_ptr<std::promise<Render>> promise = job->promise;
                // Taking the job out of the line under the lock leaves this thread as the only one
                // to fulfil its promise.
                jobs_.erase(job);
                lock.unlock();
                return Fill(found, *promise, false);
            }
        ++counts_.reused;
        // Moves the entry to the back, which keeps the list ordered from least to most recently
        // used for EvictLocked.
        entries_.splice(entries_.end(), entries_, found);
        const std::shared_future<Render> render = found->render;
        lock.unlock();
        return render.get();
    }
    std::promise<Render> promise;
    // Zero bytes marks a render not finished yet. The entry goes in before rendering, so a second
    // scan of the same document waits on its future instead of rendering again.
    const auto entry = entries_.insert(entries_.end(), Entry{document, settings, promise.get_future().share(), 0});
    lock.unlock();
    return Fill(entry, promise, false);
}

void RenderCache::RenderAhead(std::shared_ptr<const documents::DocumentDescription> document,
                              const documents::ScanSettings& settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ahead_ || stopping_ || !document || FindLocked(*document, settings) != entries_.end()) return;
    auto promise = std::make_shared<std::promise<Render>>();
    const auto entry =
        entries_.insert(entries_.end(), Entry{std::move(document), settings, promise->get_future().share(), 0});
    jobs_.push_back({entry, std::move(promise)});
    // A new worker finds the job even if the notify comes before it waits, as it checks the line
    // first.
    if (idleWorkers_ == 0 && workers_.size() < kWorkers) workers_.emplace_back([this] { Work(); });
    wake_.notify_one();
}

// Runs without the lock while rendering. The entry stays valid because eviction and Clear skip
// entries of zero bytes, and list iterators survive changes elsewhere.
RenderCache::Render RenderCache::Fill(Entries::iterator entry, std::promise<Render>& promise, bool ahead) {
    Render render;
    try {
        render = std::make_shared<const documents::ScannedDocument>(
            documents::ScanDocument(*entry->document, entry->settings));
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Removed so that a later scan tries afresh; scans already waiting get the exception
            // through their future.
            entries_.erase(entry);
        }
        promise.set_exception(std::current_exception());
        // An exception leaving a worker's thread would end the process.
        if (ahead) return nullptr;
        throw;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entry->bytes = sizeof(documents::ScannedDocument) + render->front.lines.size() + render->rear.lines.size() +
                       render->micr.size();
        keptBytes_ += entry->bytes;
        ++counts_.rendered;
        if (ahead) ++counts_.renderedAhead;
        EvictLocked(entry);
    }
    // Set after the books are updated, so a scan that waited sees the render counted.
    promise.set_value(render);
    return render;
}

// Call with mutex_ held. Drops the oldest finished renders until the rest fit: with capacity 100
// and sizes 40, 50 and a new 30, the 40 goes and 80 remain. The entry to keep stays even if it
// alone is too large. Callers holding a dropped render still own it.
void RenderCache::EvictLocked(Entries::iterator keep) {
    for (auto it = entries_.begin(); keptBytes_ > capacity_ && it != entries_.end();) {
        if (it == keep || it->bytes == 0) {
            ++it;
            continue;
        }
        keptBytes_ -= it->bytes;
        it = entries_.erase(it);
    }
}

void RenderCache::Work() {
    pthread_setname_np(pthread_self(), "SimRender");  // named in profiles and debuggers
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idleWorkers_;
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --idleWorkers_;
        // Checked before the line, so a stopping worker leaves queued jobs untouched.
        if (stopping_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        Fill(job.entry, *job.promise, true);
        lock.lock();
    }
}

void RenderCache::StopWorkers() {
    // A forked child has the workers' records but not their threads.
    if (getpid() != ownerProcess_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without the lock, which the workers need to finish. The list cannot grow meanwhile,
    // as RenderAhead refuses once stopping_ is set.
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
    // Renders still waiting in line are made by the scans that need them.
}

// Turning this off stops new jobs only; those already in line are still rendered.
void RenderCache::SetRenderingAhead(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    ahead_ = on;
}

void RenderCache::SetCapacity(size_t capacityBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    capacity_ = capacityBytes;
    // With end() as the entry to keep, any finished render may go.
    EvictLocked(entries_.end());
}

RenderCache::Counts RenderCache::Statistics() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Counts counts = counts_;
    counts.keptBytes = keptBytes_;
    for (const Entry& entry : entries_)
        if (entry.bytes) ++counts.kept;
    return counts;
}

// Renders in progress or in line stay, since their threads still hold iterators to them.
void RenderCache::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->bytes == 0) {
            ++it;
            continue;
        }
        keptBytes_ -= it->bytes;
        it = entries_.erase(it);
    }
}

}  // namespace sim
