// Version texts, system information and the system's data folders.
#pragma once

#include <cstdint>

class COmnelUtils {
public:
    COmnelUtils() = default;
    virtual ~COmnelUtils() = default;

    // Creates <common data folder>/<subFolder>; 1 when its path was copied to `out`, which
    // needs room for the path and its terminator.
    int CreateAppDataFolder(const char* subFolder, char* out, uint32_t capacity);
    // Creates <common data folder>/<subFolder>/<family code><suffix>/ and gives its path with a
    // trailing '/'; 1 when copied out. The suffix (a device's serial text) must be made of
    // letters, digits, '-' and '_' only: anything else could lead out of the folder.
    int CreateDeviceFolder(const char* subFolder, uint32_t deviceCode, const char* suffix, char* out,
                           uint32_t capacity);
    // The family code of a device code ("LX", "PB", "HV", "TK", "LX-A4Pg", "HVJR", "QE"); 1, or
    // 1 without writing when `out` is null; 0 for a code above 7.
    int GetDeviceFamilyCode(uint32_t deviceCode, const char** out);
    // "<name> USB Driver Ver. a.b.c.d" of the USB kit library beside this module.
    int GetUsbDriverVersion(char* out, uint32_t capacity, const char* name);
    // "<name> Ver. <version>" of the module file at `modulePath` (its extension replaced by
    // "so"); the packed version (one byte per part, first part highest) in `packed`.
    int GetFileVersionString(char* out, uint32_t capacity, uint32_t* packed, const char* modulePath, const char* name,
                             int numeric);
    // The number a serial text stands for: "1B23456" gives 10223456.
    uint32_t SerialNumberToNumber(const char* serial);
    // Writes the "SYSTEM INFO" block into the log.
    void LogSystemInfo();
    // The operating-system text of the system information.
    void GetOsName(char* out, uint32_t capacity);
};
