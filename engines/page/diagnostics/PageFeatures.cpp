// The feature items of the page scanner.
#include "page/diagnostics/PageFeatures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/LogPointer.h"

namespace page {

namespace {

// Answers a numbered feature query from facts the caller has already gathered, without a request
// to the scanner. GetFeature checks the item and the buffer, copies the serial text itself and
// takes any other value from ItemValue. An item in range but without a case there reads as 0 and
// still succeeds.
constexpr int32_t kTrapInvalidParameters = 19;
// The capability value of every option, all of which the device has.
constexpr uint32_t kPresent = 1;
constexpr uint32_t kImageDpi = 600;

uint32_t ItemValue(const PageFeatureFacts& f, uint32_t item) {
    const bool glyptor = f.glyptorEngine != 0;
    switch (item) {
        case 0: return f.deviceKind;
        // Only the low byte is reported, so 0x105 reads as 5.
        case 5: return f.speedClass & 0xFF;
        case 6: return f.feederLimit & 0xFF;
        case 7:
        case 8:
        case 9:
        case 10: return kPresent;
        case 11:
        case 12: return glyptor ? 1 : 0;
        // 0 without a printer, 1 for printer kind 0 and 2 for any other kind.
        case 13: return !f.printer ? 0 : f.printerKind != 0 ? 2 : 1;
        case 14: return f.printerLines & 0xFF;
        case 15: return kPresent;
        case 16: return f.printer ? f.bitmapHeight : 0;
        case 17:
        case 18:
        case 19:
        case 20:
        case 23:
        case 24:
        case 25:
        case 26: return kPresent;
        case 21:
        case 27: return kImageDpi;  // items 17 and 23 are non-zero
        case 22:
        case 28: return 1;  // item 20 is non-zero
        case 29:
        case 30:
        case 31:
        case 32:
        case 33: return kPresent;
        case 34: return f.pockets & 0xFF;
        case 35: return kPresent;
        case 36: return 1;  // the description's first option flag
        case 37: return 0;
        case 38: return f.ocrEngineLoaded ? 1 : 0;
        case 41: return f.glyptorEngine;
        case 42: return 0;
        case 43: return kPresent;
        case 44: return f.franking ? 1 : 0;
        case 45: return f.frankingLengthMm;
        case 46: return 1;
        case 47: return kPresent;
        case 48: return 1;  // set with the first option flag
        case 51: return f.feederFitted ? 1 : 0;
        default: return 0;
    }
}

}  // namespace

int GetFeature(halvo::FeaturesOwner& owner, const PageFeatureFacts& facts, uint32_t item, void* buffer, uint32_t size) {
    LOG_LINE(owner.LogSerial(), LOG_CALL, "-GetFeature(%u,0x%08lx,%u)", item, Hex(buffer), size);
    // Cleared before the checks, so a refused call also leaves zeros; size must not exceed the
    // real buffer.
    if (buffer) std::memset(buffer, 0, size);
    const uint32_t needed = item == kFeatureSerialItem ? kFeatureStringBytes : sizeof(uint32_t);
    if (item >= halvo::kFeatureItems || !buffer || size < needed) {
        char text[64];
        std::snprintf(text, sizeof text, "GetFeature invalid parameter (%d)", static_cast<int>(item));
        owner.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        owner.SendDeviceErrorTrap(kTrapInvalidParameters, text);
        return 0;
    }
    if (item == kFeatureSerialItem) {
        // Copying at most size - 1 characters leaves the last byte at the zero set above, so the
        // text is terminated: 11 bytes hold up to ten characters.
        std::memcpy(buffer, facts.serialText.data(), std::min<size_t>(facts.serialText.size(), size - 1));
        return 1;
    }
    const uint32_t value = ItemValue(facts, item);
    // Writes four bytes in the host's byte order; the rest of a larger buffer stays zero.
    std::memcpy(buffer, &value, sizeof value);
    return 1;
}

}  // namespace page
