// Helpers of the recognition tests: reading model code lines, and the log lines written meanwhile.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "codeline/MagneticSignal.h"
#include "support/TestFolders.h"

namespace sorvel::test {

// Collects every line of the shared log while it lives (with its own data folders).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const;
    // Whether some line contains `text`.
    bool Contains(const std::string& text) const;
    // A folder of the test's own.
    std::string Folder() const { return folders_.Root(); }

private:
    TestFolders folders_;
};

// The training-set selection a device holds.
struct Selection {
    uint32_t family = 0;
    uint32_t headVersion = 0;
    uint32_t matrixVersion = 0;
};

// Selects the family's built-in set, as a device without a training file does.
Selection SelectBuiltin(uint32_t family);

// Reads a printed line's model signal as a device does (spaces mode 2 unless given, reject
// symbol '?') and turns the result round into printed order; "#<status>" on failure.
std::string ReadE13b(const Selection& selection, const std::string& text, const codeline::SignalOptions& options,
                     int spacesMode = 2);
std::string ReadCmc7(const std::string& text, const codeline::SignalOptions& options, int spacesMode = 2);

// Code lines as printed on cheques, for each font.
extern const std::vector<std::string> kE13bLines;
extern const std::vector<std::string> kCmc7Lines;

}  // namespace sorvel::test
