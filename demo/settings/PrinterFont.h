// The printer fonts of the printing pages: the text that names a font, the sizes and effects
// the font dialog offers, and the logical font a choice in that dialog gives.
#pragma once

#include <cstdint>
#include <string>

#include "platform/font.h"

namespace demo {

// What the font dialog lets the user choose.
struct PrinterFontLimits {
    int minimumPoints = 8;
    int maximumPoints = 72;    // the sizes it lists
    bool sizeLimited = false;  // no size outside the list is taken
    bool effects = true;       // colour, underline and strike-out
};

// One choice in the font dialog; the colour as the hosts keep it (0x00BBGGRR).
struct FontChoice {
    std::string face;
    int points = 0;
    bool bold = false, italic = false, underline = false, strikeOut = false;
    int32_t colour = 0;
};

// "face, points" (minus the height in points of `dpi`, the screen's vertical pixels per inch,
// rounded), or "API default" without a height or a face name (the engine's own font).
std::string PrinterFontText(const LOGFONTA& font, int dpi);

// The logical font of a choice: the height is minus the points in pixels of `dpi`; the face
// name is cut to its field.
LOGFONTA MakePrinterFont(const FontChoice& choice, int dpi);

// A logical font and colour as the font dialog starts with them.
FontChoice ChoiceOfFont(const LOGFONTA& font, int32_t colour, int dpi);

}  // namespace demo
