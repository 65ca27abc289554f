// Whether a bitmap file can be printed: the ink-jet heads take 1-bit BMP files of their own
// height. The header is checked before a path is taken.
#pragma once

#include <string>

namespace demo {

struct PrintBitmapRule {
    bool anyBmp = false;  // a virtual endorsement takes any BMP file
    int exactHeight = 0;  // the single area's required height in dots (0: not checked)
    int maxHeight = 0;    // an area's highest bitmap in dots (0: not checked)
};

// True when the file is a BMP (30 header bytes at least, beginning "BM") that the rule accepts:
// 1 bit per pixel (word at byte 28) and a height (signed word at byte 22) as required. A file
// that cannot be read, or is shorter than its header, is refused.
bool PrintableBitmap(const std::string& path, const PrintBitmapRule& rule);

}  // namespace demo
