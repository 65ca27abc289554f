// Codes whole images as grey or colour (4:2:0) baseline JPEG streams into a caller's buffer.
// This is the interface for every user that holds its own output memory (the writers with
// their buffer strategies, TIFF pages); the stream never runs past the given capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/ImageResults.h"
#include "imaging/JpegEncoder.h"

namespace imaging::jpeg {

// Results besides a positive stream length (kNoMemory also when the stream does not fit).
using imaging::kEmptyImage;
using imaging::kNoImage;
using imaging::kNoMemory;
inline constexpr int32_t kBadQuality = kOutOfRange;

// Largest width or height a JPEG frame can carry.
inline constexpr uint32_t kMaxDimension = 65535;

// Gives the samples of a grey image one block row at a time.
class IGreyBlockRows {
public:
    virtual ~IGreyBlockRows() = default;
    // Fills 8 rows of `stride` bytes (the width rounded up to whole blocks) with the image rows
    // 8 x `blockRow` onward, top to bottom; samples right of or below the image repeat the
    // last column and the last row.
    virtual void Fill(uint32_t blockRow, uint8_t* plane, size_t stride) = 0;
    // The image rows 8 x `blockRow` onward where they lie, when all 8 are in the image: the
    // top one, with `rowStep` set to the step to the next one down; null when only Fill gives
    // them.
    virtual const uint8_t* RowsInPlace(uint32_t /*blockRow*/, ptrdiff_t& /*rowStep*/) { return nullptr; }
};

// Gives the samples of a colour image one row of MCUs (16 image rows) at a time.
class IColourMcuRows {
public:
    virtual ~IColourMcuRows() = default;
    // Fills 16 rows of luminance (`lumaStride` bytes, the width rounded up to whole MCUs)
    // and 8 rows of Cb and Cr (half that stride), padded like the grey rows.
    virtual void Fill(uint32_t mcuRow, uint8_t* luma, uint8_t* cb, uint8_t* cr, size_t lumaStride) = 0;
    // Brings the pixels of MCU `mcuColumn` of row `mcuRow` towards the cache. The coder asks
    // for the next row's MCUs while it codes a row, so that Fill finds them there and does not
    // wait for memory; a source need not do anything.
    virtual void Prefetch(uint32_t /*mcuRow*/, uint32_t /*mcuColumn*/) {}
};

// Image rows in memory, `rowStep` bytes from one image row to the next one down (negative for
// a bottom-up DIB, whose top row is stored last).
struct RowLayout {
    const uint8_t* topRow;
    ptrdiff_t rowStep;
    uint32_t width;
    uint32_t height;
    const uint8_t* Row(uint32_t y) const { return topRow + ptrdiff_t(y) * rowStep; }
};

// 8-bit grey rows.
class CGreyRows final : public IGreyBlockRows {
public:
    explicit CGreyRows(const RowLayout& layout) : layout_(layout) {}
    void Fill(uint32_t blockRow, uint8_t* plane, size_t stride) override;
    const uint8_t* RowsInPlace(uint32_t blockRow, ptrdiff_t& rowStep) override;

private:
    RowLayout layout_;
};

// 24-bit rows of blue, green, red pixels, converted with the fixed-point tables: luminance
// per pixel, chrominance per 2 x 2 group from the group's mean colour.
class CBgrRows final : public IColourMcuRows {
public:
    explicit CBgrRows(const RowLayout& layout) : layout_(layout) {}
    void Fill(uint32_t mcuRow, uint8_t* luma, uint8_t* cb, uint8_t* cr, size_t lumaStride) override;
    void Prefetch(uint32_t mcuRow, uint32_t mcuColumn) override;

private:
    RowLayout layout_;
    std::vector<uint8_t> colours_;  // two image rows split into red, green and blue rows
};

// Codes the image into `out` (`capacity` bytes, and what `grow` adds, see CJpegEncoder) at
// quality 1..99 with `dpi` in both densities. Returns the stream length, kBadQuality,
// kEmptyImage (a zero side or one beyond kMaxDimension) or kNoMemory when the stream would not
// fit.
int32_t EncodeGreyJpeg(IGreyBlockRows& rows, uint32_t width, uint32_t height, int quality, uint32_t dpi, uint8_t* out,
                       size_t capacity, const GrowOutput* grow = nullptr);
int32_t EncodeColourJpeg(IColourMcuRows& rows, uint32_t width, uint32_t height, int quality, uint32_t dpi, uint8_t* out,
                         size_t capacity, const GrowOutput* grow = nullptr);

// Pads a row of `width` samples to `stride` by repeating its last sample.
void PadRow(uint8_t* row, uint32_t width, size_t stride);

}  // namespace imaging::jpeg
