// Waiting in a test for something other threads bring about, on the installed clock (virtual
// time when a test installed a virtual clock).
#pragma once

#include <functional>

#include "platform/wintypes.h"

namespace sorvel::test {

// Looks at `ready` every 10 ms until it holds (true) or `limitMs` passed on the installed clock
// and in real time (at most 30 s of it) (false).
bool WaitFor(const std::function<bool()>& ready, DWORD limitMs = 60000);

}  // namespace sorvel::test
