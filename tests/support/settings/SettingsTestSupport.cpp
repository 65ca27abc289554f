// Helpers of the settings tests: REGEDIT4 fixtures.
#include "support/settings/SettingsTestSupport.h"

#include <cstdio>

namespace sorvel::test {

namespace {

void WriteHive(const TestFolders& folders, const char* file, const char* root, const std::vector<RegKey>& keys) {
    std::string text = "REGEDIT4\r\n\r\n";
    for (const RegKey& key : keys) {
        text += "[" + std::string(root) + "\\" + key.path + "]\r\n";
        for (const RegValue& v : key.values) {
            text += "\"" + v.name + "\"=";
            if (const auto* number = std::get_if<uint32_t>(&v.value)) {
                char dword[32];
                std::snprintf(dword, sizeof dword, "dword:%08x", *number);
                text += dword;
            } else {
                text += "\"" + std::get<std::string>(v.value) + "\"";
            }
            text += "\r\n";
        }
        text += "\r\n";
    }
    WriteFile(folders.Registry() + "/" + file, text);
}

}  // namespace

void WriteMachineHive(const TestFolders& folders, const std::vector<RegKey>& keys) {
    WriteHive(folders, "machine.reg", "HKEY_LOCAL_MACHINE", keys);
}

void WriteUserHive(const TestFolders& folders, const std::vector<RegKey>& keys) {
    WriteHive(folders, "user.reg", "HKEY_CURRENT_USER", keys);
}

}  // namespace sorvel::test
