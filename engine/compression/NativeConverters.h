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

// The 600-dpi forms of three bytes per pixel (`order` nonzero: blue, green, red; 0: red, green,
// blue): every used pixel gives two outputs, itself and the mean of it and the next pixel, so that a
// row doubles. The true-colour form uses groups of 16 pixels centred on the row, the channel
// form multiples of 8 pixels from the offset.
size_t NativeToTrueColorDib600Dpi(int order, const BYTE* image, BmpImage& out, int offset, uint32_t dpi);
size_t NativeToChannelDib600Dpi(int order, const BYTE* image, BmpImage& out, int offset, int channel, uint32_t dpi);

// Line-interleaved native images (pages): three successive rows hold red and the two other
// components of one scan line, blue then green with `order` nonzero (the front), green then
// blue with 0 (the rear); `offset` is the rows skipped before the first whole triple. Each triple gives
// one output row; the 600-dpi forms add the mean of each triple and the next after it, so that
// the height doubles. The true-colour forms use multiples of 16 triples, the channel forms of
// 8 (the full-resolution ones centred on the rows left); the width stays the row's.
size_t NativeLinesToTrueColorDib(int order, const BYTE* image, BmpImage& out, int offset, uint32_t dpi);
size_t NativeLinesToTrueColorDib600Dpi(int order, const BYTE* image, BmpImage& out, int offset, uint32_t dpi);
size_t NativeLinesToChannelDib(int order, const BYTE* image, BmpImage& out, int offset, int channel, uint32_t dpi);
size_t NativeLinesToChannelDib600Dpi(int order, const BYTE* image, BmpImage& out, int offset, int channel,
                                     uint32_t dpi);

// How a side's colour lies in its native image beside its channel order: whether its three
// components lie on three successive rows (a page on a sensor of one sample per pixel) or side
// by side in each row, and whether the scanner takes colour at 600 dpi at the 300-dpi line rate.
struct NativeColourLayout {
    bool lineInterleaved = false;
    bool halfRateAt600 = false;
};

// A side's colour image as its converters take it: the side (nonzero front), the colour phase
// the crop found, the acquisition resolution and the layout.
struct NativeColourSide {
    int side = 1;
    int colourPhase = 0;
    uint32_t dpi = 300;
    NativeColourLayout layout;
};

// The converter a side's colour image goes through: the line forms for line-interleaved sides,
// else the three-bytes-per-pixel forms; at 600 dpi taken at half the line rate, the doubling
// forms, which give the 600-dpi image back. The side is the channel order of every form.
size_t NativeToTrueColour(const NativeColourSide& source, const BYTE* image, BmpImage& out);
size_t NativeToChannel(const NativeColourSide& source, const BYTE* image, BmpImage& out, int channel);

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
