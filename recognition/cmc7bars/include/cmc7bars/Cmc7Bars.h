// CMC-7 read from its bars. Every CMC-7 character is seven vertical bars with six intervals
// between their axes, four short (0.30 mm) and two long (0.50 mm); which two are long is the
// character, whatever shape the bars are cut to. A reader that knows the shapes only is held to
// the drawing it learnt; the intervals hold for any print of the font.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cmc7bars {

// The font's interval figures, millimetres: the bars' axes at a short and at a long interval,
// the bars' printed width.
inline constexpr double kShortInterval = 0.30;
inline constexpr double kLongInterval = 0.50;
inline constexpr double kBarWidth = 0.15;
// From the first bar's axis to the seventh's.
inline constexpr double kAxisSpan = 4 * kShortInterval + 2 * kLongInterval;

// A character and its two long intervals, counted 1 to 6 from the left of the printed
// character (the magnetic head, meeting the bars from the right, counts them the other way).
struct Code {
    char character;
    int first;
    int second;
};
inline constexpr Code kCodes[] = {
    {'0', 3, 4}, {'1', 1, 5}, {'2', 2, 3}, {'3', 1, 3}, {'4', 1, 4}, {'5', 4, 5}, {'6', 3, 5}, {'7', 1, 2},
    {'8', 2, 5}, {'9', 2, 4}, {':', 1, 6}, {';', 2, 6}, {'<', 3, 6}, {'=', 4, 6}, {'>', 5, 6},
};

// What the bars of one character say: the character of the code that fits them best (0 when
// nothing could be fitted), how well it fits (the correlation of the columns' ink with the bars
// the code places, up to 1), by how much it fits better than any other code, and where the
// bars it was fitted to begin on the left and end on the right (columns of what was read).
struct BarReading {
    char character = 0;
    double fit = 0;
    double margin = 0;
    double left = 0;
    double right = 0;
};

// A reading this good gives the character whatever a reader of shapes says; a weaker one
// confirms a shape reader's character when its best code agrees, and else leaves a reject.
inline constexpr double kSureFit = 0.85;
inline constexpr double kSureMargin = 0.08;
inline bool IsSure(const BarReading& reading) {
    return reading.character != 0 && reading.fit >= kSureFit && reading.margin >= kSureMargin;
}

// Reads the bars of the character whose middle lies between columns `middleFrom` and `middleTo`
// of `ink`, the darkness of each column (left to right, paper lowest, any scale) at
// `pixelsPerMm` columns a millimetre. The bars' span runs from a stretch of ink's left edge to a
// later one's right edge, within the size a scanner may give it (10 % either way) and the bar
// widths ink spread and light print make; the neighbours' bars may stand in `ink` beyond it.
BarReading ReadBars(const std::vector<double>& ink, double pixelsPerMm, double middleFrom, double middleTo);

// An 8-bit grey image (0 black), `stride` bytes from one row to the next.
struct GreyImage {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0;
};

// Reads the bars of the character whose middle lies in the box from column `left` to `right` and
// row `top` to `bottom` (inclusive) of `grey`, over the box's rows and `beyondMm` either side of
// it (a box may have left an outer bar out; the neighbours' bars a little further give the
// darkness a light character's bars are measured against). A column's darkness is the mean of its darkest sixth,
// so that a bar's short piece counts as much as a long one, each pixel taken as the median of
// itself and the pixels above and below it, so that an isolated speck, black in an interval or
// white in a bar, counts not at all. Nothing is read
// (character 0) from a box outside the image or an image without pixels.
// How far beyond its box a character's bars are looked for by default, millimetres: a box may
// have left out the bars before a long interval (the first three of a 0, spread into one block
// of ink at 200 dpi, and the long interval after them), and a bar's edge blurred by a pixel or
// two.
inline constexpr double kBeyondBox = 1.5;
BarReading ReadBarsInBox(const GreyImage& grey, int left, int top, int right, int bottom, double pixelsPerMm,
                         double beyondMm = kBeyondBox);

// The darkness (255 less the grey level) of the darkest and of the lightest column of the box,
// a column's darkness here the least dark of its darkest sixth, so that a bar's short piece
// counts in full and an isolated speck not at all: whether a place holds ink or paper. Both 0
// for a box outside the image or an image without pixels.
struct ColumnInk {
    double darkest = 0;
    double lightest = 0;
};
ColumnInk ColumnInkIn(const GreyImage& grey, int left, int top, int right, int bottom);

}  // namespace cmc7bars
