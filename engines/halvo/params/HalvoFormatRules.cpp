// The Halvo image-format rules as tables of format codes.
#include "halvo/params/HalvoFormatRules.h"

#include <algorithm>

#include "common/EventLogger.h"
#include "device/ImageFormatRules.h"

namespace halvo {

namespace {

constexpr DWORD kMaxFormat = 25;
constexpr DWORD kDisabledResolution = 100;

constexpr auto Codes = FormatCodeSet;
constexpr auto Range = FormatCodeRange;
constexpr uint32_t kEveryCode = 0xFFFFFFFF;

constexpr uint32_t kTrueColour = Range(10, 14) | Codes({25});
constexpr uint32_t kAlways = Range(0, 9) | Codes({23, 24});
constexpr uint32_t kWithTrueColourSecond = Codes({5, 6, 7, 8, 9, 15, 24});

// For the first image's code, the codes the second image of the side may not have; a first
// code that goes with nothing has every code, 0 included.
constexpr uint32_t kIncompatible[kMaxFormat + 1] = {
    0,                                                 // 0
    Codes({7, 8, 9, 15}),                              // 1
    0,                                                 // 2
    0,                                                 // 3
    kWithTrueColourSecond,                             // 4
    Codes({4, 25}) | Range(7, 15),                     // 5
    Codes({4, 25}) | Range(7, 15),                     // 6
    Codes({1, 4, 5, 6, 24, 25}) | Range(8, 15),        // 7
    Codes({1, 4, 5, 6, 7, 24, 25}) | Range(9, 15),     // 8
    Codes({1, 24, 25}) | Range(4, 8) | Range(10, 15),  // 9
    kWithTrueColourSecond,                             // 10
    kWithTrueColourSecond,                             // 11
    kWithTrueColourSecond,                             // 12
    kWithTrueColourSecond,                             // 13
    kWithTrueColourSecond,                             // 14
    Codes({1, 24, 25}) | Range(4, 14),                 // 15
    kEveryCode,                                        // 16
    kEveryCode,                                        // 17
    Codes({1, 2, 23, 24, 25}) | Range(5, 15),          // 18
    Codes({1, 2, 23, 24, 25}) | Range(5, 15),          // 19
    kEveryCode,                                        // 20
    kEveryCode,                                        // 21
    kEveryCode,                                        // 22
    0,                                                 // 23
    Codes({4, 25}) | Range(7, 15),                     // 24
    kWithTrueColourSecond,                             // 25
};

constexpr DWORD kResolutions[] = {100, 120, 200, 240, 300};

bool InSet(uint32_t set, DWORD code) { return code < 32 && (set >> code & 1u) != 0; }

}  // namespace

bool IsFormatSupported(DWORD format, bool highSpeedUsb) {
    const DWORD code = FormatCode(format);
    return InSet(kAlways, code) || (highSpeedUsb && InSet(kTrueColour, code));
}

bool AreImageFormatsCompatible(DWORD first, DWORD second) {
    const DWORD a = FormatCode(first);
    const DWORD b = FormatCode(second);
    if (a > kMaxFormat) return false;
    if (kIncompatible[a] == kEveryCode) return false;
    return !InSet(kIncompatible[a], b);
}

bool IsValidResolution(DWORD dpi) {
    return std::find(std::begin(kResolutions), std::end(kResolutions), dpi) != std::end(kResolutions);
}

bool IsValidFeedingMode(DWORD mode) { return mode == 1; }

bool CheckSideFormats(const ImageSpec& first, const ImageSpec& second, bool highSpeedUsb) {
    if (!AreImageFormatsCompatible(first.Format, second.Format)) return false;
    for (const ImageSpec* image : {&first, &second}) {
        if (!IsFormatSupported(image->Format, highSpeedUsb)) return false;
        if (!CheckImageQuality(*image) || !CheckFormatVsDepth(*image)) return false;
        if (IsImageEnabled(image->Format) && (!IsValidResolution(image->Resolution) || !IsValidColorDepth(image->Clr)))
            return false;
    }
    return true;
}

uint32_t GetCisColourMode(const ImageSpec& first, const ImageSpec& second) {
    // No resolution of this scanner asks for the high-resolution grey mode.
    return SideAcquisitionColour(first, second, false, nullptr);
}

bool CheckCisColourMode(const CisSensor& sensor, uint32_t mode, uint32_t logSerial) {
    bool ok = true;
    if (sensor.greenOnly && mode > 1) {
        LOG_LINE(logSerial, LOG_ERROR, "-IMAGE CIS Green only not compatible with image format (%u)", mode);
        ok = false;
    }
    if (sensor.greenInfrared && mode > 1 && mode != 7) {
        LOG_LINE(logSerial, LOG_ERROR, "-IMAGE CIS Green-Ir not compatible with image format (%u)", mode);
        ok = false;
    }
    if (sensor.rgbInfrared && mode >= 10) {
        LOG_LINE(logSerial, LOG_ERROR, "-IMAGE CIS RGB-Ir not compatible with image format (%u)", mode);
        ok = false;
    }
    return ok;
}

uint32_t GetAcquisitionResolution(ImageSpec& first, ImageSpec& second, uint32_t mode) {
    for (ImageSpec* image : {&first, &second})
        if (!IsImageEnabled(image->Format)) image->Resolution = kDisabledResolution;
    if (mode == 1 || mode == 7) return std::max(first.Resolution, second.Resolution);
    return kMaxAcquisitionResolution;
}

}  // namespace halvo
