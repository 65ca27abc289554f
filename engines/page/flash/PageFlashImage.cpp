// The page scanner's flash layout.
#include "page/flash/PageFlashImage.h"

#include "halvo/flash/HalvoFlashImage.h"

namespace page {

namespace {

// Builds the flash layout at compile time from kFlashTable and the branch's image constants, and
// hands it out through PageFlashLayout(). The assertions tie the table to the places the branch's
// image checks use, so a shifted partition stops the build.
constexpr FlashLayout MakeLayout() {
    FlashLayout layout{halvo::kFlashImageBytes, halvo::kFlashPageBytes, {},
                       halvo::kCompRowBytes,    halvo::kCompRowCodes,   kFlashPartitions};
    for (uint32_t i = 0; i < kFlashPartitions; ++i) layout.partitions[i] = {kFlashTable[i].offset, kFlashTable[i].size};
    return layout;
}
constexpr FlashLayout kLayout = MakeLayout();
static_assert(kLayout.partitions[0].size == halvo::kBootBytes);
static_assert(kLayout.FirmwareOffset() == halvo::kFirmwareOffset);
static_assert(kLayout.partitions[1].offset == halvo::kChecksumPageOffset);
static_assert(kLayout.partitions[kUpgradeTestPartition].offset == halvo::kUpgradeTestOffset);
static_assert(kLayout.TablesVersionOffset() == 0x1FFFA && kLayout.CrcOffset() == 0x1FFFC);
// A carried image ends with its firmware, so its length is the firmware's offset plus its size.
static_assert(kBuiltInImageBytes == halvo::kFirmwareOffset + kBuiltInFirmwareBytes);

}  // namespace

const FlashLayout& PageFlashLayout() { return kLayout; }

}  // namespace page
