// Helpers of the settings tests: the log lines a test produced, and registry fixture files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "support/TestFolders.h"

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

// One registry value of a fixture: a DWORD or a text (names and texts hold no '\\' or '"').
struct RegValue {
    std::string name;
    std::variant<uint32_t, std::string> value;
};
struct RegKey {
    std::string path;  // below the hive's root, e.g. "Software\\Corvan\\SorvelApi\\QnEngine"
    std::vector<RegValue> values;
};

// Writes machine.reg or user.reg of the test's registry folder.
void WriteMachineHive(const TestFolders& folders, std::initializer_list<RegKey> keys);
void WriteUserHive(const TestFolders& folders, std::initializer_list<RegKey> keys);

inline const std::string kEngineKey = "Software\\Corvan\\SorvelApi\\QnEngine";

}  // namespace sorvel::test
