// The first page of a TIFF file in memory, through libtiff.
#pragma once

#include <cstdint>
#include <vector>

namespace imagedecoder {

struct Samples {
    uint32_t width = 0, height = 0;
    uint32_t bitsPerPixel = 8;    // 1 bilevel, 8 grey, 24 colour (as luminance)
    std::vector<uint8_t> pixels;  // width x height, top row first
};

// 0, or 1 for a file libtiff cannot read, a page of no or too many pixels, or one whose
// strips or tiles do not decode.
int DecodeTiff(const uint8_t* buffer, uint32_t size, Samples* out);

}  // namespace imagedecoder
