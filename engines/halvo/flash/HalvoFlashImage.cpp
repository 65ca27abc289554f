// The Halvo flash layout, the check and sealing of its checksum page and the package merge.
#include "halvo/flash/HalvoFlashImage.h"

#include <algorithm>
#include <cstring>

#include "flash/FlashWords.h"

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

// Whether `places` lie within an image of `size` bytes that reaches past the firmware's start.
bool Holds(const FlashPlaces& places, uint32_t size) {
    constexpr uint32_t kChecksumWords = 12;
    return places.firmware < size && places.bootBytes <= size && places.bootOffset <= size - places.bootBytes &&
           places.checksumPage < size && kChecksumWords <= size - places.checksumPage && places.upgradeTest < size;
}

}  // namespace

const FlashLayout& HalvoFlashLayout() { return kLayout; }

FlashPlaces PlacesOf(const CFlashUtils& image) {
    const CFlashUtils::Partition boot = image.GetPartition(0);
    const uint32_t firmware = image.FirmwarePartition();
    return {boot.offset, boot.size, image.GetPartition(1).offset, image.GetPartition(firmware - 1).offset,
            image.GetPartition(firmware).offset};
}

FlashImageCheck CheckFlashImage(const uint8_t* image, uint32_t size, const FlashPlaces& places) {
    FlashImageCheck check;
    if (!image || !Holds(places, size)) return check;
    check.whole = true;
    const uint8_t* page = image + places.checksumPage;
    check.storedBootCrc = flash::ReadLe32(page);
    check.storedFirmwareCrc = flash::ReadLe32(page + 4);
    check.firmwareLength = flash::ReadLe32(page + 8);
    check.bootCrc = flash::Crc32Of(image + places.bootOffset, places.bootBytes);
    check.firmwareFits = check.firmwareLength <= size - places.firmware;
    if (check.firmwareFits) check.firmwareCrc = flash::Crc32Of(image + places.firmware, check.firmwareLength);
    check.upgradeTest = image[places.upgradeTest];
    return check;
}

bool SealFlashImage(uint8_t* image, uint32_t size, uint32_t firmwareLength, uint8_t mark, const FlashPlaces& places) {
    if (!image || !Holds(places, size) || firmwareLength > size - places.firmware) return false;
    uint8_t* page = image + places.checksumPage;
    flash::WriteLe32(page, flash::Crc32Of(image + places.bootOffset, places.bootBytes));
    flash::WriteLe32(page + 4, flash::Crc32Of(image + places.firmware, firmwareLength));
    flash::WriteLe32(page + 8, firmwareLength);
    image[places.upgradeTest] = mark;
    return true;
}

bool MergePackage(std::vector<uint8_t>& flash, const uint8_t* package, uint32_t packageSize) {
    if (!package || packageSize != kVariantFlashBytes || flash.size() != kVariantFlashBytes) return false;
    for (const MergeRange& range : kPackageRanges)
        std::memcpy(flash.data() + range.start, package + range.start, range.length);
    return true;
}

}  // namespace halvo
