// Where a Halvo-branch flash image keeps what the checks of its checksum page read: the boot
// partition, the checksum page, the upgrade-test page and the start of the firmware partition,
// at the Halvo layout's offsets unless a flash lays them out by a table of its own.
#pragma once

#include <cstdint>

namespace halvo {

inline constexpr uint32_t kBootBytes = 66000;
inline constexpr uint32_t kChecksumPageOffset = 0x101D0;
inline constexpr uint32_t kUpgradeTestOffset = 0x399F0;
inline constexpr uint32_t kFirmwareOffset = 0x39C00;

struct FlashPlaces {
    uint32_t bootOffset = 0;
    uint32_t bootBytes = kBootBytes;
    uint32_t checksumPage = kChecksumPageOffset;
    uint32_t upgradeTest = kUpgradeTestOffset;
    uint32_t firmware = kFirmwareOffset;
};

}  // namespace halvo
