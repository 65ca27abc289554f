// A std::thread that takes part in the installed clock for its whole life: a virtual clock counts
// it from before Start returns until its body has returned, so time does not move on while a new
// thread has yet to reach its first wait.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "platform/wintypes.h"

namespace platform {

class SORVEL_EXPORT ClockedThread {
public:
    ClockedThread() = default;
    // Joins a thread still running: let it go only once its body has returned or is about to.
    ~ClockedThread();
    ClockedThread(const ClockedThread&) = delete;
    ClockedThread& operator=(const ClockedThread&) = delete;

    // Runs `body` on a new thread named `name` (the first 15 characters, for debuggers). False
    // when a thread of this object runs already or the system refused one (GetLastError says why).
    bool Start(const char* name, std::function<void()> body);
    // Waits without limit for the body to return.
    void Join();
    bool Started() const { return thread_.joinable(); }
    // The thread's system-wide identifier (GetCurrentThreadId on it); 0 before Start.
    DWORD Id() const { return id_.load(std::memory_order_acquire); }

private:
    std::thread thread_;
    std::atomic<DWORD> id_{0};
};

}  // namespace platform
