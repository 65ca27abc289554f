// printf-style formatting into a std::string, for the demo's message, tree and file texts.
#pragma once

#include <string>

namespace demo {

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace demo
