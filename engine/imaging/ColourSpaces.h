// Pixel-by-pixel conversions between RGB and the YCbCr and HSI colour spaces, optionally
// through a cache that converts each distinct 24-bit colour once. Drivers return 1, or 0 with
// the library error text set ("Unsupported pixel format", "Image sizes differ", "Invalid image
// size") and the images untouched.
#pragma once

#include <cstdint>

#include "imaging/ImageView.h"

// Reads three input bytes, writes three output bytes.
using PixelRoutine = void (*)(const uint8_t* in, uint8_t* out);

void RgbToYCbCrPixel(const uint8_t* bgr, uint8_t* yCbCr);
void YCbCrToRgbPixel(const uint8_t* yCbCr, uint8_t* bgr);
void RgbToHsiPixel(const uint8_t* bgr, uint8_t* hsi);
void HsiToRgbPixel(const uint8_t* hsi, uint8_t* bgr);
void NegativePixel(const uint8_t* in, uint8_t* out);

// One entry per 24-bit colour (first byte lowest): the three converted bytes in its low bytes
// and 1 in its top byte once filled. A cache serves one routine only.
using ColourCacheEntry = uint32_t;
// The zeroed 64 MiB cache, or null without memory.
ColourCacheEntry* CreateColourCache();
void FreeColourCache(ColourCacheEntry* cache);

int ConvertImageColours(const ImageView& source, const ImageView& destination, PixelRoutine routine,
                        ColourCacheEntry* cache);
// Splits a 3- or 4-byte image into three planes of width x height bytes (output bytes 0, 1, 2).
int ConvertImageToPlanes(const ImageView& source, uint8_t* plane0, uint8_t* plane1, uint8_t* plane2,
                         PixelRoutine routine, ColourCacheEntry* cache);
// Joins three planes into a 3- or 4-byte image; a fourth byte stays as it was.
int ConvertPlanesToImage(const uint8_t* plane0, const uint8_t* plane1, const uint8_t* plane2,
                         const ImageView& destination, PixelRoutine routine, ColourCacheEntry* cache);

// Image to image with one routine, as ConvertImageColours over views of the two pixel areas.
template <PixelRoutine Routine>
int ConvertImage(const uint8_t* source, int sourceBytesPerPixel, int sourceStride, uint8_t* destination,
                 int destinationBytesPerPixel, int destinationStride, int width, int height, ColourCacheEntry* cache) {
    const ImageView from{width, height, sourceStride, sourceBytesPerPixel, const_cast<uint8_t*>(source), {0, 0}};
    const ImageView to{width, height, destinationStride, destinationBytesPerPixel, destination, {0, 0}};
    return ConvertImageColours(from, to, Routine, cache);
}
inline constexpr auto& RgbToHsiImage = ConvertImage<RgbToHsiPixel>;
inline constexpr auto& RgbToYCbCrImage = ConvertImage<RgbToYCbCrPixel>;
inline constexpr auto& HsiToRgbImage = ConvertImage<HsiToRgbPixel>;
inline constexpr auto& YCbCrToRgbImage = ConvertImage<YCbCrToRgbPixel>;
