// Polling a condition on the installed clock.
#include "support/WaitFor.h"

#include "platform/clock.h"

namespace sorvel::test {

bool WaitFor(const std::function<bool()>& ready, DWORD limitMs) {
    const uint64_t deadline = platform::DeadlineAfter(limitMs);
    while (!ready()) {
        if (platform::GetClock().NowMs() >= deadline) return false;
        Sleep(10);
    }
    return true;
}

}  // namespace sorvel::test
