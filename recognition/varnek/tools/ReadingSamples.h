// Character samples as a reading shows them to its network: a rendered field read by the
// font's own reader, every canvas it shows the network taken with the class of the character
// under its box (no class for a box that holds part of one, two, or none). The boxes of a
// reading are not always the ink's bounds (the E-13B "1" is read without its flag): the
// networks learn the canvases they will be shown.
#pragma once

#include <vector>

#include "CharacterSamples.h"

namespace varnek::tools {

// The samples of field `index` of the series of `seed`.
std::vector<CharacterSample> MakeReadingSamples(const SampleSettings& settings, uint32_t seed, uint64_t index,
                                                OcrBGlyphs* glyphs);

}  // namespace varnek::tools
