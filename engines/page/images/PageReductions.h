// The page scanner's resolution reductions: the code of a pair of source and target
// resolutions, over the pairs of its 240- and 120-dpi outputs too, and its true-colour
// reductions, whose halving is sized as its other ratios.
#pragma once

#include <cstdint>

#include "compression/Reductions.h"
#include "imaging/WorkMemory.h"
#include "platform/wintypes.h"

namespace page {

// The page scanner's pairs and colour halving, which its family row hands the compression thread.
const compression::ReductionRules& Reductions();

// 0 unless `enable` is nonzero and the colour mode is 1 or 7; then by source / target dpi:
// 300/200 → 1, 300/100 → 2, 200/100 → 3, 300/240 → 4, 300/120 → 5, 240/200 → 6, 240/120 → 7,
// 240/100 → 8, 200/120 → 9, 120/100 → 10, 600/300 → 11, 600/200 → 12, 600/100 → 13, any
// other pair 0.
uint32_t GetDpiReductionMode(uint32_t enable, int colourMode, uint32_t targetDpi, uint32_t sourceDpi);

// 8-bit images take the image library's reductions as they are (compression::ReduceImgDpi).
// The 24-bit reduction of modes 0, 1, 2, 3, 11, 12 and 13; another mode 0.
int ReduceTrueColorImgDpi(uint32_t mode, const BYTE* dib, imaging::WorkMemory& out, uint32_t logSerial);

}  // namespace page
