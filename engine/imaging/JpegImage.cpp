// Block and MCU order of the two stream kinds, and the plain grey and BGR row sources.
#include "imaging/JpegImage.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "imaging/BgrToYCbCrAvx2.h"
#include "imaging/ColourTables.h"
#include "imaging/CpuFeatures.h"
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

void PadRow(uint8_t* row, uint32_t width, size_t stride) { std::memset(row + width, row[width - 1], stride - width); }

void CGreyRows::Fill(uint32_t blockRow, uint8_t* plane, size_t stride) {
    for (uint32_t r = 0; r < 8; ++r) {
        const uint32_t y = std::min(blockRow * 8 + r, layout_.height - 1);
        uint8_t* row = plane + r * stride;
        std::memcpy(row, layout_.Row(y), layout_.width);
        PadRow(row, layout_.width, stride);
    }
}

const uint8_t* CGreyRows::RowsInPlace(uint32_t blockRow, ptrdiff_t& rowStep) {
    if (size_t(blockRow) * 8 + 8 > layout_.height) return nullptr;
    rowStep = layout_.rowStep;
    return layout_.Row(blockRow * 8);
}

namespace {

// Codes `count` blocks side by side from `plane` on, two at a time, the last one alone.
void CodeBlocks(CJpegEncoder& encoder, const uint8_t* plane, ptrdiff_t stride, uint32_t count) {
    uint32_t column = 0;
    for (; column + 2 <= count; column += 2)
        encoder.CodeLuminancePair(plane + column * 8, plane + column * 8 + 8, stride);
    if (column < count) encoder.CodeLuminanceBlock(plane + column * 8, stride);
}

// The row loops below are written so that the compiler vectorises them; their AVX2 clones
// compute exactly what the generic ones do, in integers.

// Splits `count` blue, green, red pixels into three rows of one colour each.
SORVEL_VECTOR_CLONES void SplitRow(const uint8_t* __restrict bgr, size_t count, uint8_t* __restrict red,
                                   uint8_t* __restrict green, uint8_t* __restrict blue) {
    for (size_t x = 0; x < count; ++x) {
        blue[x] = bgr[3 * x];
        green[x] = bgr[3 * x + 1];
        red[x] = bgr[3 * x + 2];
    }
}

// Table luminance (in its exact integer form) of `count` pixels.
SORVEL_VECTOR_CLONES void LuminanceRow(const uint8_t* __restrict red, const uint8_t* __restrict green,
                                       const uint8_t* __restrict blue, size_t count, uint8_t* __restrict luma) {
    for (size_t x = 0; x < count; ++x) luma[x] = static_cast<uint8_t>(colour::Luminance(red[x], green[x], blue[x]));
}

// Colour rows of one image row.
struct ColourRow {
    const uint8_t* red;
    const uint8_t* green;
    const uint8_t* blue;
};

// The Cb and Cr of the 2 x 2 groups `begin` to `end` whose pixels are all the last column's
// (those past it repeat it): `topLast` and `bottomLast` are the two rows' last pixels.
void LastGroups(const uint8_t* topLast, const uint8_t* bottomLast, size_t begin, size_t end, uint8_t* cb, uint8_t* cr) {
    if (begin >= end) return;
    // The mean of four samples, two of each row.
    const int blue = (topLast[0] + bottomLast[0]) >> 1, green = (topLast[1] + bottomLast[1]) >> 1,
              red = (topLast[2] + bottomLast[2]) >> 1;
    std::memset(cb + begin, 128 + colour::CbOffset(red, green, blue), end - begin);
    std::memset(cr + begin, 128 + colour::CrOffset(red, green, blue), end - begin);
}

// The chrominance of `count` groups wholly inside the rows.
SORVEL_VECTOR_CLONES void ChrominanceRow(const uint8_t* __restrict topRed, const uint8_t* __restrict topGreen,
                                         const uint8_t* __restrict topBlue, const uint8_t* __restrict bottomRed,
                                         const uint8_t* __restrict bottomGreen, const uint8_t* __restrict bottomBlue,
                                         size_t count, uint8_t* __restrict cb, uint8_t* __restrict cr) {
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
    const size_t inside = width / 2;  // groups wholly inside the rows
    const bool wide = HasAvx2();
    colours_.resize(width * 3 * 2);
    for (uint32_t r = 0; r < 8; ++r) {
        const uint8_t* source[2];
        uint8_t* y[2];
        for (int i = 0; i < 2; ++i) {
            source[i] = layout_.Row(std::min(mcuRow * 16 + 2 * r + i, layout_.height - 1));
            y[i] = luma + (2 * r + i) * lumaStride;
        }
        uint8_t* cbRow = cb + r * chromaStride;
        uint8_t* crRow = cr + r * chromaStride;
        // The vector unit takes runs of 32 pixels, all but the last one of an odd width; the
        // rest of the rows go through the plain loops, from column `done` on.
        const size_t done = wide ? ConvertBgrRowPairAvx2(source[0], source[1], width, y[0], y[1], cbRow, crRow) : 0;
        if (const size_t rest = width - done) {
            ColourRow rows[2];
            for (int i = 0; i < 2; ++i) {
                uint8_t* red = colours_.data() + i * width * 3;
                rows[i] = {red, red + rest, red + 2 * rest};
                SplitRow(source[i] + 3 * done, rest, red, red + rest, red + 2 * rest);
                LuminanceRow(rows[i].red, rows[i].green, rows[i].blue, rest, y[i] + done);
            }
            const size_t firstGroup = done / 2;
            ChrominanceRow(rows[0].red, rows[0].green, rows[0].blue, rows[1].red, rows[1].green, rows[1].blue,
                           inside - firstGroup, cbRow + firstGroup, crRow + firstGroup);
        }
        for (int i = 0; i < 2; ++i) PadRow(y[i], uint32_t(width), lumaStride);
        LastGroups(source[0] + 3 * (width - 1), source[1] + 3 * (width - 1), inside, chromaStride, cbRow, crRow);
    }
}

void CBgrRows::Prefetch(uint32_t mcuRow, uint32_t mcuColumn) {
    // The last byte of the MCU's 48 in each of its image rows: as MCUs start 48 bytes apart,
    // every cache line of a row holds the last byte of one of them. Rows below the image
    // repeat the last one, which is already asked for.
    const uint32_t first = mcuRow * 16;
    if (first >= layout_.height) return;
    const size_t last = std::min<size_t>(size_t(mcuColumn) * 48 + 47, size_t(layout_.width) * 3 - 1);
    const uint8_t* at = layout_.Row(first) + last;
    for (uint32_t r = 0, rows = std::min<uint32_t>(16, layout_.height - first); r < rows; ++r, at += layout_.rowStep)
        __builtin_prefetch(at, 0, 2);
}

int32_t EncodeGreyJpeg(IGreyBlockRows& rows, uint32_t width, uint32_t height, int quality, uint32_t dpi, uint8_t* out,
                       size_t capacity, const GrowOutput* grow) {
    if (const int32_t error = CheckArguments(width, height, quality)) return error;
    CJpegEncoder encoder(StreamKind::Grey, quality, out, LimitCapacity(capacity), grow);
    const uint32_t blockColumns = (width + 7) / 8, blockRows = (height + 7) / 8;
    const size_t stride = size_t(blockColumns) * 8;
    std::vector<uint8_t> plane(stride * 8);
    // Block rows inside the image are coded where they lie, their pairs of whole blocks
    // straight from the image rows and the one or two blocks after them from a padded copy;
    // the others from a filled plane.
    constexpr uint32_t kTailWidth = 16;
    uint8_t tail[8 * kTailWidth];
    const uint32_t wholePairs = width / 16;
    for (uint32_t blockRow = 0; blockRow < blockRows && encoder.Fits(); ++blockRow) {
        encoder.BeforeRow();
        ptrdiff_t rowStep = 0;
        const uint8_t* inPlace = rows.RowsInPlace(blockRow, rowStep);
        if (!inPlace) {
            rows.Fill(blockRow, plane.data(), stride);
            CodeBlocks(encoder, plane.data(), ptrdiff_t(stride), blockColumns);
            continue;
        }
        // The next block row's pixels are asked into the cache while this one is coded: in each
        // of its rows, one byte of every cache line (the 64th of every fourth pair's).
        ptrdiff_t nextStep = 0;
        const uint8_t* next = rows.RowsInPlace(blockRow + 1, nextStep);
        for (uint32_t pair = 0; pair < wholePairs; ++pair) {
            if (next && pair % 4 == 0) {
                const uint8_t* at = next + std::min<size_t>(size_t(pair) * 16 + 63, width - 1);
                for (int r = 0; r < 8; ++r, at += nextStep) __builtin_prefetch(at, 0, 2);
            }
            encoder.CodeLuminancePair(inPlace + pair * 16, inPlace + pair * 16 + 8, rowStep);
        }
        const uint32_t done = wholePairs * 16, rest = width - done;
        if (rest == 0) continue;
        for (uint32_t r = 0; r < 8; ++r) {
            const uint8_t* row = inPlace + ptrdiff_t(r) * rowStep;
            std::memcpy(tail + r * kTailWidth, row + done, rest);
            std::memset(tail + r * kTailWidth + rest, row[width - 1], kTailWidth - rest);
        }
        CodeBlocks(encoder, tail, ptrdiff_t(kTailWidth), blockColumns - wholePairs * 2);
    }
    return Finish(encoder, width, height, dpi);
}

int32_t EncodeColourJpeg(IColourMcuRows& rows, uint32_t width, uint32_t height, int quality, uint32_t dpi, uint8_t* out,
                         size_t capacity, const GrowOutput* grow) {
    if (const int32_t error = CheckArguments(width, height, quality)) return error;
    CJpegEncoder encoder(StreamKind::Colour, quality, out, LimitCapacity(capacity), grow);
    const uint32_t mcuColumns = (width + 15) / 16, mcuRows = (height + 15) / 16;
    const size_t lumaStride = size_t(mcuColumns) * 16, chromaStride = lumaStride / 2;
    std::vector<uint8_t> luma(lumaStride * 16), cb(chromaStride * 8), cr(chromaStride * 8);
    const ptrdiff_t ls = ptrdiff_t(lumaStride), cs = ptrdiff_t(chromaStride);
    for (uint32_t mcuRow = 0; mcuRow < mcuRows && encoder.Fits(); ++mcuRow) {
        encoder.BeforeRow();
        rows.Fill(mcuRow, luma.data(), cb.data(), cr.data(), lumaStride);
        const bool prefetch = mcuRow + 1 < mcuRows;
        for (uint32_t column = 0; column < mcuColumns; ++column) {
            if (prefetch) rows.Prefetch(mcuRow + 1, column);
            const uint8_t* y = luma.data() + column * 16;
            encoder.CodeLuminancePair(y, y + 8, ls);
            encoder.CodeLuminancePair(y + 8 * ls, y + 8 * ls + 8, ls);
            encoder.CodeChrominancePair(cb.data() + column * 8, cr.data() + column * 8, cs);
        }
    }
    return Finish(encoder, width, height, dpi);
}

}  // namespace imaging::jpeg
