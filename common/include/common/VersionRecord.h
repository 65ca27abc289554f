// The version record that every library and program of the system carries in its file, and
// the reader that finds it in a file on disk.
#pragma once

#include <cstdint>
#include <string>

struct VersionRecord {
    static constexpr char kMagic[8] = {'S', 'R', 'V', 'L', 'V', 'E', 'R', '1'};
    char magic[8];
    uint32_t fileVersionMS;  // major << 16 | minor
    uint32_t fileVersionLS;  // build << 16 | revision
    char fileVersion[64];    // the version as text, "4.7.1.0"
    char productName[64];
};
static_assert(sizeof(VersionRecord) == 144);

// The ELF section that holds the record.
inline constexpr const char* kVersionSection = ".sorvel_version";

// Reads the record from a program or library file; false when the file has none.
bool ReadVersionRecord(const std::string& path, VersionRecord& record);
