// The page scanner's flash layout.
#include "page/flash/PageFlashImage.h"

#include "halvo/flash/HalvoFlashImage.h"

namespace page {

namespace {

constexpr FlashLayout kLayout{
    halvo::kFlashImageBytes,
    halvo::kFlashPageBytes,
    {
        {0, halvo::kBootBytes},  // boot program
        {66000, 528},            // checksum page
        {66528, 528},
        {67056, 26400},  // 300 dpi shading
        {93456, 528},    // 300 dpi CIS
        {93984, 8976},
        {102960, 35904},  // calibration area
        {138864, 528},
        {139392, 528},    // spread
        {139920, 42240},  // historical data
        {182160, 528},    // motor table
        {182688, 528},    // manufacturing record
        {183216, 52272},  // 600 dpi shading
        {235488, 528},    // 600 dpi CIS
        {236016, 528},    // upgrade test
        {236544, 0},      // firmware: to the used size
    },
    halvo::kCompRowBytes,
    halvo::kCompRowCodes,
    kFlashPartitions,
};
static_assert(kLayout.FirmwareOffset() == halvo::kFirmwareOffset);
static_assert(kLayout.partitions[1].offset == halvo::kChecksumPageOffset);
static_assert(kLayout.partitions[kUpgradeTestPartition].offset == halvo::kUpgradeTestOffset);
static_assert(kLayout.TablesVersionOffset() == 0x1FFFA && kLayout.CrcOffset() == 0x1FFFC);
static_assert(kBuiltInImageBytes == halvo::kFirmwareOffset + kBuiltInFirmwareBytes);

}  // namespace

const FlashLayout& PageFlashLayout() { return kLayout; }

}  // namespace page
