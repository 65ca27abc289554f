// Condition variable, re-entrant lock and signal over the installed clock.
#include "platform/clocked_sync.h"

#include "platform/clock.h"

namespace platform {

void ConditionVariable::NotifyAll() {
    cv_.notify_all();
    GetClock().Notify();
}

bool ConditionVariable::WaitUntil(std::unique_lock<std::mutex>& lock, uint64_t deadlineMs,
                                  const std::function<bool()>& ready) {
    return GetClock().WaitUntil(lock, cv_, deadlineMs, ready);
}

bool ConditionVariable::WaitFor(std::unique_lock<std::mutex>& lock, DWORD ms, const std::function<bool()>& ready) {
    return WaitUntil(lock, DeadlineAfter(ms), ready);
}

void RecursiveMutex::lock() {
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mutex_);
    released_.WaitUntil(lock, kNever, [&] { return depth_ == 0 || owner_ == me; });
    owner_ = me;
    ++depth_;
}

bool RecursiveMutex::try_lock() {
    const std::thread::id me = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(mutex_);
    if (depth_ != 0 && owner_ != me) return false;
    owner_ = me;
    ++depth_;
    return true;
}

void RecursiveMutex::unlock() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
    if (--depth_ == 0) {
        owner_ = std::thread::id();
        released_.NotifyAll();
    }
}

// The notifications go out under the lock: a waiter that then lets the signal go cannot do so
// before the setter is done with it.
void Signal::Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_.store(true, std::memory_order_release);
    changed_.NotifyAll();
}

void Signal::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_.store(false, std::memory_order_release);
}

bool Signal::WaitFor(DWORD ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool seen = changed_.WaitFor(lock, ms, [this] { return set_.load(std::memory_order_acquire); });
    if (seen && mode_ == Mode::Automatic) set_.store(false, std::memory_order_release);
    return seen;
}

}  // namespace platform
