// The Halvo flash layout, the check and sealing of its checksum page and the package merge.
#include "halvo/flash/HalvoFlashImage.h"

#include <algorithm>
#include <cstring>

#include "common/Crc32Static.h"

namespace halvo {

namespace {

constexpr FlashLayout kLayout{
    kFlashImageBytes,
    kFlashPageBytes,
    {
        {0x00000, kBootBytes},  // boot firmware
        {kChecksumPageOffset, 528},
        {0x103E0, 528},
        {0x105F0, 35904},
        {0x19230, 35904},  // calibration block
        {0x21E70, 528},
        {0x22080, 528},    // spread data
        {0x22290, 42240},  // historical data
        {0x2C790, 528},    // motor table
        {0x2C9A0, 528},    // manufacturing data
        {0x2CBB0, 52272},  // shading table
        {0x397E0, 528},    // CIS table
        {kUpgradeTestOffset, 528},
        {kFirmwareOffset, 0},  // firmware: to the used size
    },
    kCompRowBytes,
    kCompRowCodes,
};
static_assert(kLayout.TablesVersionOffset() == 0x1FFFA && kLayout.CrcOffset() == 0x1FFFC);
static_assert(kLayout.CalibrationAreaSize() == 11633 && kLayout.WorkTableSize() == kWorkTableBytes);
static_assert(kLayout.FirmwareOffset() == kFirmwareOffset);

uint32_t Read32(const uint8_t* at) { return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24; }

void Write32(uint8_t* at, uint32_t value) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<uint8_t>(value >> 8 * k);
}

uint32_t Crc(const uint8_t* data, uint32_t length) {
    uint32_t crc = 0;
    if (length > 0) CCrc32Static::ComputeCrc32(data, length, crc);
    return crc;
}

}  // namespace

const FlashLayout& HalvoFlashLayout() { return kLayout; }

FlashImageCheck CheckFlashImage(const uint8_t* image, uint32_t size) {
    FlashImageCheck check;
    if (!image || size <= kFirmwareOffset) return check;
    check.whole = true;
    const uint8_t* page = image + kChecksumPageOffset;
    check.storedBootCrc = Read32(page);
    check.storedFirmwareCrc = Read32(page + 4);
    check.firmwareLength = Read32(page + 8);
    check.bootCrc = Crc(image, kBootBytes);
    check.firmwareFits = check.firmwareLength <= size - kFirmwareOffset;
    if (check.firmwareFits) check.firmwareCrc = Crc(image + kFirmwareOffset, check.firmwareLength);
    check.upgradeTest = image[kUpgradeTestOffset];
    return check;
}

bool SealFlashImage(uint8_t* image, uint32_t size, uint32_t firmwareLength, uint8_t mark) {
    if (!image || size <= kFirmwareOffset || firmwareLength > size - kFirmwareOffset) return false;
    uint8_t* page = image + kChecksumPageOffset;
    Write32(page, Crc(image, kBootBytes));
    Write32(page + 4, Crc(image + kFirmwareOffset, firmwareLength));
    Write32(page + 8, firmwareLength);
    image[kUpgradeTestOffset] = mark;
    return true;
}

bool MergePackage(std::vector<uint8_t>& flash, const uint8_t* package, uint32_t packageSize) {
    if (!package || packageSize != kVariantFlashBytes || flash.size() != kVariantFlashBytes) return false;
    for (const MergeRange& range : kPackageRanges)
        std::memcpy(flash.data() + range.start, package + range.start, range.length);
    return true;
}

}  // namespace halvo
