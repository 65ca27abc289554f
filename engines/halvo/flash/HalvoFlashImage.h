// The Halvo scanner's flash image: its layout (an image of 0x108000 bytes in 528-byte pages,
// fourteen partitions, rows of 963 bytes holding 1284 codes, the 7768-byte work table) for the
// framework's flash image, the names of its partition dumps, the check of an image's checksum
// page and upgrade-test page, and the merge of a firmware package into a flash image read from
// a scanner.
//
// Checksum page (partition 1), 32-bit little-endian words: +0 the CRC-32 of the boot partition,
// +4 the CRC-32 of the firmware, the first N bytes of the firmware partition, +8 N. The first
// byte of the upgrade-test page (partition 12) is 0xAD or 0xBE in an image whose firmware may
// be started. The rows by use (side 0 the rear sensor, side 1 the front): 0 and 1 the base
// rows, 2 and 3 the white rows, 4 to 7 and 8 to 11 the colour rows of sides 0 and 1; side 0
// takes the rows the framework gives its first side.
#pragma once

#include <cstdint>
#include <vector>

#include "flash/FlashUtils.h"
#include "halvo/flash/HalvoFlashPlaces.h"
#include "halvo/protocol/Requests.h"

namespace halvo {

inline constexpr uint32_t kFlashImageBytes = 0x108000;
// The flash of the second board variant, read and written as exactly this many bytes.
inline constexpr uint32_t kVariantFlashBytes = 0x100000;
inline constexpr uint32_t kCompRowBytes = 963;
inline constexpr uint32_t kCompRowCodes = 1284;
inline constexpr uint32_t kWorkTableBytes = 7768;
inline constexpr uint8_t kUpgradeTestMarks[2] = {0xAD, 0xBE};

const FlashLayout& HalvoFlashLayout();

// The dump names of the partitions, in the order a connection's dump writes them, with the
// partition each is.
struct PartitionDump {
    uint32_t partition;
    const char* name;
};
inline constexpr PartitionDump kPartitionDumps[] = {
    {8, "MTR_TABLE"}, {7, "HISTORY"},  {11, "CIS_TABLE"}, {9, "MANUFACTURING"}, {10, "SHADING_TABLE"},
    {0, "FW_BOOT"},   {13, "FIRMARE"}, {1, "CHECKSUM"},   {12, "UPGRADE_TEST"}, {6, "SPREAD"},
};

// What the checksum page and the upgrade-test page of an image say, and whether they hold.
struct FlashImageCheck {
    bool whole = false;  // the image reaches past the firmware partition's start
    uint32_t storedBootCrc = 0;
    uint32_t bootCrc = 0;
    uint32_t storedFirmwareCrc = 0;
    // The CRC of the firmware length's bytes; 0xFFFFFFFF when that length runs past the image.
    uint32_t firmwareCrc = 0xFFFFFFFF;
    uint32_t firmwareLength = 0;
    bool firmwareFits = false;
    uint8_t upgradeTest = 0;

    bool BootGood() const { return whole && storedBootCrc == bootCrc; }
    bool UpgradeMarked() const { return upgradeTest == kUpgradeTestMarks[0] || upgradeTest == kUpgradeTestMarks[1]; }
    bool FirmwareGood() const { return whole && firmwareFits && UpgradeMarked() && storedFirmwareCrc == firmwareCrc; }
};

// The places of `image`'s partition table: partition 0 the boot program, 1 the checksum page,
// the last the firmware and the one before it the upgrade-test page, as every layout has them.
FlashPlaces PlacesOf(const CFlashUtils& image);

// Checks the `size` bytes of `image` laid out by `places` (a null image, one that ends before
// the firmware partition or one that does not hold the boot partition, the checksum page and
// the upgrade-test page is not whole); no byte past `size` is read.
FlashImageCheck CheckFlashImage(const uint8_t* image, uint32_t size, const FlashPlaces& places = {});

// Writes the checksum page for the boot partition and the first `firmwareLength` bytes of the
// firmware partition, and the upgrade-test mark; false (nothing written) when they do not fit
// the `size` bytes.
bool SealFlashImage(uint8_t* image, uint32_t size, uint32_t firmwareLength, uint8_t mark = kUpgradeTestMarks[0],
                    const FlashPlaces& places = {});

// The ranges of a firmware package of the second board variant that replace the flash's
// bytes; the rest keeps what the scanner holds.
struct MergeRange {
    uint32_t start;
    uint32_t length;
};
inline constexpr MergeRange kPackageRanges[] = {
    {0x10000, 0x20000}, {0x30000, 0x20000}, {0x60000, 0x10000}, {0x70000, 0x30000}};

// Copies the package's ranges over `flash`; false (nothing copied) unless both are
// kVariantFlashBytes long.
bool MergePackage(std::vector<uint8_t>& flash, const uint8_t* package, uint32_t packageSize);

}  // namespace halvo
