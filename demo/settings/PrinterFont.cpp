// The printer fonts.
#include "settings/PrinterFont.h"

#include <cstdio>

#include "settings/DocKindSettings.h"

namespace demo {

namespace {

// a * b / c rounded half away from zero; 0 for c 0.
long long MulDiv(long long a, long long b, long long c) {
    if (c == 0) return 0;
    const long long product = a * b;
    // The sign is worked out apart, because integer division cuts towards zero and the half below
    // may only be added to a positive number.
    const bool negative = (product < 0) != (c < 0);
    const long long half = (c < 0 ? -c : c) / 2;
    // Adding half the divisor before dividing rounds to the nearest: 10 * 96 / 72 becomes (960 +
    // 36) / 72 = 13.
    const long long magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -c : c);
    return negative ? -magnitude : magnitude;
}

}  // namespace

std::string PrinterFontText(const LOGFONTA& font, int dpi) {
    const std::string face = TextOf(font.lfFaceName);
    if (font.lfHeight == 0 || face.empty() || dpi <= 0) return "API default";
    return face + ", " + std::to_string(MulDiv(-static_cast<long long>(font.lfHeight), 72, dpi));
}

LOGFONTA MakePrinterFont(const FontChoice& choice, int dpi) {
    LOGFONTA font{};
    // A negative lfHeight asks for the character height, a positive one for the cell height. 10
    // points at 96 dpi give -13, which ChoiceOfFont turns back into 10.
    font.lfHeight = static_cast<LONG>(-MulDiv(choice.points, dpi, 72));
    font.lfWeight = choice.bold ? 700 : 400;
    font.lfItalic = choice.italic ? 1 : 0;
    font.lfUnderline = choice.underline ? 1 : 0;
    font.lfStrikeOut = choice.strikeOut ? 1 : 0;
    // snprintf ends the name with a null even when it cuts it.
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", choice.face.c_str());
    return font;
}

FontChoice ChoiceOfFont(const LOGFONTA& font, int32_t colour, int dpi) {
    FontChoice choice;
    choice.face = TextOf(font.lfFaceName);
    choice.points = dpi > 0 ? static_cast<int>(MulDiv(-static_cast<long long>(font.lfHeight), 72, dpi)) : 0;
    // A font given by its cell height has a positive lfHeight and comes out negative here; the
    // size shown is its magnitude.
    if (choice.points < 0) choice.points = -choice.points;
    // Weights from 600 up count as bold, so a 600 font that goes through MakePrinterFont comes
    // back as 700.
    choice.bold = font.lfWeight >= 600;
    choice.italic = font.lfItalic != 0;
    choice.underline = font.lfUnderline != 0;
    choice.strikeOut = font.lfStrikeOut != 0;
    choice.colour = colour;
    return choice;
}

}  // namespace demo
