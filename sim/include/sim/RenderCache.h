// The simulated scanners' renders of realistic documents, shared by every scanner of the process:
// each document is rendered once for its description and acquisition settings and its sides and
// magnetic samples reused while they are kept, and a scanner may have the next document of its
// feeder rendered ahead on a thread of the cache's own while the current one runs, so that
// rendering is off the way of the host's requests. The pace stays the scanner's track's.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "documents/DocumentDescription.h"
#include "documents/DocumentScan.h"
#include "platform/wintypes.h"

namespace sim {

// Thread-safe.
class SORVEL_EXPORT RenderCache {
public:
    using Render = std::shared_ptr<const documents::ScannedDocument>;

    static constexpr size_t kDefaultCapacityBytes = 64u << 20;
    static constexpr size_t kWorkers = 4;

    // The process's cache (never destroyed: the engines' threads may scan at exit).
    static RenderCache& Instance();

    // `capacityBytes` bounds the bytes of the renders kept (the last one finished is kept
    // whatever its size, until the next one).
    explicit RenderCache(size_t capacityBytes = kDefaultCapacityBytes);
    ~RenderCache();
    RenderCache(const RenderCache&) = delete;
    RenderCache& operator=(const RenderCache&) = delete;

    // The document scanned with `settings`, as documents::ScanDocument gives it: kept, being
    // rendered on another thread (waited for), or rendered now. Throws as ScanDocument does
    // (nothing is kept then).
    Render Scan(const std::shared_ptr<const documents::DocumentDescription>& document,
                const documents::ScanSettings& settings);
    // Has the document rendered on a thread of the cache's when rendering ahead is on and it is
    // neither kept nor being rendered; nothing otherwise.
    void RenderAhead(std::shared_ptr<const documents::DocumentDescription> document,
                     const documents::ScanSettings& settings);

    // Off until set: a host's USB kit that watches the simulated bus turns it on (Simulator),
    // so that programs that drive the scanners themselves start no thread for it.
    void SetRenderingAhead(bool on);
    void SetCapacity(size_t capacityBytes);

    struct Counts {
        size_t rendered = 0;       // renders made (on any thread)
        size_t reused = 0;         // scans answered by a kept render or one in progress
        size_t renderedAhead = 0;  // of the renders, those made ahead
        size_t keptBytes = 0;
        size_t kept = 0;
    };
    Counts Statistics() const;
    // Forgets every finished render (those in progress finish and are kept).
    void Clear();

private:
    struct Entry {
        std::shared_ptr<const documents::DocumentDescription> document;
        documents::ScanSettings settings;
        std::shared_future<Render> render;
        size_t bytes = 0;  // 0 while in progress
    };
    using Entries = std::list<Entry>;  // oldest use first

    Entries::iterator FindLocked(const documents::DocumentDescription& document,
                                 const documents::ScanSettings& settings);
    // Renders the entry's document and keeps the result (or drops the entry when it throws).
    Render Fill(Entries::iterator entry, std::promise<Render>& promise, bool ahead);
    void EvictLocked(Entries::iterator keep);
    void Work();
    void StopWorkers();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Entries entries_;
    size_t capacity_;
    size_t keptBytes_ = 0;
    Counts counts_;
    bool ahead_ = false;
    bool stopping_ = false;
    struct Job {
        Entries::iterator entry;
        std::shared_ptr<std::promise<Render>> promise;
    };
    std::deque<Job> jobs_;
    size_t idleWorkers_ = 0;
    std::vector<std::thread> workers_;
    int ownerProcess_;  // the process whose threads the workers are
};

}  // namespace sim
