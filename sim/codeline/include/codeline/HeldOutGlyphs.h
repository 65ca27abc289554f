// A second drawing of the code-line glyphs, made apart from the model's outlines, for measuring
// the readers on shapes that do not share their training's geometry.
//
// E-13B: each character put together from its strokes (rectangles on the 0.013 in grid read off
// the font's figures, the 7's slanted stroke as one straight band) on a raster of sixteen points
// a square, its corners rounded by an opening and then a closing with a disc of 0.47 square, and
// averaged down to the resolution asked. CMC-7: each character's shape drawn apart from the
// model's, as centre lines (straight pieces and arcs of ellipses) stroked by an elliptical pen
// and blocks for the symbols, kept where it falls on the seven bars of the character's code, on
// the same raster, every end rounded by an opening and a closing with a disc of 0.03 mm. Both
// in the cell and at the registration of RenderGlyph.
#pragma once

#include "codeline/CodelineGlyphs.h"

namespace codeline {

// Throws std::invalid_argument for a symbol the font does not have or a resolution that is
// not positive.
GlyphBitmap RenderHeldOutGlyph(Font font, char symbol, double dpi);

// The length of ink, inches, that the vertical line `x` inches into the pitch cell crosses in
// the held-out drawing of `symbol` (what the magnetic head reads of it).
double HeldOutInkAcross(Font font, char symbol, double x);

}  // namespace codeline
