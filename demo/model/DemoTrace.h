// The demo's debugger-output lines: every one begins "ZDEMO - ".
#pragma once

namespace demo {

void DemoTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace demo
