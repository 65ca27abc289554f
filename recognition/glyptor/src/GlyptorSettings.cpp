// Reading the code-line reader's registry settings.
#include "glyptor/GlyptorSettings.h"

#include <cstring>

#include <openssl/crypto.h>

#include "platform/registry.h"

namespace glyptor_settings {

namespace {

// Looks up one string setting under kKey, trying the machine-wide hive before the current user's,
// so a machine value wins. A missing key, another value type or an empty string counts as not
// found, and the caller's fallback is returned.
bool Read(HKEY root, const char* valueName, std::string& value) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char buffer[1024] = {};
    DWORD size = sizeof(buffer) - 1, type = 0;
    const LONG result = RegQueryValueEx(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    // Registry strings need not end in a zero, so strnlen bounds the length.
    if (result == ERROR_SUCCESS && type == REG_SZ) value.assign(buffer, strnlen(buffer, sizeof(buffer) - 1));
    // The buffer may have held a password.
    OPENSSL_cleanse(buffer, sizeof(buffer));
    return result == ERROR_SUCCESS && type == REG_SZ && !value.empty();
}

}  // namespace

std::string Text(const char* valueName, const std::string& fallback) {
    std::string value;
    if (Read(HKEY_LOCAL_MACHINE, valueName, value) || Read(HKEY_CURRENT_USER, valueName, value)) return value;
    return fallback;
}

}  // namespace glyptor_settings
