// Raw scans whose rows take turns: the mosaic scan, whose rows cycle through the colours
// green, red, green, blue, and the line-pair scan, whose rows alternate between two
// channels. Rows are `width` bytes long, one sample a pixel.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// Full colour (blue, green, red, 3 bytes a pixel) or grey (1 byte) from a mosaic scan whose
// first row has the colour phase startPhase - phaseOffset (0 green, 1 red, 2 green, 3 blue).
// Each pixel keeps the colour of its row and takes the others from the nearest rows of those
// colours. Returns the bytes written, or -1 for a missing buffer or an empty scan.
int DemosaicToRgb(const BYTE* scan, int width, int rows, BYTE* out, int startPhase, int phaseOffset);
int DemosaicToGray(const BYTE* scan, int width, int rows, BYTE* out, int startPhase, int phaseOffset);

// One channel of a line-pair scan (the first row of each pair for an odd `startFlag`, else the
// second) at full height, the rows between pairs interpolated; at 100 dpi one row per pair
// from every second column. Returns width x rows, -1 for a missing buffer, -4 for fewer than
// one pair.
int SplitLinePairs(const BYTE* scan, int width, int rows, BYTE* out, int startFlag, int dpi);
