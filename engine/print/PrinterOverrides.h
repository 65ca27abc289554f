// The registry overrides of what the host hands over for a whole-document print: text, text
// position, bitmap file and position, and the font's height (points), weight, italic,
// underline, strike-out and face. An override counts only when its value was present.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/ParamsOverride.h"
#include "platform/font.h"

namespace print {

struct PrinterOverrides {
    std::optional<std::string> text;  // "\n" written as the two characters backslash and n
    std::optional<uint32_t> textPosition;
    std::optional<std::string> bitmapPath;
    std::optional<uint32_t> bitmapPosition;
    std::optional<int32_t> fontHeightPoints;
    std::optional<int32_t> fontWeight;
    std::optional<uint8_t> italic, underline, strikeOut;
    std::optional<std::string> fontName;
};

// Entries PrinterText to PrinterFontName of the overrides as last read.
PrinterOverrides ReadPrinterOverrides(const CParamsOverride& overrides);

// What one whole-document print is made of.
struct PrinterRequest {
    LOGFONTA font{};
    std::string text;
    uint32_t textPosition = 0;
    bool bitmapIsFile = true;
    std::string bitmapFile;
    uint32_t bitmapPosition = 0;  // bits 0..15 millimetres, bits 16..31 the row offset
};

// The text override's backslash-n pairs become line breaks; the bitmap path applies to a
// bitmap file only; the font height becomes -(points x 96 / 72, rounded); a face name of more
// than 31 characters is not taken.
void ApplyPrinterOverrides(const PrinterOverrides& overrides, PrinterRequest& request);

}  // namespace print
