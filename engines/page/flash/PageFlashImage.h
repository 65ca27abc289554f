// The page scanner's flash image: 2,048 pages of 528 bytes in sixteen partitions, laid out over
// the same bytes as the Halvo branch's image (its checksum page, upgrade-test page, calibration
// area and firmware start where the branch's do, so the branch's checks of an image hold for
// it, halvo/flash/HalvoFlashImage.h), and the flash image the engine carries for its firmware
// update (its facts in page/protocol/PageFlash.h).
#pragma once

#include <cstdint>
#include <span>

#include "flash/FlashUtils.h"
#include "halvo/flash/HalvoFlashImage.h"
#include "page/protocol/PageFlash.h"

namespace page {

const FlashLayout& PageFlashLayout();

// The partitions the flash dumps write, in their order, under their names.
inline constexpr halvo::PartitionDump kPagePartitionDumps[] = {
    {0, "FW_BOOT"},      {1, "CHECKSUM"}, {3, "SHADING_300"},   {4, "CIS_300"},
    {8, "SPREAD"},       {9, "HISTORY"},  {10, "MTR_TABLE"},    {11, "MANUFACTURING"},
    {12, "SHADING_600"}, {13, "CIS_600"}, {14, "UPGRADE_TEST"}, {15, "FIRMARE"},
};

// The flash image built into the engine (kBuiltInImageBytes).
std::span<const uint8_t> BuiltInFlashImage();

}  // namespace page
