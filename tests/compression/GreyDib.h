// A grey packed DIB of one value for the compression steps' tests.
#pragma once

#include <vector>

#include "imaging/Dib.h"

inline std::vector<BYTE> GreyDib(int width, int height, BYTE value) {
    std::vector<BYTE> dib(imaging::kGreyDibPixelOffset + size_t(width) * height, value);
    imaging::BitmapInfoHeader header;
    header.width = width;
    header.height = height;
    header.bitCount = 8;
    header.imageSize = uint32_t(width * height);
    imaging::WriteDibHeader(dib.data(), header);
    imaging::WriteGreyPalette(dib.data() + imaging::kDibHeaderSize);
    return dib;
}
