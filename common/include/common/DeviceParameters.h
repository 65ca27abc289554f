// The device-parameter record: how a host asks a device to process its documents. A binary
// format that crosses the API library, the engines and the host adapter unchanged.
#pragma once

#include "platform/wintypes.h"

// One of the four images (front 1 and 2, rear 1 and 2).
struct ImageSpec {
    DWORD Format;  // bits 0..15 the format code (0 = not wanted); bit 16 franked, 17 decision, 18 printed
    DWORD Paging;
    DWORD Resolution;  // dpi
    DWORD Clr;         // grey levels
    DWORD Comp;        // quality, meaning per format
};
static_assert(sizeof(ImageSpec) == 20);

// One zone cut out of an image.
struct SnippetSpec {
    DWORD Enable;  // bits 0..7 enabled, bits 8..15 used for the pocket decision
    DWORD Front;   // non-zero: from the front image
    DWORD XPos;
    DWORD YPos;
    DWORD Width;
    DWORD Height;
    DWORD Orientation;
    DWORD Color;
    DWORD Compression;
    DWORD mm;  // bits 0..15 non-zero: millimetres, else thousandths of an inch
};
static_assert(sizeof(SnippetSpec) == 40);

struct _DeviceParameters {
    DWORD MicrEnable;
    DWORD MicrFont;
    DWORD MicrSaveSamples;
    DWORD MicrSpaces;
    DWORD MicrRejectSymbol;
    DWORD Reserved1;
    DWORD Reserved2;
    ImageSpec ImgF1;
    ImageSpec ImgF2;
    ImageSpec ImgR1;
    ImageSpec ImgR2;
    SnippetSpec Snippets[10];
    DWORD PrtEnable;  // printer word, bits below
    DWORD OneDoc;
    DWORD FeedingMode;
};
static_assert(sizeof(_DeviceParameters) == 520);

// Bits 0..15 of ImageSpec::Format.
inline constexpr DWORD kImageFormatCodeMask = 0xFFFF;

// Bits of the printer word.
inline constexpr DWORD kPrinterTrailingEdge = 0x2;
inline constexpr DWORD kPrinterMultiArea = 0x10;
inline constexpr DWORD kPrinterPirella = 0x10000;

// One numbered setting of the scanner's firmware, as the scanner describes it.
struct _AParameter {
    char description[35];  // terminated text
    char unit[5];          // terminated text
    WORD actual;
    WORD defaultValue;
    WORD minimum;
    WORD maximum;
};
static_assert(sizeof(_AParameter) == 48);
