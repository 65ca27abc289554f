// The block coder. The DCT works on eight columns (then eight rows) at once in 32-bit lanes;
// every lane computes exactly the integer flow of the scalar definition, so the coefficients
// do not depend on the vector width the compiler chooses.
#include "imaging/JpegEncoder.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "imaging/VectorClones.h"

namespace imaging::jpeg {
namespace {

using Lanes = int32_t __attribute__((vector_size(32)));

// One 8-point pass of the fixed-point DCT (factors scaled by 1024, each product shifted right
// by 10). With `LevelShift` the sums subtract 2 x 128, which levels the samples to -128..127.
template <bool LevelShift>
inline void Dct8(Lanes (&x)[8]) {
    constexpr int shift = LevelShift ? 256 : 0;
    const Lanes s07 = x[0] + x[7] - shift, s16 = x[1] + x[6] - shift;
    const Lanes s25 = x[2] + x[5] - shift, s34 = x[3] + x[4] - shift;
    const Lanes out0 = (((s07 + s34) + (s16 + s25)) * 362) >> 10;
    const Lanes out4 = (((s07 + s34) - (s16 + s25)) * 362) >> 10;
    const Lanes a = s07 - s34, b = s16 - s25;
    const Lanes p = ((a - b) * 724) >> 10;
    const Lanes out2 = ((p + b) * 669) >> 10;
    const Lanes out6 = ((p - b) * 277) >> 10;
    const Lanes u = x[7] - x[0], v = x[5] - x[2], d34 = x[3] - x[4], d16 = x[1] - x[6];
    const Lanes e = v - u;
    const Lanes z = ((u + d34) * 724) >> 10;
    const Lanes w = ((d16 - e + d34) * 724) >> 10;
    const Lanes t1 = ((e + w) * 1338) >> 10;
    const Lanes t2 = ((w - e) * 554) >> 10;
    x[0] = out0;
    x[1] = ((t1 - z - v) * 461) >> 10;
    x[2] = out2;
    x[3] = ((v - t2 - z) * 261) >> 10;
    x[4] = out4;
    x[5] = ((z - t2 - v) * 1312) >> 10;
    x[6] = out6;
    x[7] = ((t1 + z + v) * -308) >> 10;
}

// Transposes eight rows of eight lanes.
inline void Transpose(Lanes (&m)[8]) {
    Lanes t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(m[i], m[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[i + 1] = __builtin_shufflevector(m[i], m[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int i = 0; i < 8; i += 4) {
        for (int j = 0; j < 2; ++j) {
            u[i + 2 * j] = __builtin_shufflevector(t[i + j], t[i + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            u[i + 2 * j + 1] = __builtin_shufflevector(t[i + j], t[i + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    }
    for (int i = 0; i < 4; ++i) {
        m[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        m[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// After the two passes lane r of vector k holds F(r, k); the coder keeps coefficients in that
// transposed order (index k x 8 + r). This table maps a zig-zag index to it.
constexpr std::array<uint8_t, 64> MakeZigZagToTransposed() {
    std::array<uint8_t, 64> map{};
    for (int i = 0; i < 64; ++i) map[i] = static_cast<uint8_t>(kZigZag[i].column * 8 + kZigZag[i].row);
    return map;
}
constexpr std::array<uint8_t, 64> kZigZagToTransposed = MakeZigZagToTransposed();

// Moves the bits of a mask in transposed order to zig-zag order, one byte of it at a time.
using BitSpread = std::array<std::array<uint64_t, 256>, 8>;
constexpr BitSpread MakeBitSpread() {
    std::array<int, 64> zigzagOf{};
    for (int i = 0; i < 64; ++i) zigzagOf[kZigZagToTransposed[i]] = i;
    BitSpread spread{};
    for (int byte = 0; byte < 8; ++byte)
        for (int value = 0; value < 256; ++value)
            for (int bit = 0; bit < 8; ++bit)
                if (value & (1 << bit)) spread[byte][value] |= uint64_t{1} << zigzagOf[byte * 8 + bit];
    return spread;
}
constexpr BitSpread kBitSpread = MakeBitSpread();

void ToTransposed(const QuantTable& table, std::array<int32_t, 64>& reciprocals) {
    for (int i = 0; i < 64; ++i) reciprocals[kZigZagToTransposed[i]] = table.reciprocals[i];
}

// Quantised coefficients of one block in transposed order, and the mask of the non-zero ones
// (bit k x 8 + r).
struct QuantisedBlock {
    alignas(32) int32_t values[64];
    uint64_t nonZero;
};

// DCT and quantisation of one block. Integer lanes only, so the AVX2 clone computes exactly
// what the generic one does.
SORVEL_VECTOR_CLONES void TransformBlock(const uint8_t* samples, ptrdiff_t stride,
                                                                       const int32_t* reciprocals,
                                                                       QuantisedBlock& block) {
    Lanes m[8];
    for (int row = 0; row < 8; ++row) {
        const uint8_t* p = samples + row * stride;
        m[row] = Lanes{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};  // one zero-extending load
    }
    Dct8<true>(m);  // columns: lane c of m[k] is output k of column c
    Transpose(m);
    Dct8<false>(m);  // rows: lane r of m[k] is F(r, k)

    // Quantisation by reciprocals, rounding half away from zero; lane r of vector k also sets
    // bit 8 x (k mod 4) + r of one of two 32-bit masks when the value is not zero.
    constexpr Lanes kLaneBit = {1, 2, 4, 8, 16, 32, 64, 128};
    Lanes low = {}, high = {};
    for (int k = 0; k < 8; ++k) {
        Lanes reciprocal;
        std::memcpy(&reciprocal, reciprocals + 8 * k, sizeof reciprocal);
        const Lanes sign = m[k] >> 31;
        const Lanes magnitude = (m[k] ^ sign) - sign;
        const Lanes quantised = (magnitude * reciprocal + 16384) >> 15;
        const Lanes value = (quantised ^ sign) - sign;
        std::memcpy(block.values + 8 * k, &value, sizeof value);
        const Lanes bits = (value != 0) & (kLaneBit << (8 * (k & 3)));
        (k < 4 ? low : high) |= bits;
    }
    uint32_t lowMask = 0, highMask = 0;
    for (int r = 0; r < 8; ++r) {
        lowMask |= uint32_t(low[r]);
        highMask |= uint32_t(high[r]);
    }
    block.nonZero = lowMask | (uint64_t(highMask) << 32);
}

// Number of significant bits of a magnitude (0 for 0).
inline int SizeOf(uint32_t magnitude) { return 32 - std::countl_zero(magnitude); }

inline bool HasFfByte(uint32_t word) {
    const uint32_t inverted = ~word;  // an FF byte becomes a zero byte
    return ((inverted - 0x01010101u) & ~inverted & 0x80808080u) != 0;
}

}  // namespace

uint32_t JpegStuffWord(uint32_t word, uint8_t* out) {
    if (!HasFfByte(word)) {
        out[0] = static_cast<uint8_t>(word >> 24);
        out[1] = static_cast<uint8_t>(word >> 16);
        out[2] = static_cast<uint8_t>(word >> 8);
        out[3] = static_cast<uint8_t>(word);
        return 0;
    }
    uint32_t inserted = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t value = static_cast<uint8_t>(word >> shift);
        *out++ = value;
        if (value == 0xFF) {
            *out++ = 0;
            inserted += 8;
        }
    }
    return inserted;
}

CJpegEncoder::CJpegEncoder(StreamKind kind, int quality, uint8_t* out, size_t capacity, const GrowOutput* grow)
    : kind_(kind),
      quality_(quality),
      out_(out),
      grow_(grow),
      luminance_{luminanceReciprocals_.data(), &HuffmanCodesFor(Component::Luminance)},
      cb_{chrominanceReciprocals_.data(), &HuffmanCodesFor(Component::Chrominance)},
      cr_{chrominanceReciprocals_.data(), &HuffmanCodesFor(Component::Chrominance)} {
    const size_t header = kind == StreamKind::Grey ? kGreyHeaderSize : kColourHeaderSize;
    fits_ = capacity >= header + 2;
    next_ = out + (fits_ ? header : 0);
    end_ = out + (fits_ ? capacity - 2 : 0);  // room for the end marker stays free
    ToTransposed(QuantTableFor(Component::Luminance, quality), luminanceReciprocals_);
    ToTransposed(QuantTableFor(Component::Chrominance, quality), chrominanceReciprocals_);
}

void CJpegEncoder::CodeLuminanceBlock(const uint8_t* samples, ptrdiff_t stride) {
    CodeBlock(samples, stride, luminance_);
}
void CJpegEncoder::CodeCbBlock(const uint8_t* samples, ptrdiff_t stride) { CodeBlock(samples, stride, cb_); }
void CJpegEncoder::CodeCrBlock(const uint8_t* samples, ptrdiff_t stride) { CodeBlock(samples, stride, cr_); }

void CJpegEncoder::CodeBlock(const uint8_t* samples, ptrdiff_t stride, ComponentState& component) {
    QuantisedBlock block;
    TransformBlock(samples, stride, component.reciprocals, block);
    uint64_t nonZero = 0;
    for (int byte = 0; byte < 8; ++byte) nonZero |= kBitSpread[byte][(block.nonZero >> (8 * byte)) & 0xFF];
    const int32_t* values = block.values;

    const HuffmanCodes& codes = *component.codes;
    const int diff = values[0] - component.previousDc;
    component.previousDc = values[0];
    {
        const int sign = diff >> 31;
        const int size = SizeOf(uint32_t((diff ^ sign) - sign));
        const HuffmanCode code = codes.dc[size];
        const uint32_t bits = uint32_t(diff + sign) & ((1u << size) - 1);
        PutBits((uint32_t(code.code) << size) | bits, code.length + size);
    }

    uint64_t pending = nonZero & ~uint64_t{1};
    int last = 0;
    while (pending) {
        const int index = std::countr_zero(pending);
        pending &= pending - 1;
        int run = index - last - 1;
        last = index;
        for (; run >= 16; run -= 16) PutBits(codes.ac[0xF0].code, codes.ac[0xF0].length);
        const int value = values[kZigZagToTransposed[index]];
        const int sign = value >> 31;
        const int size = SizeOf(uint32_t((value ^ sign) - sign));
        const HuffmanCode code = codes.ac[run * 16 + size];
        const uint32_t bits = uint32_t(value + sign) & ((1u << size) - 1);
        PutBits((uint32_t(code.code) << size) | bits, code.length + size);
    }
    if (last != 63) PutBits(codes.ac[0x00].code, codes.ac[0x00].length);
}

// Fields go into a 64-bit buffer from its low end; every complete 32-bit word leaves it as
// soon as it is full, so that fewer than 32 bits stay buffered between calls.
inline void CJpegEncoder::PutBits(uint32_t bits, int count) {
    buffer_ = (buffer_ << count) | bits;
    bufferedBits_ += count;
    if (bufferedBits_ >= 32) {
        bufferedBits_ -= 32;
        EmitWord(static_cast<uint32_t>(buffer_ >> bufferedBits_));
    }
}

void CJpegEncoder::Grow() {
    if (!grow_ || !fits_) return;
    const size_t capacity = std::min<size_t>((*grow_)(size_t(next_ - out_)), INT32_MAX);
    if (out_ + capacity - 2 > end_) end_ = out_ + capacity - 2;
}

void CJpegEncoder::EmitWord(uint32_t word) {
    if (end_ - next_ < 8) Grow();
    if (end_ - next_ >= 8) {
        next_ += 4 + JpegStuffWord(word, next_) / 8;
        return;
    }
    for (int shift = 24; shift >= 0; shift -= 8) EmitByte(static_cast<uint8_t>(word >> shift));
}

void CJpegEncoder::EmitByte(uint8_t value) {
    const ptrdiff_t needed = value == 0xFF ? 2 : 1;
    if (end_ - next_ < needed) Grow();
    if (end_ - next_ < needed) {
        fits_ = false;
        next_ = end_;
        return;
    }
    *next_++ = value;
    if (value == 0xFF) *next_++ = 0;
}

size_t CJpegEncoder::Finish(uint32_t width, uint32_t height, uint32_t dpi) {
    if (const int partial = bufferedBits_ % 8) {  // pad the last byte with 1-bits
        const int pad = 8 - partial;
        buffer_ = (buffer_ << pad) | ((1u << pad) - 1);
        bufferedBits_ += pad;
    }
    for (; bufferedBits_ > 0; bufferedBits_ -= 8) EmitByte(static_cast<uint8_t>(buffer_ >> (bufferedBits_ - 8)));
    if (!fits_) return 0;
    *next_++ = 0xFF;
    *next_++ = 0xD9;
    if (kind_ == StreamKind::Grey) WriteGreyHeader(out_, width, height, dpi, quality_);
    else WriteColourHeader(out_, width, height, dpi, quality_);
    return static_cast<size_t>(next_ - out_);
}

}  // namespace imaging::jpeg
