// The Halvo code-line reading of a host's image.
#include "halvo/results/HalvoCodelineReading.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/LogPointer.h"
#include "device/OcrFonts.h"

namespace halvo {

namespace {

constexpr int32_t kSoftwareTrapOcr = 5;
constexpr int32_t kCounterReadings = 68;
constexpr int32_t kCounterRejects = 69;
constexpr int32_t kCounterTotalRejects = 70;
constexpr DWORD kMaxThresholdOverride = 100;

int Refuse(CodelineReadingOwner& owner, uint32_t apiError, const char* trapText) {
    owner.SetApiError(apiError);
    owner.SendSoftwareErrorTrap(kSoftwareTrapOcr, trapText);
    return 0;
}

// The text's rejects ("?") and whether nothing but rejects and blanks is left of it.
void CountReading(CodelineReadingOwner& owner, const char* text, int length) {
    owner.CountTrap(kCounterReadings);
    const size_t n = strnlen(text, static_cast<size_t>(length));
    bool rejected = false, readable = false;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '?') rejected = true;
        else if (text[i] != ' ') readable = true;
    }
    if (rejected) owner.CountTrap(kCounterRejects);
    if (!readable) owner.CountTrap(kCounterTotalRejects);
}

}  // namespace

int GetOCRCodeline(CodelineReadingOwner& owner, const void* bitmap, char* text, int length, int kind, int threshold) {
    const uint32_t tag = owner.LogSerial();
    const DWORD fontOverride = owner.OcrFontOverride(), thresholdOverride = owner.OcrThresholdOverride();
    const CodelineReadingOwner::OcrFontRange fonts = owner.OcrFonts();
    if (fontOverride >= 1 && fontOverride <= fonts.lastOverride) kind = static_cast<int>(fontOverride);
    if (thresholdOverride >= 1 && thresholdOverride <= kMaxThresholdOverride)
        threshold = static_cast<int>(thresholdOverride);
    LOG_LINE(tag, LOG_CALL, "-GetOCRCodeline(0x%08lx,0x%08lx,%d,0x%X,%d)", Hex(bitmap), Hex(text), length,
             static_cast<unsigned>(kind), threshold);
    char trap[96];
    if (!owner.OcrAvailable()) {
        LOG_LINE(tag, LOG_ERROR, "-OCR disabled (%d, %d, 0x%08lx", kind, threshold, Hex(bitmap));
        std::snprintf(trap, sizeof trap, "OCR disabled : err=%d", static_cast<int>(kApiErrorOcrFont));
        return Refuse(owner, kApiErrorOcrFont, trap);
    }
    const std::optional<uint32_t> code = kind <= fonts.lastFont ? OcrLibraryFontCode(kind) : std::nullopt;
    if (!code) {
        std::snprintf(trap, sizeof trap, "OCR invalid font : err=%d", static_cast<int>(kApiErrorGenericOcr));
        LOG_LINE(tag, LOG_ERROR, "-%s", trap);
        return Refuse(owner, kApiErrorGenericOcr, trap);
    }
    // The entry checks them first; the reading writes at most `length` bytes.
    if (!bitmap || !text || length <= 0) {
        owner.SetApiError(kApiErrorInvalidParameters);
        return 0;
    }
    const int status = owner.ReadOcr(bitmap, text, length, *code, threshold);
    if (status < 0) {
        std::snprintf(trap, sizeof trap, "OCRGetCodeline failed (%d) : err=%d", status,
                      static_cast<int>(kApiErrorGenericOcr));
        LOG_LINE(tag, LOG_ERROR, "-%s", trap);
        return Refuse(owner, kApiErrorGenericOcr, trap);
    }
    if (OcrCharacterFont(kind)) CountReading(owner, text, length);
    return 1;
}

int FormatSerialNumber(char* buffer, uint32_t size, uint32_t number) {
    constexpr uint32_t kMinBuffer = 11;
    if (!buffer || size < kMinBuffer) return 0;
    std::snprintf(buffer, size, "%09u", number);
    return 1;
}

}  // namespace halvo
