// libtiff as the independent reader and G4 coder that the imaging tests check against, and
// bitonal images as plain pixel flags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/images/ImageFixtures.h"

namespace fixtures {

// One page as libtiff reads it.
struct TiffPage {
    uint32_t width = 0, height = 0;
    uint16_t compression = 0, photometric = 0, samples = 0, bitsPerSample = 0;
    std::string software;
    std::vector<uint8_t> rgb;  // decoded, top to bottom, red, green, blue
};
struct TiffFile {
    bool ok = false;       // every page read and decoded
    std::string messages;  // libtiff's errors
    std::vector<TiffPage> pages;
};
TiffFile ReadTiff(const uint8_t* data, size_t size);

// Bitonal pixels, top row first: 1 white, 0 black.
struct Bitmap {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> white;
    uint8_t At(uint32_t x, uint32_t y) const { return white[size_t(y) * width + x]; }
};
// A bitonal DIB (rows bottom-up, stride image size / height, pixels behind 48 bytes).
Bitmap BitmapOfDib(const uint8_t* dib);
// A bitonal DIB of the bitmap with 4-byte rows.
std::vector<uint8_t> DibOfBitmap(const Bitmap& bitmap);
// The bitmap of a decoded page (white where the sample is 255).
Bitmap BitmapOfPage(const TiffPage& page);

// Any image the engine hands a host, told by its first bytes: JPEG, PNG or BMP (grey or RGB),
// or the first page of a TIFF (a bitonal page as one channel of 0 and 255, any other page as
// RGB). Not ok for anything else.
Decoded DecodeHostImage(const uint8_t* data, size_t size);

// libtiff's own CCITT Group 4 coding of the bitmap: the bytes of its single strip.
// `codingSeconds`, when given, receives the time libtiff took to code and store the strip.
std::vector<uint8_t> EncodeG4WithLibtiff(const Bitmap& bitmap, double* codingSeconds = nullptr);

}  // namespace fixtures
