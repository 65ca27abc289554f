// The image library's working description of a DIB's pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/Dib.h"

struct ImageView {
    int32_t width = 0;     // pixels
    int32_t height = 0;    // rows
    int32_t rowBytes = 0;  // from one row to the next
    int32_t channels = 0;  // bytes per pixel: 1 grey, 3 or 4 colour (blue, green, red first)
    uint8_t* pixels = nullptr;
    int32_t reserved[2] = {0, 0};

    uint8_t* Row(int32_t y) const { return pixels + ptrdiff_t(y) * rowBytes; }
};

// Where a filter's DIB keeps its pixels: behind the header and the colour table, which holds
// the header's used-colour count of entries, or 256 for an 8-bit image that counts none.
size_t DibPixelOffset(const imaging::BitmapInfoHeader& header);

// Describes the pixels of an 8-, 24- or 32-bit DIB, rows of width x bytes per pixel. False
// with the library error text "Invalid image size" for a width or height below 1, or
// "Unsupported pixel format" for another bit count.
bool MakeImageView(BYTE* dib, ImageView& view);
