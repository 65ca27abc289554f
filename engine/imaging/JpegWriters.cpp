// The JPEG writers: checks in each writer's own order, then one of the three buffer
// strategies around the shared encoder.
#include "imaging/JpegWriters.h"

#include <cstring>

#include "imaging/ColourConversions.h"
#include "imaging/Dib.h"
#include "imaging/FastColour.h"
#include "imaging/JpegImage.h"
#include "imaging/JpegTables.h"

using namespace imaging;
using namespace imaging::jpeg;

namespace {

constexpr size_t kMiB = 1 << 20;

bool QualityValid(BYTE quality) { return quality >= kMinQuality && quality <= kMaxQuality; }

struct Source {
    BitmapInfoHeader header;
    RowLayout layout;
};

// Rows of a packed DIB with `bytesPerPixel` and pixels behind `pixelOffset`, top row first.
Source ReadSource(const BYTE* dib, size_t pixelOffset, uint32_t bytesPerPixel) {
    Source source{ReadDibHeader(dib), {}};
    const int32_t width = source.header.width, height = source.header.height;
    if (width > 0 && height > 0) {
        const ptrdiff_t rowBytes = ptrdiff_t(width) * bytesPerPixel;
        source.layout = {dib + pixelOffset + (height - 1) * rowBytes, -rowBytes, uint32_t(width), uint32_t(height)};
    }
    return source;
}

bool Empty(const Source& source) { return source.layout.width == 0; }

// Codes into `buffer` and hands it out on success; the buffer is released on failure.
template <typename Encode>
int HandOut(ImageMemory buffer, size_t capacity, BYTE** out, Encode encode, const GrowOutput* grow = nullptr) {
    const int length = encode(buffer.get(), capacity, grow);
    if (length > 0) *out = buffer.release();
    return length;
}

// The three output-buffer strategies. Each obtains the memory, lets `encode` code the stream
// into it and hands out the stream's region.
struct Fixed {
    BYTE** out;
    template <typename Encode>
    int operator()(const BitmapInfoHeader&, Encode encode) const {
        ImageMemory buffer(AllocateImageMemory(kFixedBufferSize));
        if (!buffer) return kNoMemory;
        return HandOut(std::move(buffer), kFixedBufferSize, out, encode);
    }
};

// Reserves the image size rounded down to whole MiB plus 1 MiB, commits its first 512 KiB, and
// commits a further 512 KiB whenever the data comes within 128 KiB of the committed end: before
// each row, and whenever the stream would reach that end within a row.
struct Sized {
    static constexpr size_t kStep = 512 * 1024;
    static constexpr size_t kMargin = 128 * 1024;
    BYTE** out;
    template <typename Encode>
    int operator()(const BitmapInfoHeader& header, Encode encode) const {
        CReservedImageMemory region((header.imageSize / kMiB) * kMiB + kMiB);
        if (!region.CommitUpTo(kStep)) return kNoMemory;
        const GrowOutput grow = [&](size_t used) {
            return used + kMargin > region.committed() ? region.CommitUpTo(region.committed() + kStep)
                                                       : region.committed();
        };
        const int length = encode(region.data(), region.committed(), &grow);
        if (length > 0) *out = region.release();
        return length;
    }
};

struct InWorkBuffer {
    BYTE* workBuffer;
    BYTE** out;
    template <typename Encode>
    int operator()(const BitmapInfoHeader&, Encode encode) const {
        std::memset(workBuffer, 0, kWorkBufferSize);
        const int length = encode(workBuffer, kWorkBufferSize, nullptr);
        if (length <= 0) return length;
        ImageMemory stream(AllocateImageMemory(size_t(length)));
        if (!stream) return kNoMemory;
        std::memcpy(stream.get(), workBuffer, size_t(length));
        *out = stream.release();
        return length;
    }
};

// Codes the rows that `Rows` makes of a layout (and `extra`) with `Encode`.
template <typename Rows, auto Encode, typename... Extra>
auto RowCoder(BYTE quality, uint32_t dpi, Extra... extra) {
    return [=](const RowLayout& layout, BYTE* buffer, size_t capacity, const GrowOutput* grow) {
        Rows rows(layout, extra...);
        return Encode(rows, layout.width, layout.height, quality, dpi, buffer, capacity, grow);
    };
}

// Writers of 8-bit sources check the quality first, then the source; the fixed and sized ones
// obtain their memory before they look at the image's size.
template <typename Strategy, typename Coder>
int WriteFrom8Bit(const BYTE* dib, bool buffersPresent, BYTE quality, Strategy strategy, bool emptyBeforeMemory,
                  Coder coder) {
    if (!QualityValid(quality)) return kBadQuality;
    if (!dib || !buffersPresent) return kNoImage;
    const Source source = ReadSource(dib, kGreyDibPixelOffset, 1);
    if (emptyBeforeMemory && Empty(source)) return kEmptyImage;
    return strategy(source.header, [&](BYTE* buffer, size_t capacity, const GrowOutput* grow) {
        return Empty(source) ? kEmptyImage : coder(source.layout, buffer, capacity, grow);
    });
}

// Writers of 24-bit sources check the source, the quality, then the image's size.
template <typename Strategy>
int WriteFromColour(const BYTE* dib, bool buffersPresent, BYTE quality, uint32_t dpi, Strategy strategy) {
    if (!dib || !buffersPresent) return kNoImage;
    if (!QualityValid(quality)) return kBadQuality;
    const Source source = ReadSource(dib, kDibHeaderSize, 3);
    if (Empty(source)) return kEmptyImage;
    const auto coder = RowCoder<CBgrRows, EncodeColourJpeg>(quality, dpi);
    return strategy(source.header, [&](BYTE* buffer, size_t capacity, const GrowOutput* grow) {
        return coder(source.layout, buffer, capacity, grow);
    });
}

}  // namespace

int GrayDibToJpeg(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi) {
    return WriteFrom8Bit(dib, true, quality, Fixed{out}, false, RowCoder<CGreyRows, EncodeGreyJpeg>(quality, dpi));
}

int GrayDibToJpegSized(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi) {
    return WriteFrom8Bit(dib, true, quality, Sized{out}, false, RowCoder<CGreyRows, EncodeGreyJpeg>(quality, dpi));
}

int GrayDibToJpegInBuffer(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi, BYTE* workBuffer) {
    return WriteFrom8Bit(dib, workBuffer != nullptr, quality, InWorkBuffer{workBuffer, out}, true,
                         RowCoder<CGreyRows, EncodeGreyJpeg>(quality, dpi));
}

int ColorDibToJpeg(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi) {
    return WriteFromColour(dib, true, quality, dpi, Fixed{out});
}

int ColorDibToJpegSized(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi) {
    return WriteFromColour(dib, true, quality, dpi, Sized{out});
}

int ColorDibToJpegInBuffer(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi, BYTE* workBuffer) {
    return WriteFromColour(dib, workBuffer != nullptr, quality, dpi, InWorkBuffer{workBuffer, out});
}

int FastColorToJpeg(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi, int phase) {
    return WriteFrom8Bit(dib, true, quality, Fixed{out}, false,
                         RowCoder<fastcolour::CFastColourMcuRows, EncodeColourJpeg>(quality, dpi, phase));
}

int FastColorToGrayJpegDirect(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi, int phase) {
    return WriteFrom8Bit(dib, true, quality, Fixed{out}, false,
                         RowCoder<fastcolour::CFastColourGreyRows, EncodeGreyJpeg>(quality, dpi, phase));
}

int FastColorToJpegHalf(const BYTE* dib, BYTE quality, BYTE** out, uint32_t dpi, int phase) {
    WorkMemory half;
    const int converted = FastColorToHalfRgb24(dib, half, phase);
    if (converted <= 0) return converted;
    return ColorDibToJpeg(half.get(), quality, out, dpi);
}
