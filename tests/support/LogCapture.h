// Captures the shared log of a test: every line the module's logger writes, through the
// host callback.
#pragma once

#include <string>
#include <vector>

namespace sorvel::test {

// Creates the module's logger for the test and keeps every line it writes.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Kind ("MESS", "WARN", ...) and text of every line so far.
    struct Line {
        std::string kind;
        std::string text;
    };
    std::vector<Line> Lines() const;
    // Lines whose text contains `part`, of `kind` when one is given.
    std::vector<Line> Matching(const std::string& part, const std::string& kind = "") const;
    bool Has(const std::string& kind, const std::string& text) const;
    void Clear();
};

}  // namespace sorvel::test
