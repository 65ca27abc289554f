// PNG images of 8-bit grey and 24-bit colour bitmaps, written into memory through libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wintypes.h"

namespace imaging {

// The pixel rows of a bitmap input, top image row first.
struct BitmapSource {
    const BYTE* topRow = nullptr;
    ptrdiff_t rowStep = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitCount = 0;  // 8 or 24
};

// Reads the rows of a packed DIB (rows exactly width x bytes per pixel long, pixels behind the
// 40-byte header for 24 bits, behind header and 256-entry palette for 8 bits) or of a BMP
// file image (rows padded to 4 bytes, pixels at the file header's offset). With a `size`
// (BMP file images from a host), headers and every row are checked to lie inside it first.
// Only uncompressed 8- and 24-bit bitmaps are accepted.
bool ReadBitmapSource(const BYTE* image, bool packedDib, size_t size, BitmapSource& source);
inline constexpr size_t kSizeUnknown = 0;

// Codes the bitmap as PNG (grey for 8 bits, RGB for 24 bits) with zlib `level` 0..9 and
// appends the file to `png`; false on any libpng failure.
bool EncodePng(const BitmapSource& source, int level, std::vector<BYTE>& png);

}  // namespace imaging

// PNG of a packed DIB (`packedDib`) or a BMP file image in memory; the level is limited to
// 0..9. On success the PNG is in a virtual-memory region that the caller releases with the
// allocator; on failure the buffer is untouched and the length, when given, 0.
bool EncodePngToMemory(const BYTE* image, bool packedDib, int level, BYTE** outBuffer, uint32_t* outLength);
