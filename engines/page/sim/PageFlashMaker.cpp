// The simulated page scanner's flash and the engine's carried image.
#include "page/sim/PageFlashMaker.h"

#include <algorithm>

#include "halvo/flash/HalvoFlashImage.h"
#include "halvo/sim/HalvoFlashMaker.h"
#include "page/protocol/PageFlash.h"

namespace sim {

std::vector<uint8_t> MakePageFlash(uint32_t size, uint32_t firmwareVersion) {
    std::vector<uint8_t> image =
        MakeHalvoFlash(size, firmwareVersion, page::kImageFamily, page::kBuiltInFirmwareBytes, page::kWritableMark);
    if (image.size() >= halvo::kFirmwareOffset)
        std::fill_n(image.begin() + halvo::kUpgradeTestOffset, halvo::kFlashPageBytes, page::kWritableMark);
    return image;
}

}  // namespace sim
