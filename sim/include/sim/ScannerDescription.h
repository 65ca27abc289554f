// What tells one simulated scanner model from another: its family's constants, as data.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace sim {

struct ScannerDescription {
    const char* family;  // the short name used in SORVEL_SIM_SCANNERS ("QN")
    uint16_t vendorId;
    uint16_t productId;
    uint32_t interfaceNumber;
    uint32_t maxPacketSize;  // 64 on a full-speed bus, 512 on a high-speed one
    uint32_t idleStatus;     // status word of a scanner at rest
    uint32_t photocells;     // photocell word with the track empty
    uint32_t eepromSize;
    uint32_t protectedEepromBytes;  // the first bytes, never written
    uint32_t userConfiguration;     // configuration in force at power-on
};

// The Quirn desk-top cheque scanner: idle track, USB data channels free (bits 22 to 24).
inline constexpr ScannerDescription kQuirnScanner{
    .family = "QN",
    .vendorId = 0x2F4C,
    .productId = 0x0030,
    .interfaceNumber = 0,
    .maxPacketSize = 512,
    .idleStatus = 0x01C00004,
    .photocells = 0,
    .eepromSize = 256,
    .protectedEepromBytes = 8,
    .userConfiguration = 0,
};

// The descriptions that SORVEL_SIM_SCANNERS can name; null for an unknown family.
SORVEL_EXPORT const ScannerDescription* FindScannerDescription(const char* family);

}  // namespace sim
