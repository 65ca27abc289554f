// The device object's code-line reads around the magnetic reader: the image size, the page OCR
// entries and the reading of zone images with the OCR libraries.
#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "device/LogPointer.h"
#include "device/OcrFonts.h"
#include "quirn/device/SorterDevice.h"
#include "ocr/OcrEngine.h"
#include "quirn/protocol/Requests.h"
#include "settings/RegistryParams.h"

namespace {

// Override entries of the miscellaneous key.
constexpr DWORD kOverridePdfFileName = 165;
constexpr DWORD kOverrideOcrFont = 166;
constexpr DWORD kOverrideOcrThreshold = 167;

// Added to the request value when the caller passes a nonzero flag, above the bits that pick the
// image: the rear image's 2 goes out as 0x202.
constexpr uint32_t kImageSizeFinal = 0x200;
constexpr int32_t kSwTrapOcr = 5;
constexpr DWORD kDefaultOcrTimeoutMs = 1000;

// The request value and index of an image buffer: 1 front, 2 rear, 4 the transfer progress;
// 0 and 3 are asked on their own index. False for 5 to 15.
bool ImageRequest(uint32_t image, DWORD* value, DWORD* index) {
    // Only the low four bits choose the image, so 0x12 is handled as image 2 and gives value 2,
    // index 1.
    switch (image & 0x0F) {
        case 0:
            *value = 0;
            *index = 0;
            return true;
        case 1:
            *value = 1;
            *index = 0;
            return true;
        case 2:
            *value = 2;
            *index = 1;
            return true;
        case 3:
            *value = 3;
            *index = 3;
            return true;
        // Shares request value 2 with the rear image; the index alone tells the two apart.
        case 4:
            *value = 2;
            *index = 2;
            return true;
        default: return false;
    }
}

// A number override inside [low, high], or `value` as it was.
int NumberOverride(const CParamsOverride& overrides, DWORD entry, int value, DWORD low, DWORD high) {
    // An entry counts only when it was read without error and is marked present. A number outside
    // the range is ignored, not clamped: a font override of 40 against 1 to 38 leaves the caller's
    // font in force.
    OverrideEntry e{};
    if (overrides.GetParamEntry(entry, &e) != CParamsOverride::kOk || !e.present) return value;
    DWORD number = 0;
    // The entry holds raw bytes, so the number is copied out instead of read through a cast
    // pointer, which could break alignment and aliasing rules.
    std::memcpy(&number, e.value, sizeof number);
    return number >= low && number <= high ? static_cast<int>(number) : value;
}

}  // namespace

// Returns 1 when the reply was read, 0 on a bad argument or a failed request. On failure neither
// lines nor geometry is written; geometry may be null.
int CSorterDevice::ReadImageSize(uint32_t image, ImageLinesRecord* lines, ImageSizeGeometry* geometry, uint32_t pass,
                                 uint32_t flag) {
    DWORD value = 0;
    DWORD index = 0;
    if (!lines || !ImageRequest(image, &value, &index)) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    if (flag) value += kImageSizeFinal;
    uint16_t reply[4] = {};
    char text[80];
    std::snprintf(text, sizeof text, "ReadImageSize(%u,0x%08lX,%u)", image, Hex(lines), pass);
    if (!VendorCommand(false, quirn::kReadImageSize, value, index, reply, sizeof reply, text)) return 0;
    const uint32_t pixelsPerLine = reply[0], lineCount = reply[1], validPixels = reply[2], format = reply[3];
    LOG_LINE(numericSerial_, LOG_MESS, "-Image Size[%d]: PxL %u, Lns %u, VPxl %u, Fmt %u", static_cast<int>(image),
             pixelsPerLine, lineCount, validPixels, format);
    lines->lines = lineCount;
    // For every other image only the line count is stored, and the record's remaining fields keep
    // what the caller had in them.
    if ((image & 0x0F) == 4) {
        lines->format = format;
        lines->pixelsPerLine = pixelsPerLine;
        lines->validPixels = validPixels;
    }
    if (geometry) *geometry = {pixelsPerLine, validPixels, lineCount, format};
    return 1;
}

int CSorterDevice::ProcessPage(const void* /*pageData*/, const char* fileName) {
    // fileName may be pointed into this entry, so the entry has to live until the log line has
    // used it.
    OverrideEntry e{};
    if (parameterChecks_->Overrides().GetParamEntry(kOverridePdfFileName, &e) == CParamsOverride::kOk && e.present &&
        e.value[0] != '\0')
        fileName = reinterpret_cast<const char*>(e.value);
    LOG_LINE(numericSerial_, LOG_CALL, "-ProcessPage(0x%08lx,%s)", Hex(fileName), fileName ? fileName : "NULL");
    return 1;
}

int CSorterDevice::ProcessPageXML(const void* /*pageData*/, const char* /*fileName*/) { return 1; }

int CSorterDevice::GetOCRCodeline(const void* bitmap, char* buffer, int length, int font, int threshold) {
    font = NumberOverride(parameterChecks_->Overrides(), kOverrideOcrFont, font, 1, 38);
    threshold = NumberOverride(parameterChecks_->Overrides(), kOverrideOcrThreshold, threshold, 1, 100);
    LOG_LINE(numericSerial_, LOG_CALL, "-GetOCRCodeline(0x%08lx,0x%08lx,%d,0x%X,%d)", Hex(bitmap), Hex(buffer), length,
             static_cast<unsigned>(font), threshold);
    // The format must match the status: with status 0 it receives the API error alone, otherwise
    // the status and then the error. A status of -3 therefore needs a format with two number
    // fields.
    const auto fail = [&](uint32_t apiError, const char* format, int status) {
        char text[96];
        if (status == 0) std::snprintf(text, sizeof text, format, static_cast<int>(apiError));
        else std::snprintf(text, sizeof text, format, status, static_cast<int>(apiError));
        if (services_.setApiError) services_.setApiError(apiError);
        LOG_LINE(numericSerial_, LOG_ERROR, "-%s", text);
        SendSoftwareErrorTrap(kSwTrapOcr, text);
        return 0;
    };
    // An unset callback counts as engines not loaded, so the call fails here before the engine is
    // touched.
    const bool loaded = services_.ocrEnginesLoaded && services_.ocrEnginesLoaded();
    if (!loaded || !IsOcrReady()) return fail(kApiErrorOcrFont, "OCR disabled : err=%d", 0);
    // The caller's font number is translated into the library's own code; a number without one
    // ends the call.
    const std::optional<uint32_t> code = OcrLibraryFontCode(font);
    if (!code) return fail(kApiErrorGenericOcr, "OCR invalid font : err=%d", 0);
    // A bad buffer sets a device error only; unlike the failures above it raises no API error and
    // sends no trap.
    if (!buffer || length <= 0) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    const DWORD timeoutMs = services_.params ? services_.params->BarcodeOCRTimeout.load() : kDefaultOcrTimeoutMs;
    const int status = OCRGetCodeline(*recognition_.Ocr(), bitmap, buffer, length, *code, threshold, timeoutMs);
    // Only a negative status is a failure. Zero counts as success, which also keeps it away from
    // the one-number format in fail.
    if (status < 0) return fail(kApiErrorGenericOcr, "OCRGetCodeline failed (%d) : err=%d", status);
    return 1;
}
