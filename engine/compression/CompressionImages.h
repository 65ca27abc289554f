// The images the compression thread's steps hand each other: BMP file images and packed DIBs
// in image memory, with the pixel-per-metre values of the scanner's resolutions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/Dib.h"

namespace compression {

// A converter's result: a BMP file image (14-byte file header, then a packed DIB).
struct BmpImage {
    imaging::ImageMemory file;
    size_t size = 0;  // bytes of the whole file image

    explicit operator bool() const { return bool(file); }
    // The packed DIB behind the file header, as the reductions and encoders take it.
    BYTE* Dib() const { return file ? file.get() + imaging::kBmpFileHeaderSize : nullptr; }
};

// Pixels per metre written for a resolution: dpi x 3937 / 100.
inline int32_t PelsPerMetreOf(uint32_t dpi) { return static_cast<int32_t>(dpi * 3937u / 100u); }

// Side argument of the steps: nonzero for the front, 0 for the rear.
inline bool IsFront(int side) { return side != 0; }

// The rows of an 8-bit or 24-bit packed DIB: header, palette, `stride`-byte rows.
struct DibLayout {
    imaging::BitmapInfoHeader header;
    size_t paletteBytes = 0;
    size_t stride = 0;  // bytes per stored row
    BYTE* pixels = nullptr;
};

// The layout of a DIB whose header describes a positive size, 8 or 24 bits, and an image
// size that holds `height` rows of at least the width's bytes (the row stride is image size /
// height, as the scanner's images are stored); false for anything else.
bool ReadDibLayout(const BYTE* dib, DibLayout& layout);

}  // namespace compression
