// The flash of a simulated page scanner and the flash image the engine carries, made alike: the
// Halvo branch's boot loader and a page-scanner firmware image (halvo/sim/HalvoFlashMaker.h)
// with the checksum page for both and a whole upgrade-test page of 0xBE, each where the flash's
// partition table puts it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "halvo/flash/HalvoFlashPlaces.h"
#include "page/protocol/PageFlash.h"

namespace sim {

// Where a flash laid out by `table` keeps its boot program, checksum page, upgrade-test page
// and firmware.
halvo::FlashPlaces PageFlashPlaces(std::span<const page::FlashPartition, 16> table);

// `size` bytes (the whole flash, or an image that ends with its firmware) laid out by `table`
// with a firmware of `firmwareVersion` of `firmwareBytes`; the rest erased (0xFF).
std::vector<uint8_t> MakePageFlash(uint32_t size, uint32_t firmwareVersion,
                                   std::span<const page::FlashPartition, 16> table = page::kFlashTable,
                                   uint32_t firmwareBytes = page::kBuiltInFirmwareBytes);

}  // namespace sim
