// Standard-style locks and signals whose waits run on the installed clock, so that threads
// waiting in virtual time keep their order and a held lock never stops time: a condition
// variable for std::mutex, a re-entrant lock that may be held across clocked waits, and a flag
// that threads set and wait for.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/wintypes.h"

namespace platform {

// A condition variable over std::mutex whose waits end by the installed clock. Whoever
// changes the waited-on state does so under the lock and then calls NotifyAll.
class SORVEL_EXPORT ConditionVariable {
public:
    void NotifyAll();
    // Blocks until ready() holds (true) or the clock reaches `deadlineMs` (then ready()).
    bool WaitUntil(std::unique_lock<std::mutex>& lock, uint64_t deadlineMs, const std::function<bool()>& ready);
    // The same with a limit of `ms` from now; INFINITE waits without limit.
    bool WaitFor(std::unique_lock<std::mutex>& lock, DWORD ms, const std::function<bool()>& ready);

private:
    std::condition_variable cv_;
};

// A lock for std::lock_guard and std::unique_lock that its owner thread may take again, and
// that may be held while the owner sleeps or waits: a thread that wants it waits on the clock.
class SORVEL_EXPORT RecursiveMutex {
public:
    void lock();
    bool try_lock();
    // Only the owner releases it; a release by another thread is ignored.
    void unlock();

private:
    std::mutex mutex_;
    ConditionVariable released_;
    std::thread::id owner_;  // under mutex_
    uint32_t depth_ = 0;     // under mutex_
};

// A flag that threads wait for and others set. A manual-reset signal stays set until Reset;
// an automatic one is taken (reset) by the one wait that sees it set.
class SORVEL_EXPORT Signal {
public:
    enum class Mode { Manual, Automatic };
    explicit Signal(Mode mode = Mode::Manual) : mode_(mode) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    void Set();
    void Reset();
    bool IsSet() const { return set_.load(std::memory_order_acquire); }
    // True when the signal was set or became set within `ms` (INFINITE: without limit).
    bool WaitFor(DWORD ms);

private:
    const Mode mode_;
    std::mutex mutex_;
    ConditionVariable changed_;
    std::atomic<bool> set_{false};  // written under mutex_
};

}  // namespace platform
