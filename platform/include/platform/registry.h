// The registry: a machine hive and a user hive, each one REGEDIT4 text file. Key and value
// names compare without regard to case; every change rewrites its hive through a temporary
// file, so a reader in another process never sees half a file.
//
// Hive files: SORVEL_REGISTRY_DIR/machine.reg and SORVEL_REGISTRY_DIR/user.reg when that
// variable is set, else /etc/sorvel/machine.reg and <user config folder>/user.reg.
#pragma once

#include <string>

#include "platform/wintypes.h"

using HKEY = struct HKEY__*;
using REGSAM = DWORD;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// All return ERROR_SUCCESS or a system error code (ERROR_FILE_NOT_FOUND for a missing key
// or value, ERROR_MORE_DATA when the buffer is too small, with the size needed stored).
SORVEL_EXPORT LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);
SORVEL_EXPORT LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                                  void* security, HKEY* result, DWORD* disposition);
SORVEL_EXPORT LONG RegCloseKey(HKEY key);
SORVEL_EXPORT LONG RegQueryValueEx(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                                   DWORD* dataSize);
SORVEL_EXPORT LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                 DWORD dataSize);
SORVEL_EXPORT LONG RegDeleteValue(HKEY key, LPCSTR valueName);
// Deletes a key that has no subkeys.
SORVEL_EXPORT LONG RegDeleteKey(HKEY key, LPCSTR subKey);
// The name of the index-th subkey (in name order); `nameSize` in characters, without the
// terminator on return.
SORVEL_EXPORT LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, DWORD* nameSize, DWORD* reserved, LPSTR keyClass,
                                DWORD* classSize, void* lastWriteTime);
// The index-th value (in file order).
SORVEL_EXPORT LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                                BYTE* data, DWORD* dataSize);

namespace platform {

// The file that holds a root's hive.
SORVEL_EXPORT std::string HivePath(HKEY root);

// The number a root key stands for, as log lines print it (80000002 for the machine hive).
inline unsigned RootKeyCode(HKEY root) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(root)); }

}  // namespace platform
