// The packed DIBs the compression steps hand each other: their layout and their reduction.
#include "compression/CompressionImages.h"

#include "compression/Reductions.h"

namespace compression {

WorkImage ReduceWorkImage(WorkImage image, uint32_t code, uint32_t logSerial, ColourHalving colourHalving) {
    if (!image || code == 0) return image;
    imaging::WorkMemory out;
    const bool colour = imaging::ReadDibHeader(image.Dib()).bitCount == 24;
    const int ok = colour ? ReduceTrueColorImgDpi(code, image.Dib(), out, logSerial, colourHalving)
                          : ReduceImgDpi(code, image.Dib(), out, logSerial);
    if (!ok || !out) return {};
    return WorkImage(std::move(out), 0);
}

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
