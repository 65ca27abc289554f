// The engine's registry key: machine mode (every value from the machine hive) once the engine
// key exists there, user mode (the user hive) otherwise, and the reads of numbers and texts.
#pragma once

#include <array>
#include <mutex>
#include <string>

#include "platform/registry.h"

class EngineRegistry {
public:
    // Texts longer than this, terminator included, are not read.
    static constexpr DWORD kMaxTextBytes = 260;

    // The engine key is "Software\Corvan\SorvelApi\<engineName>".
    explicit EngineRegistry(const std::string& engineName);
    // Closes every key that was opened.
    ~EngineRegistry();
    EngineRegistry(const EngineRegistry&) = delete;
    EngineRegistry& operator=(const EngineRegistry&) = delete;

    // Until the engine key is open: tries the machine hive and, when the key is there, opens it,
    // its seven subkeys and the API-wide key (machine mode). Logged either way.
    void OpenMachineKeys();
    bool MachineMode() const;
    const std::string& KeyPath() const { return keyPath_; }

    // Sections: "Firmware", "Dravex", "Micr+Ocr", "Trelvin", "SnippetSpotNoiseFilter",
    // "SnippetThreshold", "WriteImageErr" (subkeys of the engine key); "" the engine key itself;
    // ".." the API-wide key "Software\Corvan\SorvelApi"; any other name the engine key in
    // machine mode and a subkey of that name in user mode. A missing key or value, or one of
    // another type, gives the default.
    DWORD GetProfileInt(const char* section, const char* name, DWORD defaultValue);
    std::string GetProfileString(const char* section, const char* name, const char* defaultValue);

private:
    // Runs `read` on the key that holds `section`, when it opens.
    template <typename Read>
    void WithSectionKey(const char* section, Read read);

    std::string keyPath_;
    mutable std::mutex mutex_;
    HKEY engineKey_ = nullptr;
    std::array<HKEY, 7> subkeys_{};
    HKEY apiKey_ = nullptr;
};
