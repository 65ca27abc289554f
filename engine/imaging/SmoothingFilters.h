// Neighbourhood filters on packed DIBs: smoothing (recursive, five-tap and edge-adaptive),
// the anticopy line filter, vertical-streak removal and the UV image post-processing. Each
// writes its result only after a complete pass, so a failure leaves the image unchanged; a
// failure sets the library error text.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// Edge-adaptive smoothing in place: 8-bit images directly, 24- and 32-bit images on their
// luminance (and with `chromaStrength` above 0 on their chrominance at half size), through
// the library's two colour caches. `windowSize` / 2 is the radius. Returns 0, or -1 with
// "Unsupported pixel format", "Only 8 bit grayscale supported", "fltSize must be >0" or
// "fltStrength must be >0".
int SmoothImageAdaptive(BYTE* dib, int windowSize, int strength, int chromaStrength);

// Smooths `width` x `height` pixels of `source` into `destination` (which may be the same
// pixels): with a strength above 0 by a recursive filter running both ways along rows and
// columns, with a strength below 0 by the five-tap filter (4, 15, 26, 15, 4). Returns 1, or 0
// with "Pixel formats differ" (channel counts), "Image sizes differ" (rows shorter than the
// width) or "fStrength must be >0" (strength 0).
int SmoothImage(const BYTE* source, int sourceChannels, int sourceRowBytes, BYTE* destination, int destinationChannels,
                int destinationRowBytes, int width, int height, float strength);

// The anticopy filter of an 8- or 24-bit DIB ("Unsupported pixel format" otherwise): every
// inner pixel loses strength x |its vertical-line response| / 256, so that fine vertical
// structure turns dark. Returns 0 or -1.
int AnticopyFilter(BYTE* dib, int strength);

// Equalises the gains of the columns, from column sums (tolerance above 254) or from
// neighbours of similar value in each row. Returns 0, or -1 when the view fails.
int RemoveVerticalStreaks(BYTE* dib, int window, int darkThreshold, int tolerance);

// Stretches the histogram between its 0.01 % tails, smooths (five-tap for a negative
// strength) and stretches again with the low cut at `darkFraction` of the pixels (at the mean
// for a negative fraction). Returns 0, or -1 when the view or the smoothing fails.
int UvPostProcess(BYTE* dib, float darkFraction, float smoothingStrength);
