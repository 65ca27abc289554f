// The log lines a library hands to its host's log callback, kept for the tests: one record
// for the process, whichever library writes.
#pragma once

#include <string>
#include <vector>

namespace sorvel::test {

class CallbackLog {
public:
    // The callback to hand to a library.
    static void Record(char* line);
    static std::vector<std::string> Lines();
    static void Clear();
    // How many lines hold `part`.
    static size_t Count(const std::string& part);
};

}  // namespace sorvel::test
