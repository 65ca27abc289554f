// Grey to bitonal: the adaptive threshold that follows the paper's local background, the Otsu
// threshold, and the removal of small black specks. Bitonal DIBs have the grey header with
// bit count 1, a palette {black, white}, rows of whole bytes (or whole 4-byte units) with the
// leftmost pixel in the most significant bit, 1 for white.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/Dib.h"
#include "imaging/ImageResults.h"
#include "platform/wintypes.h"

namespace imaging::bitonal {

inline constexpr size_t kPaletteSize = 8;
inline constexpr size_t kPixelOffset = kDibHeaderSize + kPaletteSize;

// Bytes of one row: whole 4-byte units when aligned, else whole bytes.
inline size_t RowBytes(uint32_t width, bool aligned) {
    return aligned ? (size_t(width) + 31) / 32 * 4 : (size_t(width) + 7) / 8;
}
// Header, palette and rows of the bitonal DIB of a width x height image.
inline size_t DibBytes(uint32_t width, uint32_t height, bool aligned) {
    return kPixelOffset + size_t(height) * RowBytes(width, aligned);
}

// Levels of the adaptive threshold.
inline constexpr int kMinLevel = 1;
inline constexpr int kMaxLevel = 9;

// Writes the bitonal DIB of the 8-bit grey DIB `grey` (256-entry palette; row stride = image
// size / height, width x height for an image size of 0) into `bitonal`, which holds
// DibBytes(); the grey DIB is not changed. Pixels at least as bright as their threshold turn
// white. Speeds below 256 run the forward filter; 256 and above the symmetric one with the
// speed modulo 32. Speeds run from 0 (slowest adaptation) to 10 (the background follows each
// sample); larger ones are taken as 10. Returns the bitonal DIB's length, or kNoImage,
// kOutOfRange (level outside 1..9), kNoMemory, kEmptyImage (zero width or height, or an image size too
// small for its rows).
int WriteAdaptiveBitonal(const BYTE* grey, BYTE* bitonal, int level, int speed, bool alignedRows);

}  // namespace imaging::bitonal

// WriteAdaptiveBitonal, and then the grey DIB's header is rewritten to describe the result
// (bit count 1, the new image size); with `copyBack` the whole bitonal DIB is also copied over
// the grey DIB. Returns 48 + the bitonal image size, or a code of WriteAdaptiveBitonal.
int BinarizeGrayDib(BYTE* dib, BYTE* bitonal, int level, int speed, BOOL alignedRows, BOOL copyBack);

// Turns white every 8-connected black speck of fewer than `maxSize` pixels that has a pixel
// off the image's outer rows and columns, in a bitonal DIB with 4-byte rows. Returns 0.
int RemoveSpotNoise(BYTE* dib, int maxSize);

// The Otsu threshold of the 8-bit DIB, lowered by `percentage` percent; pixels above it turn
// white in the bitonal DIB written to `bitonal` (DibBytes()). With `copyBack` the bitonal DIB
// is copied over the input. Returns 0 (nothing is done without both images).
int BinarizeOtsu(BYTE* dib, BYTE* bitonal, int percentage, BOOL alignedRows, BOOL copyBack);

// The forward adaptive threshold with one byte per pixel, 255 white and 0 black: over
// `width` x `height` samples whose rows lie `stride` bytes apart, into rows of `width`
// bytes; the window form over the `columns` columns from `firstColumn` only, into rows of
// `columns` bytes. Return 0, or kNoImage, kOutOfRange, kNoMemory,
// kEmptyImage (an empty or outside band).
int AdaptiveThresholdToBytes(const BYTE* pixels, int width, int height, int stride, BYTE* out, int level, int speed);
int AdaptiveThresholdWindowToBytes(const BYTE* pixels, int width, int height, int stride, int firstColumn, int columns,
                                   BYTE* out, int level, int speed);
