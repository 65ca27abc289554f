// Helpers of the settings tests: the log lines a test produced, and registry fixture files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "support/LogCapture.h"
#include "support/TestFolders.h"

namespace sorvel::test {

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
void WriteMachineHive(const TestFolders& folders, const std::vector<RegKey>& keys);
void WriteUserHive(const TestFolders& folders, const std::vector<RegKey>& keys);

inline const std::string kEngineKey = "Software\\Corvan\\SorvelApi\\QnEngine";

// The engine's recognition settings for a device that starts without recognition: allowed to,
// with the recognition libraries looked for in a folder that holds none.
inline RegKey WithoutRecognition(const std::string& engineKey) {
    return {engineKey + "\\Micr+Ocr", {{"AllowMissingCorvanOCR", 1u}, {"LibraryPath", std::string("/nonexistent")}}};
}
inline const RegKey kWithoutRecognition = WithoutRecognition(kEngineKey);

}  // namespace sorvel::test
