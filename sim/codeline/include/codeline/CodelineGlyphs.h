// Geometry of the magnetic-ink code-line fonts E-13B and CMC-7: glyph outlines and bitmaps.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace codeline {

enum class Font { E13B, CMC7 };

// One inked rectangle of a glyph, in inches. x runs from the left edge of the character's
// pitch cell to the right, y from the top of the character downwards.
struct InkRect {
    double left;
    double top;
    double right;
    double bottom;
};

struct FontGeometry {
    double pitch;              // distance between the same edges of neighbouring characters
    double height;             // character height
    std::string_view symbols;  // the font's symbol classes, in class order
};

// E-13B: 0.125 in pitch, 0.117 in height, symbols "0123456789:;<=" (transit, amount, on-us,
// dash). CMC-7: 0.125 in pitch, 2.8 mm height, symbols "0123456789:;<=>" (its five specials).
const FontGeometry& Geometry(Font font);

// True when the font has a glyph for `symbol` (a space has none: it is an empty position).
bool HasGlyph(Font font, char symbol);

// The glyph's ink as rectangles inside its pitch cell; throws std::invalid_argument for a
// symbol the font does not have.
//
// E-13B glyphs are drawn on the font's grid of 0.013 in squares, in half squares, 9 squares
// high and at most 7 wide, and sit right-aligned in the cell (the code line is registered by
// the characters' right edges). CMC-7 glyphs are seven vertical bars 0.15 mm wide whose axes
// are 0.30 mm apart at a short interval and 0.50 mm at a long one; exactly two of the six
// intervals are long, and which two gives the character. Short notches, different for each
// symbol, cut into the bars; every bar keeps most of its height, so that it reads magnetically.
std::vector<InkRect> GlyphOutline(Font font, char symbol);

// The long CMC-7 intervals of `symbol`, counted 1 to 6 from the left of the printed character;
// throws std::invalid_argument for a symbol CMC-7 does not have.
struct LongIntervals {
    int first;
    int second;
};
LongIntervals Cmc7LongIntervals(char symbol);

// A glyph rendered at a resolution: the whole pitch cell (width = pitch × dpi, height =
// character height × dpi, both rounded up), row after row from the top, each byte the share
// of the pixel covered by ink (0 none, 255 all).
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;
};
GlyphBitmap RenderGlyph(Font font, char symbol, double dpi);

}  // namespace codeline
