// The CMC-7 glyphs of the code-line model: each digit or symbol a shape of our own drawing,
// cut into the seven bars of its code.
#pragma once

#include <vector>

#include "codeline/CodelineGlyphs.h"

namespace codeline::cmc7 {

// The font's placement figures, millimetres: the bars, their axes at the short and the long
// interval, the heights of the digits and of the symbols.
inline constexpr double kBarWidth = 0.15;
inline constexpr double kShortInterval = 0.30;
inline constexpr double kLongInterval = 0.50;
inline constexpr double kDigitHeight = 2.85;
inline constexpr double kSymbolHeight = 2.70;
// From the left edge of the first bar to the right edge of the seventh.
inline constexpr double kWidth = 4 * kShortInterval + 2 * kLongInterval + kBarWidth;

// The long intervals of `symbol`, or nothing (first 0) for a symbol CMC-7 does not have.
LongIntervals LongIntervalsOf(char symbol);

// The left edges of the seven bars of `symbol`, millimetres from the left of the first.
std::vector<double> BarLefts(char symbol);

// The top and bottom of `symbol`'s printed height, millimetres down from the top of the
// digits' height (symbols are shorter and stand in its middle).
struct Extent {
    double top;
    double bottom;
};
Extent HeightOf(char symbol);

// The outlines of `symbol` in its pitch cell (as GlyphOutline gives them, or as
// VariedGlyphOutline varies them); empty for a symbol CMC-7 does not have.
std::vector<Contour> Outline(char symbol, const GlyphVariation& variation = {});

}  // namespace codeline::cmc7
