// BMP, JPEG and PNG images in memory decoded to one grey byte per pixel (colour as its
// luminance): BMP by its header, JPEG through libjpeg, PNG through libpng. The caller has checked
// the header's size against kMaxPixels and, for a BMP, its rows against the buffer.
#pragma once

#include <cstdint>

#include "TiffDecoder.h"

namespace imagedecoder {

// 0, or 1 for data that does not decode whole (a stream cut short among them); `out` keeps
// width, height and pixels only on success.
int DecodeBmp(const uint8_t* buffer, uint32_t size, Samples* out);
int DecodeJpeg(const uint8_t* buffer, uint32_t size, Samples* out);
int DecodePng(const uint8_t* buffer, uint32_t size, Samples* out);

}  // namespace imagedecoder
