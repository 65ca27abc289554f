// Events, mutexes and semaphores, and the waits on every kind of kernel object.
#include "platform/sync.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "kernel.h"
#include "named_lock.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace platform::kernel {

Kernel& TheKernel() {
    static Kernel* kernel = new Kernel;  // never destroyed: threads may outlive static destruction
    return *kernel;
}

void Changed() {
    TheKernel().changed.notify_all();
    GetClock().Notify();
}

HANDLE Register(Object* object) {
    TheKernel().live.insert(object);
    return object;
}

Object* Find(HANDLE handle) {
    auto& live = TheKernel().live;
    auto* object = static_cast<Object*>(handle);
    return live.count(object) ? object : nullptr;
}

void Unref(Object* object) {
    if (--object->references > 0) return;
    Kernel& k = TheKernel();
    k.live.erase(object);
    if (!object->name.empty()) k.named.erase(object->name);
    delete object;
}

}  // namespace platform::kernel

namespace {

using namespace platform;
using namespace platform::kernel;

thread_local DWORD t_lastError = 0;

class Event final : public Object {
public:
    Event(bool manual, bool signalled) : manual_(manual), signalled_(signalled) {}
    bool Signalled(DWORD) override { return signalled_; }
    DWORD Take(DWORD) override {
        if (!manual_) signalled_ = false;
        return WAIT_OBJECT_0;
    }
    void Set(bool on) { signalled_ = on; }

private:
    bool manual_;
    bool signalled_;
};

class Semaphore final : public Object {
public:
    Semaphore(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}
    bool Signalled(DWORD) override { return count_ > 0; }
    DWORD Take(DWORD) override {
        --count_;
        return WAIT_OBJECT_0;
    }
    bool Release(LONG n, LONG* previous) {
        if (n <= 0 || count_ > maximum_ - n) return false;
        if (previous) *previous = count_;
        count_ += n;
        return true;
    }

private:
    LONG count_;
    LONG maximum_;
};

class Mutex final : public Object {
public:
    explicit Mutex(std::unique_ptr<NamedLock> shared) : shared_(std::move(shared)) {}

    bool Signalled(DWORD tid) override {
        if (owner_ == tid) return true;
        elsewhere_ = false;
        if (owner_ != 0) return false;
        if (!shared_ || reserved_) return true;
        reserved_ = shared_->TryLock();
        elsewhere_ = !reserved_;
        return reserved_;
    }
    DWORD Take(DWORD tid) override {
        owner_ = tid;
        ++count_;
        reserved_ = false;
        if (abandoned_) {
            abandoned_ = false;
            return WAIT_ABANDONED;
        }
        return WAIT_OBJECT_0;
    }
    void Untake() override {
        if (reserved_ && owner_ == 0) shared_->Unlock();
        reserved_ = false;
    }
    bool Polled() const override { return shared_ != nullptr; }
    bool HeldElsewhere() const override { return elsewhere_; }

    bool Release(DWORD tid) {
        if (owner_ != tid || count_ == 0) return false;
        if (--count_ == 0) {
            owner_ = 0;
            if (shared_) shared_->Unlock();
        }
        return true;
    }
    // The owner thread ended without releasing it.
    bool Abandon(DWORD tid) {
        if (owner_ != tid) return false;
        count_ = 1;
        Release(tid);
        abandoned_ = true;
        return true;
    }

private:
    std::unique_ptr<NamedLock> shared_;
    DWORD owner_ = 0;
    DWORD count_ = 0;
    bool reserved_ = false;
    bool elsewhere_ = false;  // the last try found the lock file held by another process
    bool abandoned_ = false;
};

// Under the kernel lock: a named object of this process, with a new reference.
Object* OpenNamed(LPCSTR name) {
    if (!name || !*name) return nullptr;
    Kernel& k = TheKernel();
    auto it = k.named.find(name);
    if (it == k.named.end()) return nullptr;
    ++it->second->references;
    return it->second;
}

HANDLE RegisterNew(Object* object, LPCSTR name) {
    if (name && *name) {
        object->name = name;
        TheKernel().named[name] = object;
    }
    t_lastError = 0;
    return Register(object);
}

// How often a wait looks again at objects that another process changes.
constexpr DWORD kPollMs = 1;

}  // namespace

namespace platform::kernel {

// Ends the mutexes owned by a thread that is ending.
void AbandonMutexes(DWORD tid) {
    std::lock_guard<std::mutex> lock(TheKernel().mutex);
    bool any = false;
    for (Object* object : TheKernel().live)
        if (auto* mutex = dynamic_cast<Mutex*>(object)) any = mutex->Abandon(tid) || any;
    if (any) Changed();
}

}  // namespace platform::kernel

HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, LPCSTR name) {
    std::lock_guard<std::mutex> lock(TheKernel().mutex);
    if (Object* existing = OpenNamed(name)) {
        t_lastError = ERROR_ALREADY_EXISTS;
        return existing;
    }
    return RegisterNew(new Event(manualReset != 0, initialState != 0), name);
}

static BOOL SetEventState(HANDLE handle, bool on) {
    std::lock_guard<std::mutex> lock(TheKernel().mutex);
    auto* event = FindAs<Event>(handle);
    if (!event) {
        t_lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    event->Set(on);
    if (on) Changed();
    return TRUE;
}

BOOL SetEvent(HANDLE event) { return SetEventState(event, true); }

BOOL ResetEvent(HANDLE event) { return SetEventState(event, false); }

HANDLE CreateMutex(void*, BOOL initialOwner, LPCSTR name) {
    // The lock files are opened outside the kernel lock: that may touch the file system.
    std::unique_ptr<NamedLock> shared;
    bool existedElsewhere = false;
    if (name && *name) {
        {
            std::lock_guard<std::mutex> lock(TheKernel().mutex);
            if (Object* existing = OpenNamed(name)) {
                t_lastError = ERROR_ALREADY_EXISTS;
                return existing;
            }
        }
        shared = std::make_unique<NamedLock>(std::string("mutex.") + name, existedElsewhere);
    }
    std::lock_guard<std::mutex> lock(TheKernel().mutex);
    if (Object* existing = OpenNamed(name)) {  // another thread of ours was quicker
        t_lastError = ERROR_ALREADY_EXISTS;
        return existing;
    }
    auto* mutex = new Mutex(std::move(shared));
    HANDLE handle = RegisterNew(mutex, name);
    if (existedElsewhere) {
        t_lastError = ERROR_ALREADY_EXISTS;
    } else if (initialOwner) {
        const DWORD tid = GetCurrentThreadId();
        if (mutex->Signalled(tid)) mutex->Take(tid);
    }
    return handle;
}

BOOL ReleaseMutex(HANDLE handle) {
    std::lock_guard<std::mutex> lock(TheKernel().mutex);
    auto* mutex = FindAs<Mutex>(handle);
    if (!mutex || !mutex->Release(GetCurrentThreadId())) {
        t_lastError = mutex ? ERROR_NOT_OWNER : ERROR_INVALID_HANDLE;
        return FALSE;
    }
    Changed();
    return TRUE;
}

HANDLE CreateSemaphore(void*, LONG initialCount, LONG maximumCount, LPCSTR name) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(TheKernel().mutex);
    if (Object* existing = OpenNamed(name)) {
        t_lastError = ERROR_ALREADY_EXISTS;
        return existing;
    }
    return RegisterNew(new Semaphore(initialCount, maximumCount), name);
}

BOOL ReleaseSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount) {
    std::lock_guard<std::mutex> lock(TheKernel().mutex);
    auto* semaphore = FindAs<Semaphore>(handle);
    if (!semaphore || !semaphore->Release(releaseCount, previousCount)) {
        t_lastError = semaphore ? ERROR_TOO_MANY_POSTS : ERROR_INVALID_HANDLE;
        return FALSE;
    }
    Changed();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || !handles) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return WAIT_FAILED;
    }
    Kernel& k = TheKernel();
    Clock& clock = GetClock();
    const DWORD tid = GetCurrentThreadId();
    const uint64_t deadline = DeadlineAfter(milliseconds);
    std::unique_lock<std::mutex> lock(k.mutex);

    std::vector<Object*> objects(count);
    bool polled = false;
    for (DWORD i = 0; i < count; ++i) {
        objects[i] = Find(handles[i]);
        if (!objects[i]) {
            t_lastError = ERROR_INVALID_HANDLE;
            return WAIT_FAILED;
        }
        ++objects[i]->references;  // kept alive while we wait, should another thread close it
        polled = polled || objects[i]->Polled();
    }

    DWORD result = WAIT_TIMEOUT;
    auto ready = [&] {
        if (waitAll) {
            DWORD signalled = 0;
            while (signalled < count && objects[signalled]->Signalled(tid)) ++signalled;
            if (signalled < count) {
                for (DWORD i = 0; i < signalled; ++i) objects[i]->Untake();
                return false;
            }
            bool abandoned = false;
            for (Object* object : objects) abandoned = object->Take(tid) == WAIT_ABANDONED || abandoned;
            result = abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
            return true;
        }
        for (DWORD i = 0; i < count; ++i)
            if (objects[i]->Signalled(tid)) {
                result = objects[i]->Take(tid) + i;
                return true;
            }
        return false;
    };
    const auto realStart = std::chrono::steady_clock::now();
    for (;;) {
        if (ready() || clock.NowMs() >= deadline) break;
        if (std::any_of(objects.begin(), objects.end(), [](const Object* o) { return o->HeldElsewhere(); })) {
            // Another process holds it: that process runs in real time, outside the clock. The
            // wait looks again after a slice of real time and its time-out counts real time too,
            // so that a virtual clock does not run on, a slice at a time, while it waits.
            if (milliseconds != INFINITE &&
                std::chrono::steady_clock::now() - realStart >= std::chrono::milliseconds(milliseconds))
                break;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            lock.lock();
            continue;
        }
        const uint64_t until = polled ? std::min(deadline, clock.NowMs() + kPollMs) : deadline;
        if (clock.WaitUntil(lock, k.changed, until, ready) || until >= deadline) break;
    }
    for (Object* object : objects) Unref(object);
    return result;
}

BOOL CloseHandle(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) {
        t_lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(TheKernel().mutex);
    Object* object = Find(handle);
    if (!object) {
        t_lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    Unref(object);
    return TRUE;
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }
