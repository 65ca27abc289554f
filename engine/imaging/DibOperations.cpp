// Rectangle cut and paste on 8-bit DIBs, and the DIB built from sample columns.
#include "imaging/DibOperations.h"

#include <cstring>
#include <utility>

#include "imaging/Dib.h"
#include "imaging/ImageResults.h"

using namespace imaging;

namespace {

struct Rectangle {
    int32_t left, top, right, bottom;
    int64_t Width() const { return int64_t(right) - left + 1; }
    int64_t Height() const { return int64_t(top) - bottom + 1; }
    bool Inside(const BitmapInfoHeader& header) const {
        return left >= 0 && bottom >= 0 && right < header.width && top < header.height;
    }
};

}  // namespace

int CropDib8(const BYTE* dib, WorkMemory& out, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!dib) return kNoImage;
    const Rectangle rect{left, top, right, bottom};
    if (rect.Width() <= 0 || rect.Height() <= 0) return kEmptyImage;
    BitmapInfoHeader header = ReadDibHeader(dib);
    if (!rect.Inside(header)) return kOutsideImage;
    const size_t width = size_t(rect.Width()), height = size_t(rect.Height());
    WorkMemory result = NewUnfilledWorkMemory(kGreyDibPixelOffset + width * height);  // all written below
    if (!result) return kNoMemory;
    const size_t sourceWidth = size_t(header.width);
    header.width = int32_t(width);
    header.height = int32_t(height);
    header.imageSize = uint32_t(width * height);
    WriteDibHeader(result.get(), header);
    WriteGreyPalette(result.get() + kDibHeaderSize);
    const BYTE* in = dib + kGreyDibPixelOffset + size_t(bottom) * sourceWidth + size_t(left);
    BYTE* pixels = result.get() + kGreyDibPixelOffset;
    for (size_t y = 0; y < height; ++y) std::memcpy(pixels + y * width, in + y * sourceWidth, width);
    out = std::move(result);
    return int(kGreyDibPixelOffset + width * height);
}

int PasteDib8(const BYTE* dib, BYTE* target, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!dib || !target) return kNoImage;
    const Rectangle rect{left, top, right, bottom};
    const BitmapInfoHeader source = ReadDibHeader(dib);
    if (source.width != rect.Width() || source.height != rect.Height() || source.width <= 0 || source.height <= 0)
        return kEmptyImage;
    const BitmapInfoHeader destination = ReadDibHeader(target);
    if (!rect.Inside(destination)) return kOutsideImage;
    const size_t width = size_t(source.width), height = size_t(source.height);
    const size_t targetWidth = size_t(destination.width);
    const BYTE* in = dib + kGreyDibPixelOffset;
    BYTE* to = target + kGreyDibPixelOffset + size_t(bottom) * targetWidth + size_t(left);
    for (size_t y = 0; y < height; ++y) std::memcpy(to + y * targetWidth, in + y * width, width);
    return int(width * height);
}

int BuildGrayDibFromColumns(const BYTE* columns, BYTE* dib, BOOL flip, uint32_t columnCount, uint32_t samplesPerColumn,
                            uint16_t bitCount) {
    if (!columns || !dib) return 0;
    const size_t palette = PaletteSize(bitCount);
    std::memset(dib, 0, kDibHeaderSize + palette);
    BitmapInfoHeader header;
    header.bitCount = bitCount;
    header.width = int32_t(columnCount & ~3u);
    header.height = int32_t(samplesPerColumn);
    header.imageSize = uint32_t(header.width) * samplesPerColumn;
    WriteDibHeader(dib, header);
    if (bitCount != 8) return 1;
    WriteGreyPalette(dib + kDibHeaderSize);
    const uint32_t width = uint32_t(header.width);
    BYTE* pixels = dib + kGreyDibPixelOffset;
    for (uint32_t i = 0; i < width; ++i) {
        const uint32_t column = flip ? width - 1 - i : i;
        const BYTE* samples = columns + size_t(i) * samplesPerColumn;
        for (uint32_t j = 0; j < samplesPerColumn; ++j) pixels[size_t(j) * width + column] = samples[j];
    }
    return 1;
}
