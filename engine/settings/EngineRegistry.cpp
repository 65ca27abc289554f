// The engine's registry key: which hive and key a section lives in, and the typed reads.
#include "settings/EngineRegistry.h"

#include <cstring>
#include <strings.h>

#include "common/EventLogger.h"

namespace {

// Reads typed values from the engine's registry key in one of two modes, told apart by whether
// engineKey_ is open. Before the machine keys are opened, reads go to the user hive and an
// ordinary section's key is opened and closed each time. Afterwards they use machine-hive handles
// kept until destruction. Both typed readers hand a callback to WithSectionKey, which picks the
// key and runs it under the mutex. Without a key the callback does not run and the default stands.
constexpr const char* kApiKeyPath = "Software\\Corvan\\SorvelApi";
// Selects the API-wide key, which is the parent of the engine key.
constexpr const char* kApiSection = "..";

// The subkeys of the engine key, in the order of EngineRegistry::subkeys_.
constexpr const char* kSubkeys[] = {"Firmware",         "Dravex",       "Micr+Ocr", "Trelvin", "SnippetSpotNoiseFilter",
                                    "SnippetThreshold", "WriteImageErr"};

// Ignores case; −1 means the section has no subkey of its own in the list.
int SubkeyIndex(const char* section) {
    for (size_t i = 0; i < std::size(kSubkeys); ++i)
        if (strcasecmp(section, kSubkeys[i]) == 0) return static_cast<int>(i);
    return -1;
}

}  // namespace

EngineRegistry::EngineRegistry(const std::string& engineName)
    : keyPath_(std::string(kApiKeyPath) + "\\" + engineName) {}

EngineRegistry::~EngineRegistry() {
    for (HKEY key : subkeys_)
        if (key) RegCloseKey(key);
    if (engineKey_) RegCloseKey(engineKey_);
    if (apiKey_) RegCloseKey(apiKey_);
}

bool EngineRegistry::MachineMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return engineKey_ != nullptr;
}

void EngineRegistry::OpenMachineKeys() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A repeated call would otherwise overwrite open handles and leak them. After a failed call
    // the handle is null, so a later call tries again.
    if (engineKey_) return;
    const LONG rc = RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath_.c_str(), 0, KEY_READ, &engineKey_);
    if (rc != ERROR_SUCCESS) {
        engineKey_ = nullptr;
        LOG_LINE(0, LOG_WARN, "CSorterDllApp::LoadRegistryParams: RegOpenKey \"%x\\%s\" failed (Err=%u)",
                 platform::RootKeyCode(HKEY_LOCAL_MACHINE), keyPath_.c_str(), static_cast<unsigned>(rc));
        return;
    }
    LOG_LINE(0, LOG_MESS, "CSorterDllApp::LoadRegistryParams: RegOpenKey \"%x\\%s\"",
             platform::RootKeyCode(HKEY_LOCAL_MACHINE), keyPath_.c_str());
    // A missing subkey is no error: its handle stays null, and reads of that section then give the
    // default without trying the user hive.
    for (size_t i = 0; i < subkeys_.size(); ++i) {
        const std::string path = keyPath_ + "\\" + kSubkeys[i];
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &subkeys_[i]) != ERROR_SUCCESS)
            subkeys_[i] = nullptr;
    }
    // A user-mode API-wide key gives way to the machine hive's.
    if (apiKey_) RegCloseKey(apiKey_);
    // The old handle is already closed, so a failed open must leave null here, or later reads and
    // the destructor would use a dead handle.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kApiKeyPath, 0, KEY_READ, &apiKey_) != ERROR_SUCCESS) apiKey_ = nullptr;
}

template <typename Read>
void EngineRegistry::WithSectionKey(const char* section, Read read) {
    // Held while `read` runs, so OpenMachineKeys cannot close a key in use. The mutex is not
    // recursive: `read` must not call a method that locks it.
    std::lock_guard<std::mutex> lock(mutex_);
    const bool api = std::strcmp(section, kApiSection) == 0;
    if (engineKey_) {
        const int subkey = SubkeyIndex(section);
        // A section outside kSubkeys reads from the engine key itself in this mode, whereas the
        // user hive would look in a subkey of that name.
        HKEY key = api ? apiKey_ : subkey >= 0 ? subkeys_[subkey] : engineKey_;
        if (key) read(key);
        return;
    }
    if (api) {
        // Opened on first use and then kept; a failed open is tried again on the next read.
        if (!apiKey_ && RegOpenKeyEx(HKEY_CURRENT_USER, kApiKeyPath, 0, KEY_READ, &apiKey_) != ERROR_SUCCESS)
            apiKey_ = nullptr;
        if (apiKey_) read(apiKey_);
        return;
    }
    // The user hive, as a profile: the engine key, with the section as its subkey.
    const std::string path = section[0] ? keyPath_ + "\\" + section : keyPath_;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    read(key);
    RegCloseKey(key);
}

DWORD EngineRegistry::GetProfileInt(const char* section, const char* name, DWORD defaultValue) {
    DWORD result = defaultValue;
    WithSectionKey(section, [&](HKEY key) {
        DWORD type = REG_NONE, value = 0, size = sizeof value;
        if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof value)
            result = value;
    });
    return result;
}

std::string EngineRegistry::GetProfileString(const char* section, const char* name, const char* defaultValue) {
    // A null default becomes empty text, since building a std::string from null is undefined.
    std::string result = defaultValue ? defaultValue : "";
    WithSectionKey(section, [&](HKEY key) {
        char text[kMaxTextBytes] = {};
        DWORD type = REG_NONE, size = sizeof text;
        if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
            type == REG_SZ) {
            // Guards against stored text that fills the buffer without a terminator.
            text[sizeof text - 1] = '\0';
            result = text;
        }
    });
    return result;
}
