// The flash images of simulated Halvo boards and the Halvo firmware package made of one: the
// boot loader every board carries, a firmware image of the family (flash/FirmwareImage.h) in
// the firmware partition and the checksum page for both. The simulated scanner and the build's
// package writer make them alike, so that a package merged into a board's flash holds together.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flash/FirmwareImage.h"
#include "halvo/flash/HalvoFlashPlaces.h"

namespace sim {

inline constexpr uint32_t kHalvoImageFamily = 2;
inline constexpr uint32_t kHalvoBootLoaderVersion = 0x01000203;
// The firmware's bytes: within the package's first two ranges, so that a merge takes it whole.
inline constexpr uint32_t kHalvoFirmwareBytes = 0x10000;

// A factory flash of `size` bytes (0x100000 or 0x108000, or an image that ends with its
// firmware): the boot loader, a firmware image of `family` and `firmwareVersion` of
// `firmwareBytes`, the checksum page for them and the upgrade-test `mark`, each where `places`
// puts it; the rest erased (0xFF).
std::vector<uint8_t> MakeHalvoFlash(uint32_t size, uint32_t firmwareVersion, uint32_t family = kHalvoImageFamily,
                                    uint32_t firmwareBytes = kHalvoFirmwareBytes, uint8_t mark = 0xAD,
                                    const halvo::FlashPlaces& places = {});
// The firmware version word a board starts with `flash` (a firmware of `family`, laid out by
// `places`); 0 when only its boot loader starts.
uint32_t BootedFirmware(const std::vector<uint8_t>& flash, uint32_t family = kHalvoImageFamily,
                        const halvo::FlashPlaces& places = {});
// The firmware description text of a version word ("HV-APP 02.00.03").
std::string HalvoFirmwareText(uint32_t version, const char* prefix = "HV-APP");
// The package image of `info` (a firmware image of the family, of the second variant's
// megabyte): a flash of its firmware version behind the package's header, the firmware
// section where the flash keeps it.
std::vector<uint8_t> MakeHalvoPackage(const flash::FirmwareImageInfo& info);

}  // namespace sim
