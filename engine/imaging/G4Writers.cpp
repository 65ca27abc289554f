// The G4 writers around the binarisation and the coder. The stream goes into a region
// reserved for the worst case a page can code to and committed as the coder fills it, first
// four times the bitonal image size, so that no page is lost however it codes.
#include "imaging/G4Writers.h"

#include <algorithm>
#include <cstring>

#include "imaging/Binarisation.h"
#include "imaging/ColourConversions.h"
#include "imaging/Dib.h"
#include "imaging/G4Encoder.h"
#include "imaging/ImageResults.h"
#include "imaging/WorkMemory.h"

using namespace imaging;

namespace {

// Codes the bitonal DIB of a width x height page whose image size is `imageSize`.
int CodeBitonal(const BYTE* bitonal, uint32_t width, uint32_t height, size_t imageSize, BYTE** out) {
    CReservedImageMemory stream(g4::MaxStreamBytes(width, height));
    const size_t rowBytes = g4::MaxRowBytes(width);
    if (!stream.CommitUpTo(std::max(4 * imageSize, rowBytes + 16))) return kNoMemory;
    const GrowOutput grow = [&](size_t used) {
        return stream.CommitUpTo(std::max(used + rowBytes + 16, 2 * stream.committed()));
    };
    CG4 coder;
    const int length = coder.Encode(bitonal, stream.data(), stream.committed(), &grow);
    if (length <= 0) return length == kNoMemory ? kNoMemory : kNoImage;
    *out = stream.release();
    return length;
}

// An 8-bit DIB of one channel of a 24-bit DIB (bytes blue, green, red).
WorkMemory ChannelOf(const BYTE* colour, int channel) {
    BitmapInfoHeader header = ReadDibHeader(colour);
    const size_t pixels = size_t(header.width) * size_t(header.height);
    WorkMemory grey = NewWorkMemory(kGreyDibPixelOffset + pixels);
    if (!grey) return grey;
    header.bitCount = 8;
    header.imageSize = uint32_t(pixels);
    WriteDibHeader(grey.get(), header);
    WriteGreyPalette(grey.get() + kDibHeaderSize);
    const BYTE* in = colour + kDibHeaderSize + channel;
    BYTE* to = grey.get() + kGreyDibPixelOffset;
    for (size_t i = 0; i < pixels; ++i) to[i] = in[3 * i];
    return grey;
}

}  // namespace

int GrayDibToG4(const BYTE* dib, BYTE** out, int level, int speed, BOOL speckFilter, int speckSize) {
    if (level < bitonal::kMinLevel || level > bitonal::kMaxLevel) return kOutOfRange;
    if (!dib) return kNoImage;
    const BitmapInfoHeader header = ReadDibHeader(dib);
    if (header.width <= 0 || header.height <= 0) return kEmptyImage;
    *out = nullptr;
    const uint32_t width = uint32_t(header.width), height = uint32_t(header.height);
    // The binarisation writes the header, the palette and every row with its padding.
    WorkMemory work = NewUnfilledWorkMemory(bitonal::DibBytes(width, height, true));
    if (!work) return kNoMemory;
    const int length = bitonal::WriteAdaptiveBitonal(dib, work.get(), level, speed, true);
    if (length <= 0) return length;
    if (speckFilter) RemoveSpotNoise(work.get(), speckSize);
    return CodeBitonal(work.get(), width, height, size_t(length) - bitonal::kPixelOffset, out);
}

int BitonalDibToG4(const BYTE* dib, BYTE** out) {
    if (!dib) return kNoImage;
    BitmapInfoHeader header = ReadDibHeader(dib);
    if (header.bitCount != 1) return kNoImage;
    if (header.width <= 0 || header.height <= 0) return kEmptyImage;
    const uint32_t width = uint32_t(header.width), height = uint32_t(header.height);
    if (header.imageSize == 0) {
        // The coder takes the stride from the image size: give it the DIB's own 4-byte rows.
        const size_t size = bitonal::DibBytes(width, height, true);
        WorkMemory copy = NewWorkMemory(size);
        if (!copy) return kNoMemory;
        std::memcpy(copy.get(), dib, size);
        header.imageSize = uint32_t(size - bitonal::kPixelOffset);
        WriteDibHeader(copy.get(), header);
        return CodeBitonal(copy.get(), width, height, header.imageSize, out);
    }
    return CodeBitonal(dib, width, height, header.imageSize, out);
}

int TwoChannelToG4(const BYTE* dib, BYTE** out, int phaseBit, uint32_t dpi, int level, int speed, BOOL speckFilter,
                   int speckSize) {
    if (level < bitonal::kMinLevel || level > bitonal::kMaxLevel) return kOutOfRange;
    WorkMemory grey;
    const int split = SplitTwoChannelEven(dib, grey, phaseBit, dpi);
    if (split <= 0) return split;
    return GrayDibToG4(grey.get(), out, level, speed, speckFilter, speckSize);
}

int NativeDropOutToG4(const BYTE* dib, BYTE** out, char channel, int phase, int level, int speed, BOOL speckFilter,
                      int speckSize) {
    static constexpr const char kColours[] = "bgr";
    const char* colour = channel ? std::strchr(kColours, channel) : nullptr;
    if (!colour && channel != 'w') return kNotRecognised;
    if (level < bitonal::kMinLevel || level > bitonal::kMaxLevel) return kOutOfRange;
    WorkMemory grey;
    if (!colour) {
        const int result = FastColorToGrayDib(dib, grey, 0, phase);
        if (result <= 0) return result;
    } else {
        WorkMemory rgb;
        const int result = FastColorToRgb24(dib, rgb, phase);
        if (result <= 0) return result;
        grey = ChannelOf(rgb.get(), int(colour - kColours));
        if (!grey) return kNoMemory;
    }
    return GrayDibToG4(grey.get(), out, level, speed, speckFilter, speckSize);
}
