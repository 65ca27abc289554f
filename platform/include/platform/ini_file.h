// Profile-style INI files: [section] headers, key=value lines, ';' comments; section and key
// names compare without regard to case.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

namespace platform {

// A profile file held in memory: read once, looked up and changed many times, written once.
// The functions above are single calls of it. Lines that are neither headers nor keys are kept
// as they are.
class SORVEL_EXPORT ProfileFile {
public:
    ProfileFile() = default;
    // The file's lines; an empty profile when it cannot be read.
    static ProfileFile Read(const std::string& path);

    // The raw value (blanks around it and one pair of enclosing quotes removed) of the first
    // line of `key` in the first section of that name.
    std::optional<std::string> Find(const char* section, const char* key) const;
    // The section names in file order; the key names of a section, in its order.
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(const char* section) const;
    // Sets a value (a null value removes the key, a null key the section), adding the key to
    // its section or the section at the end when missing.
    void Set(const char* section, const char* key, const char* value);
    // Writes the whole file through a temporary file; false when it could not be written.
    bool Write(const std::string& path) const;

private:
    std::vector<std::string> lines_;
};

}  // namespace platform
