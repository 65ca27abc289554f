// The characters that the output classes of each font's networks stand for: class i is the
// i-th character of the text, by font and by the network's input size.
#pragma once

#include <string_view>

namespace varnek {

// Font codes of the sessions.
enum FontCode : int { kFontE13B = 1, kFontCMC7 = 2, kFontOcrBAlpha = 3, kFontOcrBNumeric = 4 };

// Empty for a font code without networks or an input size other than 32 and 44.
std::string_view ClassLabels(int fontCode, int inputSize);

}  // namespace varnek
