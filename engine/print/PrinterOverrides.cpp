// Printer overrides from the registry.
#include "print/PrinterOverrides.h"

#include <cmath>
#include <cstring>

namespace print {

namespace {

constexpr DWORD kPrinterText = 154;  // then the nine that follow, up to PrinterFontName

std::optional<uint32_t> Number(const CParamsOverride& overrides, DWORD entry) {
    OverrideEntry e{};
    if (overrides.GetParamEntry(entry, &e) != CParamsOverride::kOk || e.present == 0) return std::nullopt;
    uint32_t value = 0;
    std::memcpy(&value, e.value, sizeof value);
    return value;
}

std::optional<std::string> Text(const CParamsOverride& overrides, DWORD entry) {
    OverrideEntry e{};
    if (overrides.GetParamEntry(entry, &e) != CParamsOverride::kOk || e.present == 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(e.value),
                       strnlen(reinterpret_cast<const char*>(e.value), sizeof e.value));
}

std::string WithLineBreaks(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// a x b / c rounded half away from zero, as the windowing system's MulDiv does.
int32_t MulDivRounded(int32_t a, int32_t b, int32_t c) {
    return static_cast<int32_t>(std::lround(static_cast<double>(a) * b / c));
}

}  // namespace

PrinterOverrides ReadPrinterOverrides(const CParamsOverride& o) {
    PrinterOverrides out;
    out.text = Text(o, kPrinterText);
    out.textPosition = Number(o, kPrinterText + 1);
    out.bitmapPath = Text(o, kPrinterText + 2);
    out.bitmapPosition = Number(o, kPrinterText + 3);
    if (auto v = Number(o, kPrinterText + 4)) out.fontHeightPoints = static_cast<int32_t>(*v);
    if (auto v = Number(o, kPrinterText + 5)) out.fontWeight = static_cast<int32_t>(*v);
    if (auto v = Number(o, kPrinterText + 6)) out.italic = static_cast<uint8_t>(*v);
    if (auto v = Number(o, kPrinterText + 7)) out.underline = static_cast<uint8_t>(*v);
    if (auto v = Number(o, kPrinterText + 8)) out.strikeOut = static_cast<uint8_t>(*v);
    out.fontName = Text(o, kPrinterText + 9);
    return out;
}

void ApplyPrinterOverrides(const PrinterOverrides& o, PrinterRequest& r) {
    if (o.text) r.text = WithLineBreaks(*o.text);
    if (o.textPosition) r.textPosition = *o.textPosition;
    if (o.bitmapPath && r.bitmapIsFile) r.bitmapFile = *o.bitmapPath;
    if (o.bitmapPosition) r.bitmapPosition = *o.bitmapPosition;
    if (o.fontHeightPoints) r.font.lfHeight = -MulDivRounded(*o.fontHeightPoints, 96, 72);
    if (o.fontWeight) r.font.lfWeight = *o.fontWeight;
    if (o.italic) r.font.lfItalic = *o.italic;
    if (o.underline) r.font.lfUnderline = *o.underline;
    if (o.strikeOut) r.font.lfStrikeOut = *o.strikeOut;
    if (o.fontName && o.fontName->size() <= LF_FACESIZE - 1) {
        std::memset(r.font.lfFaceName, 0, sizeof r.font.lfFaceName);
        std::memcpy(r.font.lfFaceName, o.fontName->data(), o.fontName->size());
    }
}

}  // namespace print
