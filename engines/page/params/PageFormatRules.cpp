// The page scanner's format rules over the framework's and the Halvo scanner's tables.
#include "page/params/PageFormatRules.h"

#include "device/ImageFormatRules.h"
#include "halvo/params/HalvoFormatRules.h"

namespace page {

namespace {

constexpr uint32_t kFormats = FormatCodeRange(0, 14) | FormatCodeRange(23, 25);
constexpr uint32_t kSidePassResolution = 300;
constexpr DWORD kDisabledResolution = 100;

}  // namespace

bool IsValidImageFormat(DWORD format, bool card, bool highSpeedUsb) {
    const DWORD code = FormatCode(format);
    if (code >= 32 || (kFormats >> code & 1u) == 0) return false;
    if (code != 0 && !highSpeedUsb) return false;
    return !card || (!IsFrankedImage(format) && !IsDecisionImage(format));
}

bool CheckImagePair(const ImageSpec& first, const ImageSpec& second, bool highSpeedUsb) {
    bool ok = halvo::AreImageFormatsCompatible(first.Format, second.Format);
    ok = IsValidImageFormat(second.Format, false, highSpeedUsb) && ok;
    ok = IsValidImageFormat(first.Format, false, highSpeedUsb) && ok;
    for (const ImageSpec* image : {&first, &second})
        ok = CheckImageQuality(*image) && CheckFormatVsDepth(*image) && CheckImageResolution(*image) &&
             CheckImageDepth(*image) && ok;
    return ok;
}

bool IsValidValueResolution(DWORD dpi) { return dpi == 100 || dpi == 200 || dpi == 300 || dpi == 600; }

uint32_t SideAcquisitionResolution(ImageSpec& first, ImageSpec& second) {
    uint32_t dpi = kSidePassResolution;
    for (ImageSpec* image : {&first, &second}) {
        if (!IsImageEnabled(image->Format)) image->Resolution = kDisabledResolution;
        if (image->Resolution > kSidePassResolution) dpi = kMaxAcquisitionResolution;
    }
    return dpi;
}

}  // namespace page
