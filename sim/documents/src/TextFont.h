// The simulator's own small font for the printing and handwriting on documents: capitals,
// digits and a few signs drawn on a grid of 5 x 7 squares.
#pragma once

#include <functional>
#include <string_view>

namespace documents {

// One inked square of a glyph, in the units of the caller's drawing (y upwards).
struct TextSquare {
    double left, bottom, right, top;
};

// Width of `text` whose capitals are `capitalHeight` high: six squares per character.
double TextWidth(std::string_view text, double capitalHeight);

// Calls `ink` for every inked square of `text` set from (left, bottom) with capitals
// `capitalHeight` high. Lower-case letters are drawn as capitals; a character the font lacks
// is left as a space.
void ForEachTextSquare(std::string_view text, double left, double bottom, double capitalHeight,
                       const std::function<void(const TextSquare&)>& ink);

}  // namespace documents
