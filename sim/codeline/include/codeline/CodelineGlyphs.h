// Geometry of the magnetic-ink code-line fonts E-13B and CMC-7: glyph outlines and bitmaps.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace codeline {

enum class Font { E13B, CMC7 };

// A point of a glyph's outline, in inches: x from the left edge of the character's pitch cell
// to the right, y from the top of the character downwards.
struct OutlinePoint {
    double x;
    double y;
};

// A closed outline; a glyph's ink is what its outlines enclose by the even-odd rule (an outline
// inside another is a hole).
using Contour = std::vector<OutlinePoint>;

struct FontGeometry {
    double pitch;              // distance between the same edges of neighbouring characters
    double height;             // character height
    std::string_view symbols;  // the font's symbol classes, in class order
};

// E-13B: 0.125 in pitch, 0.117 in height, symbols "0123456789:;<=" (transit, amount, on-us,
// dash). CMC-7: 0.125 in pitch, 2.85 mm height (its digits'; its symbols are 2.70 mm high),
// symbols "0123456789:;<=>" (its five specials).
const FontGeometry& Geometry(Font font);

// True when the font has a glyph for `symbol` (a space has none: it is an empty position).
bool HasGlyph(Font font, char symbol);

// The glyph's outlines inside its pitch cell; throws std::invalid_argument for a symbol the
// font does not have.
//
// E-13B glyphs are the polygons of the font's drawings on its grid of 0.013 in squares, 9
// squares high, each character's right edge 8.32 squares from the left of its cell (the code
// line is registered by the characters' right edges); every corner, outside and inside, is
// rounded with a radius of half a square (as arcs of short straight pieces). CMC-7 glyphs are
// seven vertical bars 0.15 mm wide whose axes are 0.30 mm apart at a short interval and 0.50
// mm at a long one; exactly two of the six intervals are long, and which two gives the
// character. The bars are cut to the character's shape (a bold condensed digit, a block shape
// for a symbol) that reaches every bar, so that each reads magnetically: each bar's pieces are
// the shape's stretches across its axis, each the bar's whole width, their ends slanted as the
// shape's outline crosses the bar.
std::vector<Contour> GlyphOutline(Font font, char symbol);

// How another drawing of the font departs from the model's, for training readers on shapes they
// must not learn by heart. CMC-7: the round strokes are superellipses of exponent `roundness`
// (2 an ellipse; 0 the model's, 4); the shape is bent smoothly, each point moving by up to
// `warp` of the bars' span and of the height; and each piece of a bar ends up to `shift` of the
// character's height above or below where the shape puts it (a piece keeps its bar's width,
// stays within the height and apart from the bar's other pieces). The bends and the ends are
// drawn from `seed`.
struct GlyphVariation {
    double shift = 0;
    double roundness = 0;
    uint32_t seed = 0;
    double warp = 0;
};

// The glyph as another drawing would have it; E-13B glyphs are the model's (its drawing is the
// standard's grid). Throws as GlyphOutline.
std::vector<Contour> VariedGlyphOutline(Font font, char symbol, const GlyphVariation& variation);

// The rectangle around a glyph's ink in its pitch cell (inches, as the outline points).
struct InkBounds {
    double left;
    double top;
    double right;
    double bottom;
};
InkBounds GlyphBounds(Font font, char symbol);

// The length of ink, inches, that the vertical line at `x` crosses in `outline`.
double InkAcross(const std::vector<Contour>& outline, double x);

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
// The bitmap of a glyph's outline (one of VariedGlyphOutline's), as RenderGlyph renders.
GlyphBitmap RenderOutline(Font font, const std::vector<Contour>& outline, double dpi);

}  // namespace codeline
