// The INI file reader on any file: sections, their keys and every value are read through the
// profile calls (lists always ended by two NULs, never longer than the buffer), then a value
// is written into a section of its own; what was read before must read the same after.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "platform/ini_file.h"

namespace {

constexpr char kProbeSection[] = "FuzzProbe";

// The NUL-separated names of a list, checked to end inside the buffer with two NULs.
std::vector<std::string> Names(const std::vector<char>& buffer, DWORD used) {
    if (used >= buffer.size() || buffer[used] != '\0' || (used > 0 && buffer[used - 1] != '\0')) {
        std::fprintf(stderr, "a list of %u characters is not ended by two NULs\n", used);
        std::abort();
    }
    std::vector<std::string> names;
    for (size_t at = 0; at < used; at += names.back().size() + 1) names.emplace_back(&buffer[at]);
    return names;
}

// Section -> key -> (value, its integer), all as the calls give them.
using FileRead = std::map<std::string, std::map<std::string, std::pair<std::string, UINT>>>;

FileRead ReadFile(const std::string& path, size_t room) {
    std::vector<char> buffer(room);
    FileRead read;
    const DWORD used = GetPrivateProfileString(nullptr, nullptr, "", buffer.data(), DWORD(room), path.c_str());
    for (const std::string& section : Names(buffer, used)) {
        if (strcasecmp(section.c_str(), kProbeSection) == 0) continue;
        const DWORD keysUsed =
            GetPrivateProfileString(section.c_str(), nullptr, "", buffer.data(), DWORD(room), path.c_str());
        for (const std::string& key : Names(buffer, keysUsed)) {
            const DWORD length =
                GetPrivateProfileString(section.c_str(), key.c_str(), "", buffer.data(), DWORD(room), path.c_str());
            if (length >= room || buffer[length] != '\0') {
                std::fprintf(stderr, "value of %s/%s not ended inside the buffer\n", section.c_str(), key.c_str());
                std::abort();
            }
            const UINT number = GetPrivateProfileInt(section.c_str(), key.c_str(), 0, path.c_str());
            read[section].try_emplace(key, std::string(buffer.data(), length), number);
        }
    }
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::ScratchFolder::Write("profile.ini", data, size);
    const size_t room = size + 2;  // no list or value is longer than the file
    const FileRead before = ReadFile(path, room);
    if (!WritePrivateProfileString(kProbeSection, "Written", "1", path.c_str())) {
        std::fprintf(stderr, "the probe value cannot be written\n");
        std::abort();
    }
    const FileRead after = ReadFile(path, room + 32);
    if (before != after) {
        for (const auto& [section, keys] : before) {
            auto it = after.find(section);
            if (it == after.end()) std::fprintf(stderr, "section [%s] lost by the rewrite\n", section.c_str());
            else if (it->second != keys) std::fprintf(stderr, "keys of [%s] changed by the rewrite\n", section.c_str());
        }
        std::abort();
    }
    return 0;
}
