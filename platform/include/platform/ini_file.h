// Profile-style INI files: [section] headers, key=value lines, ';' comments; section and key
// names compare without regard to case.
#pragma once

#include "platform/wintypes.h"

// The value as an integer (decimal, optional sign, read up to the first non-digit); `defaultValue`
// when the file, section or key is missing.
SORVEL_EXPORT UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// Copies the value (blanks around it and one pair of enclosing quotes removed), or the default,
// cut to size - 1 characters; returns the characters copied. A null key lists the section's
// keys, a null section the file's sections, each terminated, the list ended by a second NUL.
SORVEL_EXPORT DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size,
                                            LPCSTR fileName);
// Sets a value (a null value removes the key, a null key the section); the file is rewritten
// whole, through a temporary file.
SORVEL_EXPORT BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
