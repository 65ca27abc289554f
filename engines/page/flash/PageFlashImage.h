// The page scanner's flash image: 2,048 pages of 528 bytes in sixteen partitions, laid out over
// the same bytes as the Halvo branch's image (its checksum page, upgrade-test page, calibration
// area and firmware start where the branch's do, so the branch's checks of an image hold for
// it, halvo/flash/HalvoFlashImage.h), and the flash image the engine carries for its firmware
// update (its facts in page/protocol/PageFlash.h).
#pragma once

#include <cstdint>
#include <span>

#include "flash/FlashUtils.h"
#include "page/protocol/PageFlash.h"

namespace page {

inline constexpr uint32_t kFlashPartitions = 16;
inline constexpr uint32_t kFirmwarePartition = 15;
inline constexpr uint32_t kUpgradeTestPartition = 14;

const FlashLayout& PageFlashLayout();

// The flash image built into the engine (kBuiltInImageBytes).
std::span<const uint8_t> BuiltInFlashImage();

}  // namespace page
