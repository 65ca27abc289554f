// Registry overrides of device, sorter, miscellaneous and per-document-kind parameters, read
// into tables of named entries that the device applies on top of what the host sets.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/registry.h"

struct OverrideEntry {
    char name[260];   // registry value name; empty: an entry without a name, never read
    DWORD type;       // REG_DWORD or REG_SZ
    BYTE value[260];  // the number (first 4 bytes) or a terminated text
    DWORD present;    // 1 when the value was found at the last reading
};

class CParamsOverride {
public:
    static constexpr DWORD kMainEntries = 170;
    static constexpr DWORD kDocTypeEntries = 134;
    static constexpr DWORD kDocTypes = 3;  // cheque, card, page

    enum Result : DWORD {
        kOk = 0,
        kBadEntry = 1,
        kNullOutput = 2,
        kNoDocTypeTables = 3,
        kBadDocType = 4,
    };

    // Keys below "<engineKeyPath>\Overrides". With a root key only the device, sorter and
    // miscellaneous keys are opened below it; without one, each is looked for in the machine
    // hive, then the user hive, and with `docTypeTables` set the three document-kind keys too.
    CParamsOverride(HKEY root, const char* engineKeyPath, uint32_t logSerial, BYTE docTypeTables);
    virtual ~CParamsOverride();
    CParamsOverride(const CParamsOverride&) = delete;
    CParamsOverride& operator=(const CParamsOverride&) = delete;

    DWORD GetParamEntry(DWORD number, OverrideEntry* out) const;
    DWORD GetDocTypeParamEntry(DWORD number, OverrideEntry* out, DWORD docType) const;
    // Reads every override again.
    void UpdateParamsStatus();

private:
    void OpenKeys(HKEY root);
    // Re-reads one entry from `key`; true when it is present.
    static bool ReadEntry(HKEY key, OverrideEntry& entry);

    uint32_t logSerial_;
    BYTE docTypeTables_;
    std::string engineKeyPath_;
    std::array<HKEY, 3> keys_{};  // device, sorter, miscellaneous
    std::array<HKEY, kDocTypes> docTypeKeys_{};
    std::array<OverrideEntry, kMainEntries> main_{};
    std::array<std::array<OverrideEntry, kDocTypeEntries>, kDocTypes> docTypes_{};
};
