// The rules of the device-parameter record's fields, as data: what each image format code asks
// of the scanner and accepts, the pairs of formats that cannot share a side, and the checks of
// the single fields.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "common/DeviceParameters.h"

// Bits of ImageSpec::Format above the format code.
inline constexpr DWORD kImageFranked = 0x10000;
inline constexpr DWORD kImageDecision = 0x20000;
inline constexpr DWORD kImagePrinted = 0x40000;
// On a side's first image: its grey scan goes through the family's fixed tone table.
inline constexpr DWORD kImageToneTable = 0x1000000;

// Bits of the printer word not named in DeviceParameters.h.
inline constexpr DWORD kPrinterEnableMask = 0xFF;
inline constexpr DWORD kPrinterQualityShift = 8;
inline constexpr DWORD kPrinterVirtualEndorsement = 0x1000000;

// SnippetSpec::Enable: on, and on for the pocket decision.
inline constexpr DWORD kSnippetOn = 1;
inline constexpr DWORD kSnippetForDecision = 0x101;

// Format codes 0 to 31 as a bit set: the codes listed, and the codes from first to last.
constexpr uint32_t FormatCodeSet(std::initializer_list<DWORD> codes) {
    uint32_t set = 0;
    for (DWORD c : codes) set |= 1u << c;
    return set;
}
constexpr uint32_t FormatCodeRange(DWORD first, DWORD last) {
    uint32_t set = 0;
    for (DWORD c = first; c <= last; ++c) set |= 1u << c;
    return set;
}

// Where a format may be used.
enum class FormatUse : uint8_t { Always, HighSpeedUsb, InfraredSensor, Never };

struct ImageFormatRule {
    uint8_t acquisitionColour;  // the colour code it asks of the scanner
    int16_t minQuality;         // Comp range; -1, -1: any value
    int16_t maxQuality;
    bool needs256Levels;
    bool noPaging;
    FormatUse use;
};

// The rule of format code `code`; null for a code above 25.
const ImageFormatRule* FindImageFormat(DWORD code);

inline DWORD FormatCode(DWORD format) { return format & kImageFormatCodeMask; }
inline bool IsImageEnabled(DWORD format) { return FormatCode(format) != 0; }
inline bool IsFrankedImage(DWORD format) { return (format & kImageFranked) != 0; }
inline bool IsDecisionImage(DWORD format) { return IsImageEnabled(format) && (format & kImageDecision) != 0; }
inline bool IsPrintedImage(DWORD format) { return (format & kImagePrinted) != 0; }
inline bool AsksToneTable(DWORD format) { return (format & kImageToneTable) != 0; }
bool IsTrueColorFormat(DWORD format);
// How a format code's image is coded: JPEG (2, 6, 11, 16, 17, 19), G4 (1, 7, 8, 9, 12 to 15, 18).
inline bool IsJpegFormat(DWORD code) {
    return code == 2 || code == 6 || code == 11 || code == 16 || code == 17 || code == 19;
}
inline bool IsG4Format(DWORD code) {
    return code == 1 || code == 7 || code == 8 || code == 9 || (code >= 12 && code <= 15) || code == 18;
}
// Either image of that side enabled.
bool IsSideImageEnabled(const _DeviceParameters& record, bool front);
// An infrared sensor: sensor-type code (bits 0..4) 15.
inline bool IsInfraredSensor(uint32_t sensorType) { return (sensorType & 0x1F) == 15; }

// Field checks of one image; a disabled image passes each of them.
bool CheckImageQuality(const ImageSpec& image);
bool CheckImageResolution(const ImageSpec& image);
bool CheckImageDepth(const ImageSpec& image);
bool CheckFormatVsDepth(const ImageSpec& image);
// False for a pair of codes that cannot be the two images of one side.
bool CheckImageFormatsCompatibility(DWORD format1, DWORD format2);
// No paging for the BMP formats.
void ClearUnusedImageParam(ImageSpec& image);

// Where the format word may be used: mode 0 for cheque parameters and whole records (no true
// colour), mode 1 for cards (no franked image, no decision image), any other mode for pages.
bool IsValidImageFormat(DWORD format, uint32_t sideSensor, bool highSpeedUsb, uint32_t mode);
bool IsValidResolution(DWORD dpi);
bool IsValidColorDepth(DWORD levels);
// The low byte of the word as a signed character: 33..47 or 63..127.
bool IsValidMicrRejectSymbol(DWORD symbol);
// The magnetic fields of a record that reads the magnetic line: a font up to `maxFont`, a
// spacing up to 2 and a valid reject symbol; each field out of range is logged under the serial.
bool CheckMicrFields(uint32_t logSerial, const _DeviceParameters& r, DWORD maxFont);
// The record against what the scanner can do: with the magnetic reading on a font up to 8 ("-MICR
// Invalid Parameter"), and on each side with an image a format code up to 25 other than 20 to 22
// ("-FRONT IMG Invalid Format", "-REAR IMG Invalid Format"); each refusal logged under the serial.
bool CompareDeviceParametersWithDeviceOptions(uint32_t logSerial, const _DeviceParameters& r);
inline bool IsValidFeedingMode(DWORD mode) { return mode < 2; }
inline bool IsValidImagePaging(DWORD paging) { return paging < 3; }
// A printer word whose printer is enabled takes print quality 0, 1 or 2 only.
bool IsValidPrinterSetting(DWORD printerWord);

// The scanner's resolution code: kind 1 (card pass) 100 -> 5, 200 -> 4; kinds 0 and 2
// 100 -> 1, 200 -> 2, 600 -> 15; everything else 3.
uint32_t GetResolutionCode(DWORD dpi, DWORD kind);

// The acquisition colour a side's two images ask of the scanner. A grey side asking 600 dpi is
// raised to 11 when `highResolutionGrey` allows it; `refusedHighResolution` then tells that it
// was asked for and refused.
uint32_t SideAcquisitionColour(const ImageSpec& first, const ImageSpec& second, bool highResolutionGrey,
                               bool* refusedHighResolution);
// Both sides true colour (6) or both grey at 600 dpi (11) when either side is.
void HarmoniseAcquisitionColours(uint32_t& front, uint32_t& rear);
