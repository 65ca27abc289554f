// What the page scanner's flash holds that the engine and the simulated scanner agree on: the
// upgrade-test mark of an image that may be written, the firmware the engine requires and
// carries, the family number of the page scanner's firmware images (flash/FirmwareImage.h) and
// the size of the carried image, which ends with its firmware.
#pragma once

#include <cstdint>

namespace page {

inline constexpr uint8_t kWritableMark = 0xBE;
inline constexpr uint32_t kRequiredFirmware = 0x02010101;
inline constexpr uint32_t kImageFamily = 4;
inline constexpr uint32_t kBuiltInImageBytes = 379972;
inline constexpr uint32_t kBuiltInFirmwareBytes = 143428;

}  // namespace page
