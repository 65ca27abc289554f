// The test record of the log callback's lines.
#include "support/CallbackLog.h"

#include <algorithm>
#include <mutex>

namespace sorvel::test {

namespace {

std::mutex g_mutex;
std::vector<std::string>& Kept() {
    static auto* lines = new std::vector<std::string>;
    return *lines;
}

}  // namespace

void CallbackLog::Record(char* line) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Kept().emplace_back(line ? line : "");
}

std::vector<std::string> CallbackLog::Lines() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Kept();
}

void CallbackLog::Clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    Kept().clear();
}

size_t CallbackLog::Count(const std::string& part) {
    const auto lines = Lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                             [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

}  // namespace sorvel::test
