// printf-style formatting into a std::string.
#include "model/Printf.h"

#include <cstdarg>
#include <cstdio>

namespace demo {

std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring consumes the list it reads, so it gets a copy and args stays unread for the
    // writing pass.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The size counts the terminator: "abc" has length 3 and passes 4. A negative length,
    // vsnprintf's error, leaves the text empty.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

}  // namespace demo
