// Block and MCU order of the two stream kinds, and the plain grey and BGR row sources.
#include "imaging/JpegImage.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "imaging/ColourTables.h"
#include "imaging/VectorClones.h"

namespace imaging::jpeg {
namespace {

int32_t CheckArguments(uint32_t width, uint32_t height, int quality) {
    if (quality < kMinQuality || quality > kMaxQuality) return kBadQuality;
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) return kEmptyImage;
    return 0;
}

int32_t Finish(CJpegEncoder& encoder, uint32_t width, uint32_t height, uint32_t dpi) {
    const size_t length = encoder.Finish(width, height, dpi);
    return length ? static_cast<int32_t>(length) : kNoMemory;
}

size_t LimitCapacity(size_t capacity) { return std::min<size_t>(capacity, INT32_MAX); }

}  // namespace

void PadRow(uint8_t* row, uint32_t width, size_t stride) {
    std::memset(row + width, row[width - 1], stride - width);
}

void CGreyRows::Fill(uint32_t blockRow, uint8_t* plane, size_t stride) {
    for (uint32_t r = 0; r < 8; ++r) {
        const uint32_t y = std::min(blockRow * 8 + r, layout_.height - 1);
        uint8_t* row = plane + r * stride;
        std::memcpy(row, layout_.Row(y), layout_.width);
        PadRow(row, layout_.width, stride);
    }
}

namespace {

// The row loops below are written so that the compiler vectorises them; their AVX2 clones
// compute exactly what the generic ones do, in integers.

// Splits `count` blue, green, red pixels into three rows of one colour each.
SORVEL_VECTOR_CLONES void SplitRow(const uint8_t* __restrict bgr, size_t count,
                                                                 uint8_t* __restrict red, uint8_t* __restrict green,
                                                                 uint8_t* __restrict blue) {
    for (size_t x = 0; x < count; ++x) {
        blue[x] = bgr[3 * x];
        green[x] = bgr[3 * x + 1];
        red[x] = bgr[3 * x + 2];
    }
}

// Table luminance (in its exact integer form) of `count` pixels.
SORVEL_VECTOR_CLONES void LuminanceRow(const uint8_t* __restrict red,
                                                                     const uint8_t* __restrict green,
                                                                     const uint8_t* __restrict blue, size_t count,
                                                                     uint8_t* __restrict luma) {
    for (size_t x = 0; x < count; ++x) luma[x] = static_cast<uint8_t>(colour::Luminance(red[x], green[x], blue[x]));
}

// Colour rows of one image row.
struct ColourRow {
    const uint8_t* red;
    const uint8_t* green;
    const uint8_t* blue;
};

inline int GroupMean(const uint8_t* top, const uint8_t* bottom, size_t x0, size_t x1) {
    return (top[x0] + top[x1] + bottom[x0] + bottom[x1]) >> 2;
}

// Chrominance of the 2 x 2 groups `begin` to `end` of two rows; the pixels of a group are
// columns min(2g, last) and min(2g + 1, last).
void ChrominanceGroups(const ColourRow& top, const ColourRow& bottom, size_t begin, size_t end, size_t last,
                       uint8_t* cb, uint8_t* cr) {
    for (size_t g = begin; g < end; ++g) {
        const size_t x0 = std::min(2 * g, last), x1 = std::min(2 * g + 1, last);
        const int red = GroupMean(top.red, bottom.red, x0, x1);
        const int green = GroupMean(top.green, bottom.green, x0, x1);
        const int blue = GroupMean(top.blue, bottom.blue, x0, x1);
        cb[g] = static_cast<uint8_t>(128 + colour::CbOffset(red, green, blue));
        cr[g] = static_cast<uint8_t>(128 + colour::CrOffset(red, green, blue));
    }
}

// The same for `count` groups wholly inside the rows.
SORVEL_VECTOR_CLONES void ChrominanceRow(
    const uint8_t* __restrict topRed, const uint8_t* __restrict topGreen, const uint8_t* __restrict topBlue,
    const uint8_t* __restrict bottomRed, const uint8_t* __restrict bottomGreen,
    const uint8_t* __restrict bottomBlue, size_t count, uint8_t* __restrict cb, uint8_t* __restrict cr) {
    for (size_t g = 0; g < count; ++g) {
        const int red = (topRed[2 * g] + topRed[2 * g + 1] + bottomRed[2 * g] + bottomRed[2 * g + 1]) >> 2;
        const int green = (topGreen[2 * g] + topGreen[2 * g + 1] + bottomGreen[2 * g] + bottomGreen[2 * g + 1]) >> 2;
        const int blue = (topBlue[2 * g] + topBlue[2 * g + 1] + bottomBlue[2 * g] + bottomBlue[2 * g + 1]) >> 2;
        cb[g] = static_cast<uint8_t>(128 + colour::CbOffset(red, green, blue));
        cr[g] = static_cast<uint8_t>(128 + colour::CrOffset(red, green, blue));
    }
}

}  // namespace

void CBgrRows::Fill(uint32_t mcuRow, uint8_t* luma, uint8_t* cb, uint8_t* cr, size_t lumaStride) {
    const size_t width = layout_.width;
    const size_t chromaStride = lumaStride / 2;
    colours_.resize(width * 3 * 16);
    ColourRow rows[16];
    for (uint32_t r = 0; r < 16; ++r) {
        uint8_t* red = colours_.data() + r * width * 3;
        rows[r] = {red, red + width, red + 2 * width};
        SplitRow(layout_.Row(std::min(mcuRow * 16 + r, layout_.height - 1)), width, red, red + width, red + 2 * width);
        uint8_t* y = luma + r * lumaStride;
        LuminanceRow(rows[r].red, rows[r].green, rows[r].blue, width, y);
        PadRow(y, uint32_t(width), lumaStride);
    }
    // Groups reaching past the last column take its pixel for the missing ones.
    const size_t inside = width / 2;
    for (uint32_t r = 0; r < 8; ++r) {
        const ColourRow& top = rows[2 * r];
        const ColourRow& bottom = rows[2 * r + 1];
        uint8_t* cbRow = cb + r * chromaStride;
        uint8_t* crRow = cr + r * chromaStride;
        ChrominanceRow(top.red, top.green, top.blue, bottom.red, bottom.green, bottom.blue, inside, cbRow, crRow);
        ChrominanceGroups(top, bottom, inside, chromaStride, width - 1, cbRow, crRow);
    }
}

int32_t EncodeGreyJpeg(IGreyBlockRows& rows, uint32_t width, uint32_t height, int quality, uint32_t dpi,
                       uint8_t* out, size_t capacity, const GrowOutput* grow) {
    if (const int32_t error = CheckArguments(width, height, quality)) return error;
    CJpegEncoder encoder(StreamKind::Grey, quality, out, LimitCapacity(capacity), grow);
    const uint32_t blockColumns = (width + 7) / 8, blockRows = (height + 7) / 8;
    const size_t stride = size_t(blockColumns) * 8;
    std::vector<uint8_t> plane(stride * 8);
    for (uint32_t blockRow = 0; blockRow < blockRows && encoder.Fits(); ++blockRow) {
        encoder.BeforeRow();
        rows.Fill(blockRow, plane.data(), stride);
        for (uint32_t column = 0; column < blockColumns; ++column)
            encoder.CodeLuminanceBlock(plane.data() + column * 8, ptrdiff_t(stride));
    }
    return Finish(encoder, width, height, dpi);
}

int32_t EncodeColourJpeg(IColourMcuRows& rows, uint32_t width, uint32_t height, int quality, uint32_t dpi,
                         uint8_t* out, size_t capacity, const GrowOutput* grow) {
    if (const int32_t error = CheckArguments(width, height, quality)) return error;
    CJpegEncoder encoder(StreamKind::Colour, quality, out, LimitCapacity(capacity), grow);
    const uint32_t mcuColumns = (width + 15) / 16, mcuRows = (height + 15) / 16;
    const size_t lumaStride = size_t(mcuColumns) * 16, chromaStride = lumaStride / 2;
    std::vector<uint8_t> luma(lumaStride * 16), cb(chromaStride * 8), cr(chromaStride * 8);
    const ptrdiff_t ls = ptrdiff_t(lumaStride), cs = ptrdiff_t(chromaStride);
    for (uint32_t mcuRow = 0; mcuRow < mcuRows && encoder.Fits(); ++mcuRow) {
        encoder.BeforeRow();
        rows.Fill(mcuRow, luma.data(), cb.data(), cr.data(), lumaStride);
        for (uint32_t column = 0; column < mcuColumns; ++column) {
            const uint8_t* y = luma.data() + column * 16;
            encoder.CodeLuminanceBlock(y, ls);
            encoder.CodeLuminanceBlock(y + 8, ls);
            encoder.CodeLuminanceBlock(y + 8 * ls, ls);
            encoder.CodeLuminanceBlock(y + 8 * ls + 8, ls);
            encoder.CodeCbBlock(cb.data() + column * 8, cs);
            encoder.CodeCrBlock(cr.data() + column * 8, cs);
        }
    }
    return Finish(encoder, width, height, dpi);
}

}  // namespace imaging::jpeg
