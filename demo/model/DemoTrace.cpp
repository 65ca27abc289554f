// The demo's debugger-output lines.
#include "model/DemoTrace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/debug_output.h"

namespace demo {

void DemoTrace(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line = std::string("ZDEMO - ") + text;
    if (line.back() != '\n') line += '\n';
    OutputDebugString(line.c_str());
}

}  // namespace demo
