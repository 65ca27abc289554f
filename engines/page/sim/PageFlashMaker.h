// The flash of a simulated page scanner and the flash image the engine carries, made alike: the
// Halvo branch's boot loader and a page-scanner firmware image (halvo/sim/HalvoFlashMaker.h)
// with the checksum page for both and a whole upgrade-test page of 0xBE.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

// `size` bytes (the whole flash, or the carried image that ends with its firmware) with a
// firmware of `firmwareVersion`; the rest erased (0xFF).
std::vector<uint8_t> MakePageFlash(uint32_t size, uint32_t firmwareVersion);

}  // namespace sim
