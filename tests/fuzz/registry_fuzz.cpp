// The registry's REGEDIT4 hive reader on any file: every key and value it finds is read back
// through the registry calls, then a value is set elsewhere in the hive, which writes the hive
// anew; what was read before must read the same after (a rewrite loses nothing).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "platform/registry.h"

namespace {

constexpr char kProbeKey[] = "FuzzProbe";

struct ValueRead {
    DWORD type;
    std::vector<BYTE> data;
    bool operator==(const ValueRead&) const = default;
};
// Key path below the root (lower case) -> value name (lower case) -> value.
using HiveRead = std::map<std::string, std::map<std::string, ValueRead>>;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void ReadKey(HKEY key, const std::string& path, size_t room, HiveRead& read) {
    std::vector<char> name(room);
    auto& values = read[Lower(path)];
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = static_cast<DWORD>(room), type = 0, dataSize = 0;
        if (RegEnumValue(key, i, name.data(), &nameSize, nullptr, &type, nullptr, &dataSize) != ERROR_SUCCESS) break;
        ValueRead value{type, std::vector<BYTE>(dataSize)};
        const std::string valueName(name.data(), nameSize);
        DWORD querySize = dataSize;
        // A name with a NUL byte in it cannot be asked for by name.
        if (valueName.find('\0') == std::string::npos &&
            RegQueryValueEx(key, valueName.c_str(), nullptr, &type, value.data.data(), &querySize) == ERROR_SUCCESS &&
            querySize != dataSize) {
            std::fprintf(stderr, "value %s of %s: %u bytes listed, %u read\n", valueName.c_str(), path.c_str(),
                         dataSize, querySize);
            std::abort();
        }
        // Listing order is file order: a name given twice counts once, as a query finds it.
        values.try_emplace(Lower(valueName), std::move(value));
    }
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = static_cast<DWORD>(room);
        if (RegEnumKeyEx(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::string child(name.data(), nameSize);
        if ((path.empty() && Lower(child) == Lower(kProbeKey)) || child.find('\0') != std::string::npos) continue;
        HKEY sub = nullptr;
        if (RegOpenKeyEx(key, child.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) {
            std::fprintf(stderr, "listed key %s\\%s does not open\n", path.c_str(), child.c_str());
            std::abort();
        }
        ReadKey(sub, path.empty() ? child : path + "\\" + child, room, read);
        RegCloseKey(sub);
    }
}

HiveRead ReadHive(size_t room) {
    HiveRead read;
    ReadKey(HKEY_LOCAL_MACHINE, "", room, read);
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two folders in turn, so that the hive is always read from its new file.
    static int turn = 0;
    turn ^= 1;
    const std::string folder = turn ? "a" : "b";
    fuzz::ScratchFolder::Write(folder + "/machine.reg", data, size);
    setenv("SORVEL_REGISTRY_DIR", (fuzz::ScratchFolder::Path() + "/" + folder).c_str(), 1);

    const size_t room = size + 2;  // no name is longer than the file
    const HiveRead before = ReadHive(room);
    HKEY probe = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kProbeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &probe, nullptr) !=
        ERROR_SUCCESS) {
        std::fprintf(stderr, "the probe key cannot be made\n");
        std::abort();
    }
    const DWORD one = 1;
    RegSetValueEx(probe, "Written", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(probe);
    const HiveRead after = ReadHive(room);
    if (before != after) {
        for (const auto& [path, values] : before) {
            auto it = after.find(path);
            if (it == after.end()) std::fprintf(stderr, "key [%s] lost by the rewrite\n", path.c_str());
            else if (it->second != values)
                std::fprintf(stderr, "values of [%s] changed by the rewrite\n", path.c_str());
        }
        for (const auto& [path, values] : after)
            if (!before.count(path)) std::fprintf(stderr, "key [%s] appeared in the rewrite\n", path.c_str());
        std::abort();
    }
    return 0;
}
