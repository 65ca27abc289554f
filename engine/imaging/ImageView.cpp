// Views of DIB pixels for the filters.
#include "imaging/ImageView.h"

#include "imaging/ImageError.h"

size_t DibPixelOffset(const imaging::BitmapInfoHeader& header) {
    // A stored count wins at any depth; without one, 8 bits give 256 entries (1024 bytes), 24 bits
    // none.
    const size_t entries = header.colorsUsed ? header.colorsUsed : header.bitCount == 8 ? 256 : 0;
    return imaging::kDibHeaderSize + 4 * entries;
}

bool MakeImageView(BYTE* dib, ImageView& view) {
    const imaging::BitmapInfoHeader header = dib ? imaging::ReadDibHeader(dib) : imaging::BitmapInfoHeader{};
    // Negative heights, which mark top-down DIBs, fail here too.
    if (header.width < 1 || header.height < 1) {
        SetLastImageError("Invalid image size");
        return false;
    }
    if (header.bitCount != 8 && header.bitCount != 24 && header.bitCount != 32) {
        SetLastImageError("Unsupported pixel format");
        return false;
    }
    // A failed check leaves the caller's view untouched.
    view = ImageView{};
    view.width = header.width;
    view.height = header.height;
    view.channels = header.bitCount / 8;
    // No padding to 4 bytes: 5 pixels of 24 bits take 15 bytes, not 16.
    view.rowBytes = header.width * view.channels;
    // Points into the caller's DIB, which must outlive the view.
    view.pixels = dib + DibPixelOffset(header);
    return true;
}
