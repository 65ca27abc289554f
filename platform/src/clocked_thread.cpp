// Standard threads counted by the installed clock.
#include "platform/clocked_thread.h"

#include <pthread.h>

#include <future>
#include <string>
#include <system_error>

#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace platform {

ClockedThread::~ClockedThread() { Join(); }

bool ClockedThread::Start(const char* name, std::function<void()> body) {
    if (thread_.joinable()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    Clock& clock = GetClock();
    std::promise<DWORD> counted;
    std::future<DWORD> id = counted.get_future();
    try {
        thread_ = std::thread([&clock, counted = std::move(counted), name = std::string(name ? name : "").substr(0, 15),
                               body = std::move(body)]() mutable {
            clock.ThreadStarted();
            if (!name.empty()) pthread_setname_np(pthread_self(), name.c_str());
            counted.set_value(GetCurrentThreadId());
            body();
            clock.ThreadEnded();
        });
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // Not a clocked wait: until the new thread is counted, time must not move.
    id_.store(id.get(), std::memory_order_release);
    return true;
}

void ClockedThread::Join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace platform
