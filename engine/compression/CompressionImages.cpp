// Reading the layout of the packed DIBs the compression steps work on.
#include "compression/CompressionImages.h"

namespace compression {

bool ReadDibLayout(const BYTE* dib, DibLayout& layout) {
    if (!dib) return false;
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(dib);
    if (header.width <= 0 || header.height <= 0 || (header.bitCount != 8 && header.bitCount != 24)) return false;
    const size_t rowBytes = size_t(header.width) * (header.bitCount / 8);
    const size_t stride = header.imageSize / uint32_t(header.height);
    if (stride < rowBytes) return false;
    layout.header = header;
    layout.paletteBytes = imaging::PaletteSize(header.bitCount);
    layout.stride = stride;
    layout.pixels = const_cast<BYTE*>(dib) + imaging::kDibHeaderSize + layout.paletteBytes;
    return true;
}

}  // namespace compression
