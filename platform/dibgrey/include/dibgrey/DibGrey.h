// Windows device-independent bitmaps (an information header, its palette, rows bottom-up or
// top-down) turned into grey images, one byte a pixel, the top row first, 0 black: what the
// recognition kits read.
#pragma once

#include <cstdint>
#include <vector>

namespace dibgrey {

struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Where the rows of a packed bitmap of `size` bytes begin: after its header and palette; 0 when
// the header cannot be read.
uint64_t PackedRowsOffset(const uint8_t* info, uint64_t size);

// The bitmap whose information header and palette are the `infoSize` bytes at `info` and whose
// rows are the `rowsSize` bytes at `rows`: 1, 4, 8 (through the palette), 24 or 32 bits a
// pixel, uncompressed, at most 2^28 pixels. False, with `image` untouched, when it is not one of
// these or its palette or rows run past the bytes given.
bool DibToGrey(const uint8_t* info, uint64_t infoSize, const uint8_t* rows, uint64_t rowsSize, GreyImage* image);

}  // namespace dibgrey
