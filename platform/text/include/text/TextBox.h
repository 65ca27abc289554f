// Text set into a box: lines split at line breaks and, with word breaking, before a word that
// would pass the box's right edge; each line aligned left, centred or right, one font height
// below the other from the box's top; what passes the box is cut off.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/MonoSurface.h"
#include "text/TextFont.h"

namespace text {

enum class Alignment { Left, Centre, Right };

struct BoxFormat {
    Alignment alignment = Alignment::Left;
    bool wordBreak = false;
};

// The lines `text` is set in within `width` pixels. "\r\n" counts as one break.
std::vector<std::string> BreakLines(TextFont& font, std::string_view text, int width, bool wordBreak);

// Draws `text` into the whole of `box`.
void DrawTextInBox(TextFont& font, MonoSurface& box, std::string_view text, BoxFormat format);

}  // namespace text
