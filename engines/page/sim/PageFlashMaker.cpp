// The simulated page scanner's flash and the engine's carried image.
#include "page/sim/PageFlashMaker.h"

#include <algorithm>

#include "halvo/sim/HalvoFlashMaker.h"

namespace sim {

halvo::FlashPlaces PageFlashPlaces(std::span<const page::FlashPartition, 16> table) {
    return {table[0].offset, table[0].size, table[1].offset, table[page::kUpgradeTestPartition].offset,
            table[page::kFirmwarePartition].offset};
}

std::vector<uint8_t> MakePageFlash(uint32_t size, uint32_t firmwareVersion,
                                   std::span<const page::FlashPartition, 16> table, uint32_t firmwareBytes) {
    const halvo::FlashPlaces places = PageFlashPlaces(table);
    std::vector<uint8_t> image =
        MakeHalvoFlash(size, firmwareVersion, page::kImageFamily, firmwareBytes, page::kWritableMark, places);
    const page::FlashPartition test = table[page::kUpgradeTestPartition];
    if (test.offset <= image.size() && test.size <= image.size() - test.offset)
        std::fill_n(image.begin() + test.offset, test.size, page::kWritableMark);
    return image;
}

}  // namespace sim
