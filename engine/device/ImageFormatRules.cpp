// The tables of the image formats and the field checks of the device-parameter record.
#include "device/ImageFormatRules.h"

#include <initializer_list>

#include "common/EventLogger.h"

namespace {

constexpr DWORD kMaxFormat = 25;

constexpr ImageFormatRule kAny{1, -1, -1, false, false, FormatUse::Always};

// By format code 0..25.
constexpr ImageFormatRule kFormats[kMaxFormat + 1] = {
    {0, -1, -1, false, false, FormatUse::Always},         // 0 none
    {1, 1, 9, false, false, FormatUse::Always},           // 1 G4
    {1, 0, 99, false, false, FormatUse::Always},          // 2 JPEG grey
    {1, -1, -1, false, true, FormatUse::Always},          // 3 BMP grey
    {1, -1, -1, false, true, FormatUse::Always},          // 4 native BMP
    {2, -1, -1, true, true, FormatUse::Always},           // 5 BMP fast colour
    {2, 0, 99, true, false, FormatUse::Always},           // 6 JPEG fast colour
    {3, 1, 9, true, false, FormatUse::Always},            // 7 G4 fast drop-out red
    {4, 1, 9, true, false, FormatUse::Always},            // 8 green
    {5, 1, 9, true, false, FormatUse::Always},            // 9 blue
    {6, -1, -1, true, true, FormatUse::HighSpeedUsb},     // 10 BMP true colour
    {6, 0, 99, true, false, FormatUse::HighSpeedUsb},     // 11 JPEG true colour
    {6, 1, 9, true, false, FormatUse::HighSpeedUsb},      // 12 G4 drop-out red
    {6, 1, 9, true, false, FormatUse::HighSpeedUsb},      // 13 green
    {6, 1, 9, true, false, FormatUse::HighSpeedUsb},      // 14 blue
    {9, 1, 9, true, false, FormatUse::InfraredSensor},    // 15 G4 fast drop-out infrared
    {1, 0, 99, false, false, FormatUse::Never},           // 16 JPEG grey variant
    {1, 0, 99, false, false, FormatUse::Never},           // 17 JPEG ultraviolet
    {7, 1, 9, false, false, FormatUse::InfraredSensor},   // 18 G4, infrared sensor variant
    {7, 0, 99, false, false, FormatUse::InfraredSensor},  // 19 JPEG, infrared sensor variant
    {0, -1, -1, false, false, FormatUse::Never},          // 20 JPEG ultraviolet negative
    {0, -1, -1, false, false, FormatUse::Never},          // 21 G4 ultraviolet negative
    {0, -1, -1, false, false, FormatUse::Never},          // 22 G4 ultraviolet positive
    {1, 0, 9, false, false, FormatUse::Always},           // 23 PNG grey
    {2, 0, 9, true, false, FormatUse::Always},            // 24 PNG fast colour
    {6, 0, 9, true, false, FormatUse::HighSpeedUsb},      // 25 PNG true colour
};

constexpr auto Codes = FormatCodeSet;
constexpr auto Range = FormatCodeRange;
constexpr uint32_t kEveryCode = Range(0, 31);

// For the first image's code, the codes the second image of the same side may not have.
constexpr uint32_t kIncompatible[kMaxFormat + 1] = {
    0,                                                        // 0
    Codes({7, 8, 9, 15}),                                     // 1
    0,                                                        // 2
    0,                                                        // 3
    Range(5, 15) | Codes({17, 24, 25}),                       // 4
    Codes({4, 17, 25}) | Range(7, 15),                        // 5
    Codes({4, 17, 25}) | Range(7, 15),                        // 6
    Codes({1, 4, 5, 6, 17, 24, 25}) | Range(8, 15),           // 7
    Codes({1, 9, 17, 24, 25}) | Range(4, 7) | Range(10, 15),  // 8
    Codes({1, 17, 24, 25}) | Range(4, 8) | Range(10, 15),     // 9
    Range(4, 9) | Codes({15, 17, 24}),                        // 10
    Range(4, 9) | Codes({15, 17, 24}),                        // 11
    Range(4, 9) | Codes({15, 17, 24}),                        // 12
    Range(4, 9) | Codes({15, 17, 24}),                        // 13
    Range(4, 9) | Codes({15, 17, 24}),                        // 14
    Codes({1, 17, 24, 25}) | Range(4, 14),                    // 15
    Codes({17}),                                              // 16
    Range(4, 16) | Codes({24, 25}),                           // 17
    Codes({1, 2, 23, 24, 25}) | Range(5, 17),                 // 18
    Codes({1, 2, 23, 24, 25}) | Range(5, 17),                 // 19
    kEveryCode,                                               // 20
    kEveryCode,                                               // 21
    kEveryCode,                                               // 22
    0,                                                        // 23
    Codes({4, 17, 25}) | Range(7, 15),                        // 24
    Range(4, 9) | Codes({15, 17, 24}),                        // 25
};

constexpr DWORD kResolutions[] = {100, 120, 200, 240, 300, 600};
constexpr DWORD kColorDepths[] = {16, 64, 256};

const ImageFormatRule& RuleOf(const ImageSpec& image) {
    const ImageFormatRule* rule = FindImageFormat(FormatCode(image.Format));
    return rule ? *rule : kAny;
}

}  // namespace

const ImageFormatRule* FindImageFormat(DWORD code) { return code <= kMaxFormat ? &kFormats[code] : nullptr; }

bool IsTrueColorFormat(DWORD format) {
    const DWORD code = FormatCode(format);
    return (code >= 10 && code <= 14) || code == 25;
}

bool IsSideImageEnabled(const _DeviceParameters& record, bool front) {
    return front ? IsImageEnabled(record.ImgF1.Format) || IsImageEnabled(record.ImgF2.Format)
                 : IsImageEnabled(record.ImgR1.Format) || IsImageEnabled(record.ImgR2.Format);
}

bool CheckImageQuality(const ImageSpec& image) {
    if (!IsImageEnabled(image.Format)) return true;
    const ImageFormatRule& rule = RuleOf(image);
    if (rule.minQuality < 0) return true;
    return image.Comp >= static_cast<DWORD>(rule.minQuality) && image.Comp <= static_cast<DWORD>(rule.maxQuality);
}

bool CheckImageResolution(const ImageSpec& image) {
    return !IsImageEnabled(image.Format) || IsValidResolution(image.Resolution);
}

bool CheckImageDepth(const ImageSpec& image) { return !IsImageEnabled(image.Format) || IsValidColorDepth(image.Clr); }

bool CheckFormatVsDepth(const ImageSpec& image) {
    return !IsImageEnabled(image.Format) || !RuleOf(image).needs256Levels || image.Clr == 256;
}

bool CheckImageFormatsCompatibility(DWORD format1, DWORD format2) {
    const DWORD a = FormatCode(format1);
    const DWORD b = FormatCode(format2);
    if (a > kMaxFormat) return false;
    return b > 31 || (kIncompatible[a] & (1u << b)) == 0;
}

void ClearUnusedImageParam(ImageSpec& image) {
    const ImageFormatRule* rule = FindImageFormat(FormatCode(image.Format));
    if (rule && rule->noPaging && IsImageEnabled(image.Format)) image.Paging = 0;
}

bool IsValidImageFormat(DWORD format, uint32_t sideSensor, bool highSpeedUsb, uint32_t mode) {
    const ImageFormatRule* rule = FindImageFormat(FormatCode(format));
    if (!rule) return false;
    switch (rule->use) {
        case FormatUse::Always: break;
        case FormatUse::HighSpeedUsb:
            if (!highSpeedUsb) return false;
            break;
        case FormatUse::InfraredSensor:
            if (!IsInfraredSensor(sideSensor)) return false;
            break;
        case FormatUse::Never: return false;
    }
    if (mode == 1 && (IsFrankedImage(format) || IsDecisionImage(format))) return false;
    if (mode == 0 && IsTrueColorFormat(format)) return false;
    return true;
}

bool IsValidResolution(DWORD dpi) {
    for (DWORD r : kResolutions)
        if (r == dpi) return true;
    return false;
}

bool IsValidColorDepth(DWORD levels) {
    for (DWORD d : kColorDepths)
        if (d == levels) return true;
    return false;
}

bool IsValidMicrRejectSymbol(DWORD symbol) {
    // As a signed character: 63..127 is every value from 63 up.
    const int c = static_cast<signed char>(symbol & 0xFF);
    return (c >= 33 && c <= 47) || c >= 63;
}

bool CheckMicrFields(uint32_t logSerial, const _DeviceParameters& r, DWORD maxFont) {
    constexpr DWORD kMaxMicrSpaces = 2;
    bool ok = true;
    if (r.MicrFont > maxFont) {
        LOG_LINE(logSerial, LOG_ERROR, "-Invalid MICR font (%u)", r.MicrFont);
        ok = false;
    }
    if (r.MicrSpaces > kMaxMicrSpaces) {
        LOG_LINE(logSerial, LOG_ERROR, "-Invalid MICR spacing (%u)", r.MicrSpaces);
        ok = false;
    }
    if (!IsValidMicrRejectSymbol(r.MicrRejectSymbol)) {
        LOG_LINE(logSerial, LOG_ERROR, "-Invalid MICR reject symbol: '%c'", static_cast<char>(r.MicrRejectSymbol));
        ok = false;
    }
    return ok;
}

bool IsValidPrinterSetting(DWORD printerWord) {
    if ((printerWord & kPrinterEnableMask) == 0) return true;
    return (printerWord >> kPrinterQualityShift & 0xFF) <= 2;
}

uint32_t GetResolutionCode(DWORD dpi, DWORD kind) {
    if (kind == 1) return dpi == 100 ? 5 : dpi == 200 ? 4 : 3;
    if (kind == 0 || kind == 2) return dpi == 100 ? 1 : dpi == 200 ? 2 : dpi == 600 ? 15 : 3;
    return 3;
}

uint32_t SideAcquisitionColour(const ImageSpec& first, const ImageSpec& second, bool highResolutionGrey,
                               bool* refusedHighResolution) {
    if (refusedHighResolution) *refusedHighResolution = false;
    const DWORD a = IsImageEnabled(first.Format) ? FormatCode(first.Format) : 0;
    const DWORD b = IsImageEnabled(second.Format) ? FormatCode(second.Format) : 0;
    const auto either = [&](std::initializer_list<DWORD> codes) {
        for (DWORD c : codes)
            if (a == c || b == c) return true;
        return false;
    };
    if (either({5, 6, 24})) return 2;
    if (either({7})) return 3;
    if (either({8})) return 4;
    if (either({9})) return 5;
    if (either({10, 11, 12, 13, 14, 25})) return 6;
    if (either({18, 19})) return 7;
    if (either({15})) return 9;
    if (a == 0 && b == 0) return 0;
    const bool at600 = (a && first.Resolution == 600) || (b && second.Resolution == 600);
    if (!at600) return 1;
    if (highResolutionGrey) return 11;
    if (refusedHighResolution) *refusedHighResolution = true;
    return 1;
}

void HarmoniseAcquisitionColours(uint32_t& front, uint32_t& rear) {
    const auto wide = [](uint32_t c) { return c == 6 || c == 11; };
    for (uint32_t colour : {6u, 11u}) {
        if (front == colour && !wide(rear)) rear = colour;
        else if (rear == colour && !wide(front)) front = colour;
    }
}

bool CompareDeviceParametersWithDeviceOptions(uint32_t logSerial, const _DeviceParameters& r) {
    LOG_LINE(logSerial, LOG_CALL, "-CompareDeviceParametersWithDeviceOptions(0x%08x)",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(&r)));
    if (r.MicrEnable && r.MicrFont > 8) {
        LOG_LINE(logSerial, LOG_ERROR, "-MICR Invalid Parameter");
        return false;
    }
    const auto invalid = [](const ImageSpec& image) {
        const DWORD code = FormatCode(image.Format);
        return code > 25 || (code >= 20 && code <= 22);
    };
    if (IsSideImageEnabled(r, true) && (invalid(r.ImgF1) || invalid(r.ImgF2))) {
        LOG_LINE(logSerial, LOG_ERROR, "-FRONT IMG Invalid Format");
        return false;
    }
    if (IsSideImageEnabled(r, false) && (invalid(r.ImgR1) || invalid(r.ImgR2))) {
        LOG_LINE(logSerial, LOG_ERROR, "-REAR IMG Invalid Format");
        return false;
    }
    return true;
}
