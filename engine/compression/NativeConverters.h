// Converters of a side's native image (an 8-bit DIB whose bytes are colour samples in the
// colour acquisition modes) into grey or true-colour BMP file images. Every converter takes
// the side (nonzero front), the native DIB, the result, the start offset (the colour phase
// found by the crop: the byte of each row where the first whole sample group begins) and
// where listed a resolution or a channel; it returns the result's byte size, or 0 without an
// input, for a row too short to give a pixel, or when memory runs out (the result then stays
// empty). Widths are cut to multiples of 8 pixels, so rows never need padding.
#pragma once

#include <cstdint>

#include "compression/CompressionImages.h"

namespace compression {

// Channels of the channel converters; any other value gives the luminance.
inline constexpr int kChannelRed = 1;
inline constexpr int kChannelGreen = 2;
inline constexpr int kChannelBlue = 3;
inline constexpr int kChannelLuminance = 0;

// Three bytes per pixel (front blue, green, red; rear red, green, blue) into 24-bit blue,
// green, red: full resolution, the used bytes (multiples of 48) centred on the row.
size_t NativeToTrueColorDib(int side, const BYTE* image, BmpImage& out, int offset, uint32_t dpi);
// The same at half resolution (2 x 2 means, 100 dpi); four rows dropped at each end when the
// height is not a multiple of 16.
size_t NativeToTrueColorDibHalf(int side, const BYTE* image, BmpImage& out, int offset);
// 100 dpi: the half form; 200 dpi: the full form; 0 for any other resolution.
size_t NativeToTrueColorDibAtDpi(int side, const BYTE* image, BmpImage& out, int offset, uint32_t dpi);

// One channel (or the luminance) of three bytes per pixel as an 8-bit image, from the offset.
size_t NativeToChannelDib(int side, const BYTE* image, BmpImage& out, int offset, int channel, uint32_t dpi);
size_t NativeToChannelDibHalf(int side, const BYTE* image, BmpImage& out, int offset, int channel);
size_t NativeToChannelDibAtDpi(int side, const BYTE* image, BmpImage& out, int offset, int channel, uint32_t dpi);

// The mean of each group's three bytes, from the row's first byte.
size_t NativeToGrayMeanDib(int side, const BYTE* image, BmpImage& out, uint32_t dpi);

// Fast colour read three samples at a time (front infrared, white, white; rear white, white,
// infrared): the white samples as a grey image at 300, 200 (two of every three rows and
// columns) or 100 dpi (one of three), and the infrared sample at 100 dpi (Pick) or its
// two-thirds smoothed form at 200 dpi.
size_t FastColorToGray300(int side, const BYTE* image, BmpImage& out, int offset);
size_t FastColorToGray200(int side, const BYTE* image, BmpImage& out, int offset);
size_t FastColorToGray100(int side, const BYTE* image, BmpImage& out, int offset);
size_t FastColorToGray100Pick(int side, const BYTE* image, BmpImage& out, int offset);
size_t FastColorToGray200Smooth(int side, const BYTE* image, BmpImage& out, int offset);

}  // namespace compression
