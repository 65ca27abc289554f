// Writes a value of the SNMP reporting's machine key "SOFTWARE\Corvan\SNMP" for a test.
#pragma once

#include <string>

#include "platform/registry.h"

namespace sorvel::test {

inline void SetSnmpSetting(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvan\\SNMP", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueEx(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}
inline void SetSnmpSetting(const char* name, const std::string& text) {
    SetSnmpSetting(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}
inline void SetSnmpSetting(const char* name, DWORD value) { SetSnmpSetting(name, REG_DWORD, &value, sizeof value); }

}  // namespace sorvel::test
