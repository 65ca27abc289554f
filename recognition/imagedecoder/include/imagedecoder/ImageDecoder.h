// The image decoder the recognition libraries read their input with: BMP, JPEG and TIFF from a
// file or a buffer, as one byte per pixel of grey, over OpenCV's codecs.
#pragma once

#include <cstdint>

namespace imagedecoder {

// A decoded image. The pixel buffer belongs to the record once decoded; FreeImageBuffMemory
// releases it.
struct DecodedImage {
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t bitsPerPixel = 0;  // 1 for a bilevel BMP, otherwise 8
    uint32_t resolution = 0;    // dots per inch from a BMP header; left as it was otherwise
    uint32_t stride = 0;        // bytes per row (the width: rows are packed)
    uint8_t* pixels = nullptr;  // height x stride bytes, top row first, 0 black and 255 white
};

// Dots per inch that a BMP header's pixels per metre stand for: 3937, 7874, 11811 and 23640
// for 100, 200, 300 and 600 dpi; 0 for any other value.
uint32_t DpiFromPelsPerMetre(int32_t pelsPerMetre);

// Decode a file or a buffer into `image`; 0 on success, 1 when the input cannot be read or
// decoded (the record is then left as it was).
int LoadImageFromFile(const char* path, DecodedImage* image);
int LoadImageFromBuffer(const uint8_t* buffer, uint32_t size, DecodedImage* image);
// Releases the record's pixels and clears the pointer.
void FreeImageBuffMemory(DecodedImage* image);

}  // namespace imagedecoder
