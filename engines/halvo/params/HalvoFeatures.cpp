// The feature items of the Halvo scanner.
#include "halvo/params/HalvoFeatures.h"

#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/LogPointer.h"

namespace halvo {

namespace {

constexpr int32_t kTrapInvalidParameters = 19;

uint32_t ItemValue(const FeatureFacts& facts, uint32_t item) {
    switch (item) {
        case 0: return 3;
        case 38: return facts.vuvadLoaded ? 1 : 0;
        case 41: return facts.micrOcrAvailable ? 1 : 0;
        case 44: return 1;
        case 39:
        case 40:
        case 46:
        case 49:
        case 50:
        case 51:
        case 52: return 0;
        default: return facts.configuration[item];
    }
}

}  // namespace

int GetFeature(FeaturesOwner& owner, const FeatureFacts& facts, uint32_t item, void* buffer, uint32_t size) {
    LOG_LINE(owner.LogSerial(), LOG_CALL, "-GetFeature(%u,0x%08lx,%u)", item, Hex(buffer), size);
    if (buffer) std::memset(buffer, 0, size);
    if (item >= kFeatureItems || !buffer || size < sizeof(uint32_t)) {
        char text[64];
        std::snprintf(text, sizeof text, "GetFeature invalid parameter (%d)", static_cast<int>(item));
        owner.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        owner.SendDeviceErrorTrap(kTrapInvalidParameters, text);
        return 0;
    }
    const uint32_t value = ItemValue(facts, item);
    std::memcpy(buffer, &value, sizeof value);
    return 1;
}

}  // namespace halvo
