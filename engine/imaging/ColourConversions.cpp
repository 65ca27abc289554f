// Fast-colour and two-channel conversions.
#include "imaging/ColourConversions.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/ColourTables.h"
#include "imaging/Dib.h"
#include "imaging/FastColour.h"
#include "imaging/JpegWriters.h"

using namespace imaging;

namespace {

uint8_t Clamp(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// An 8-bit source: header and the pixel rows behind its palette (bottom row first).
struct Source8 {
    BitmapInfoHeader header;
    const BYTE* pixels;
    uint32_t width, height;
    const BYTE* Row(uint32_t memoryRow) const { return pixels + size_t(memoryRow) * width; }
};

int ReadSource8(const BYTE* dib, Source8& source) {
    if (!dib) return kNoImage;
    source.header = ReadDibHeader(dib);
    if (source.header.width <= 0 || source.header.height <= 0) return kEmptyImage;
    source.pixels = dib + kGreyDibPixelOffset;
    source.width = uint32_t(source.header.width);
    source.height = uint32_t(source.header.height);
    return 0;
}

// Rows of a two-channel scan: the wanted channel lies in the columns of parity `wanted`.
void SplitRowFull(const BYTE* in, uint32_t width, uint32_t wanted, BYTE* out) {
    for (uint32_t x = 0; x < width; ++x) {
        if ((x & 1) == wanted) {
            out[x] = in[x];
            continue;
        }
        const bool left = x > 0, right = x + 1 < width;
        out[x] = left && right ? BYTE((in[x - 1] + in[x + 1]) >> 1) : left ? in[x - 1] : right ? in[x + 1] : in[x];
    }
}

// The split into a new DIB; `shortenOddHalf` takes 4 rows off the header's height at dpi 100
// when half the height is not a multiple of 8.
int SplitTwoChannel(const BYTE* dib, WorkMemory& out, uint32_t wanted, uint32_t dpi, bool shortenOddHalf) {
    Source8 source;
    if (const int error = ReadSource8(dib, source)) return error;
    const bool half = dpi == 100;
    const uint32_t width = half ? source.width / 2 : source.width;
    const uint32_t height = half ? source.height / 2 : source.height;
    if (width == 0 || height == 0) return kEmptyImage;
    WorkMemory result = NewWorkMemory(kGreyDibPixelOffset + size_t(width) * height);
    if (!result) return kNoMemory;
    std::memcpy(result.get(), dib, kGreyDibPixelOffset);
    BitmapInfoHeader header = source.header;
    header.width = int32_t(width);
    header.height = int32_t(height);
    header.imageSize = width * height;
    if (half) {
        header.xPelsPerMeter = header.yPelsPerMeter = kPelsPerMeter100Dpi;
        if (shortenOddHalf && height % 8 != 0 && height > 4) header.height -= 4;
    }
    WriteDibHeader(result.get(), header);
    BYTE* pixels = result.get() + kGreyDibPixelOffset;
    for (uint32_t y = 0; y < height; ++y) {
        BYTE* row = pixels + size_t(y) * width;
        if (!half) {
            SplitRowFull(source.Row(y), width, wanted, row);
            continue;
        }
        const BYTE* in = source.Row(2 * y);
        for (uint32_t x = 0; x < width; ++x) row[x] = in[2 * x + wanted];
    }
    const int size = int(header.imageSize);
    out = std::move(result);
    return size;
}

// Even columns (parity 0) are the wanted ones of the Even split when the phase bit is set.
uint32_t EvenSplitParity(int phaseBit) { return (phaseBit & 1) ? 0 : 1; }

// A new 24-bit DIB of the source's size and header; null without memory.
WorkMemory NewRgb24Like(const Source8& source) {
    const size_t rowBytes = size_t(source.width) * 3;
    WorkMemory result = NewWorkMemory(kDibHeaderSize + rowBytes * source.height);
    if (!result) return result;
    BitmapInfoHeader header = source.header;
    header.bitCount = 24;
    header.imageSize = uint32_t(rowBytes * source.height);
    WriteDibHeader(result.get(), header);
    return result;
}

}  // namespace

int FastColorToRgb24(const BYTE* dib, WorkMemory& out, int phase) {
    using namespace imaging::colour;
    Source8 source;
    if (const int error = ReadSource8(dib, source)) return error;
    WorkMemory result = NewRgb24Like(source);
    if (!result) return kNoMemory;
    std::vector<uint8_t> grey(source.width);
    BYTE* pixels = result.get() + kDibHeaderSize;
    for (uint32_t y = 0; y < source.height; ++y) {
        BYTE* bgr = pixels + size_t(y) * source.width * 3;
        fastcolour::EstimateRow(source.Row(y), source.width, phase, bgr);
        fastcolour::GreyRow(source.Row(y), bgr, source.width, phase, grey.data());
        // Back to blue, green, red through YCbCr, with the row's luminance.
        for (uint32_t x = 0; x < source.width; ++x, bgr += 3) {
            const int luma = grey[x];
            const int cb = CbOffset(bgr[2], bgr[1], bgr[0]) + 128;
            const int cr = CrOffset(bgr[2], bgr[1], bgr[0]) + 128;
            bgr[0] = Clamp(luma + (kBlueFromCb[cb] >> 12));
            bgr[1] = Clamp(luma - (kGreenFromCr[cr] >> 12) - (kGreenFromCb[cb] >> 12));
            bgr[2] = Clamp(luma + (kRedFromCr[cr] >> 12));
        }
    }
    const int size = int(size_t(source.width) * source.height * 3);
    out = std::move(result);
    return size;
}

int FastColorToHalfRgb24(const BYTE* dib, WorkMemory& out, int phase) {
    WorkMemory intermediate;
    const int converted = FastColorToRgb24(dib, intermediate, phase);
    if (converted <= 0) return converted;
    const BYTE* full = intermediate.get();
    BitmapInfoHeader header = ReadDibHeader(full);
    const uint32_t width = uint32_t(header.width), height = uint32_t(header.height);
    const uint32_t marginX = (width & 8) ? 4 : 0, marginY = (height & 8) ? 4 : 0;
    const uint32_t halfWidth = (width - 2 * marginX) / 2, halfHeight = (height - 2 * marginY) / 2;
    if (halfWidth == 0 || halfHeight == 0) return kEmptyImage;
    const size_t inRow = size_t(width) * 3, outRow = size_t(halfWidth) * 3;
    WorkMemory result = NewWorkMemory(kDibHeaderSize + outRow * halfHeight);
    if (!result) return kNoMemory;
    header.width = int32_t(halfWidth);
    header.height = int32_t(halfHeight);
    header.imageSize = uint32_t(outRow * halfHeight);
    header.xPelsPerMeter = header.yPelsPerMeter = kPelsPerMeter100Dpi;
    WriteDibHeader(result.get(), header);
    const BYTE* in = full + kDibHeaderSize;
    BYTE* pixels = result.get() + kDibHeaderSize;
    for (uint32_t j = 0; j < halfHeight; ++j) {
        const BYTE* row = in + (marginY + 2 * j) * inRow;
        const BYTE* next = row + inRow;
        BYTE* target = pixels + j * outRow;
        for (uint32_t i = 0; i < halfWidth; ++i) {
            const size_t x = (marginX + 2 * i) * 3;
            for (int c = 0; c < 3; ++c)
                target[3 * i + c] = BYTE((2 * row[x + c] + row[x + 3 + c] + next[x + 3 + c]) >> 2);
        }
    }
    const int size = int(header.imageSize);
    out = std::move(result);
    return size;
}

int FastColorToGrayDib(const BYTE* dib, WorkMemory& out, uint32_t dpi, int phase) {
    Source8 source;
    if (const int error = ReadSource8(dib, source)) return error;
    const size_t pixels = size_t(source.width) * source.height;
    WorkMemory full = NewWorkMemory(kGreyDibPixelOffset + pixels);
    if (!full) return kNoMemory;
    std::memcpy(full.get(), dib, kGreyDibPixelOffset);
    BitmapInfoHeader header = source.header;
    header.imageSize = uint32_t(pixels);
    WriteDibHeader(full.get(), header);
    std::vector<uint8_t> bgr(size_t(source.width) * 3);
    BYTE* grey = full.get() + kGreyDibPixelOffset;
    for (uint32_t y = 0; y < source.height; ++y) {
        fastcolour::EstimateRow(source.Row(y), source.width, phase, bgr.data());
        fastcolour::GreyRow(source.Row(y), bgr.data(), source.width, phase, grey + size_t(y) * source.width);
    }
    if (dpi != 100) {
        out = std::move(full);
        return int(kGreyDibPixelOffset + pixels);
    }

    // Half resolution: the mean of each 2 x 2 block.
    const uint32_t width = source.width / 2, height = source.height / 2;
    if (width == 0 || height == 0) return kEmptyImage;
    WorkMemory result = NewWorkMemory(kGreyDibPixelOffset + size_t(width) * height);
    if (!result) return kNoMemory;
    std::memcpy(result.get(), full.get(), kGreyDibPixelOffset);
    header.width = int32_t(width);
    header.height = int32_t(height % 8 != 0 && height > 4 ? height - 4 : height);
    header.imageSize = width * height;
    WriteDibHeader(result.get(), header);
    BYTE* target = result.get() + kGreyDibPixelOffset;
    for (uint32_t j = 0; j < height; ++j) {
        const BYTE* row = grey + size_t(2 * j) * source.width;
        const BYTE* next = row + source.width;
        for (uint32_t i = 0; i < width; ++i)
            target[size_t(j) * width + i] = BYTE((row[2 * i] + row[2 * i + 1] + next[2 * i] + next[2 * i + 1]) >> 2);
    }
    out = std::move(result);
    return int(kGreyDibPixelOffset + size_t(width) * height);
}

int SplitTwoChannelEven(const BYTE* dib, WorkMemory& out, int phaseBit, uint32_t dpi) {
    return SplitTwoChannel(dib, out, EvenSplitParity(phaseBit), dpi, false);
}

int SplitTwoChannelOdd(const BYTE* dib, WorkMemory& out, int phaseBit, uint32_t dpi) {
    return SplitTwoChannel(dib, out, 1 - EvenSplitParity(phaseBit), dpi, false);
}

int FastColorToGrayJpeg(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi, int phase) {
    WorkMemory grey;
    const int converted = FastColorToGrayDib(dib, grey, dpi, phase);
    if (converted <= 0) return converted;
    return GrayDibToJpeg(grey.get(), quality, out, dpi);
}

int TwoChannelToGrayJpeg(const BYTE* dib, BYTE** out, BYTE quality, int phaseBit, uint32_t dpi) {
    WorkMemory channel;
    const int converted = SplitTwoChannel(dib, channel, EvenSplitParity(phaseBit), dpi, true);
    if (converted <= 0) return converted;
    return GrayDibToJpeg(channel.get(), quality, out, dpi);
}
