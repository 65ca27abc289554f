// The image decoder the recognition libraries read their input with: BMP, JPEG, PNG and TIFF
// (G4, uncompressed, LZW, JPEG pages; the first page of a multi-page file) from a file or a
// buffer, as one byte per pixel. Every header is read first and checked against the data it
// came with, and no image of more than kMaxPixels pixels is decoded.
#pragma once

#include <cstdint>

namespace imagedecoder {

inline constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

// A decoded image. The pixel buffer belongs to the record once decoded; FreeImageBuffMemory
// releases it.
struct DecodedImage {
    uint32_t height = 0;
    uint32_t width = 0;
    // 1 for a bilevel image (0 and 255 only), 24 for a colour one (whose samples are then its
    // luminance), otherwise 8.
    uint32_t bitsPerPixel = 0;
    uint32_t resolution = 0;    // dots per inch from a BMP header; left as it was otherwise
    uint32_t stride = 0;        // bytes per row (the width: rows are packed)
    uint8_t* pixels = nullptr;  // height x stride bytes, top row first, 0 black and 255 white
};

// Dots per inch that a BMP header's pixels per metre stand for: 3937, 7874, 11811 and 23640
// for 100, 200, 300 and 600 dpi; 0 for any other value.
uint32_t DpiFromPelsPerMetre(int32_t pelsPerMetre);

// Decode a file or a buffer into `image`; 0 on success, 1 when the input cannot be read or
// decoded, its header does not fit its data or it is too large (the record is then left as
// it was).
int LoadImageFromFile(const char* path, DecodedImage* image);
int LoadImageFromBuffer(const uint8_t* buffer, uint32_t size, DecodedImage* image);
// Releases the record's pixels and clears the pointer.
void FreeImageBuffMemory(DecodedImage* image);

}  // namespace imagedecoder
