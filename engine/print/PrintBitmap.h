// A one-bit image to print: a packed DIB (from memory or a BMP file) or a drawn text surface,
// checked against its bytes before any pixel is read. A clear bit is ink, as in a bitmap whose
// palette is {black, white}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "text/MonoSurface.h"

namespace print {

class PrintBitmap {
public:
    // A packed DIB of `size` bytes: its header, palette and bits must lie within them. Any bit
    // count is read (the converters refuse what is not one bit); rows run bottom-up, or top-down
    // for a negative height.
    static std::optional<PrintBitmap> FromDib(const uint8_t* dib, size_t size);
    // A drawn surface, top row first.
    static PrintBitmap FromSurface(const text::MonoSurface& surface);

    const imaging::BitmapInfoHeader& Header() const { return header_; }
    int Width() const { return header_.width; }
    int Height() const { return height_; }
    // Row 0 is the image's top row; a point outside the image is no ink.
    bool Ink(int column, int row) const;

private:
    imaging::BitmapInfoHeader header_;
    int height_ = 0;
    bool topDown_ = false;
    size_t stride_ = 0;
    std::vector<uint8_t> bits_;
};

// A BMP file read whole: it must begin with "BM" and hold at most `maxBytes`; the packed DIB
// that follows the 14-byte file header is returned. Empty when the file can't be read or is not
// a BMP file.
std::vector<uint8_t> ReadBmpFileDib(const std::string& path, size_t maxBytes = 64u << 20);

}  // namespace print
