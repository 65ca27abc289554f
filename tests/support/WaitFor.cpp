// Polling a condition on the installed clock.
#include "support/WaitFor.h"

#include <algorithm>
#include <chrono>

#include "platform/clock.h"

namespace sorvel::test {

bool WaitFor(const std::function<bool()>& ready, DWORD limitMs) {
    // Under a virtual clock the limit can pass in a few real seconds while a thread that runs on
    // real time (the libusb event thread, say) has not been scheduled on a loaded machine: the
    // wait also lasts the limit in real time, up to half a minute, before it gives up.
    const uint64_t deadline = platform::DeadlineAfter(limitMs);
    const auto realDeadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min<DWORD>(limitMs, 30000));
    while (!ready()) {
        if (platform::GetClock().NowMs() >= deadline && std::chrono::steady_clock::now() >= realDeadline) return false;
        Sleep(10);
    }
    return true;
}

}  // namespace sorvel::test
