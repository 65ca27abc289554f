// The block coder: the Huffman coding of quantised blocks and the stuffed bit writer.
#include "imaging/JpegEncoder.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "imaging/JpegBlockTransform.h"
#include "imaging/VectorClones.h"

namespace imaging::jpeg {
namespace {

// Number of significant bits of a magnitude (0 for 0), without a branch on zero (a zero DC
// difference is common and unpredictable).
inline int SizeOf(uint32_t magnitude) { return 63 - std::countl_zero(uint64_t(magnitude) << 1 | 1); }

inline bool HasFfByte(uint32_t word) {
    const uint32_t inverted = ~word;  // an FF byte becomes a zero byte
    return ((inverted - 0x01010101u) & ~inverted & 0x80808080u) != 0;
}

}  // namespace

// Each code as a field with the value bits behind it, by symbol (the DC size, or run x 16 +
// size): bits 0-26 the code shifted left by the size, which leaves the size's bits for the
// value, and bits 27-31 the field's length, the code's length plus the size. Codes are at most
// 16 bits and sizes 11, so both parts fit.
struct HuffmanFields {
    static constexpr int kLengthShift = 27;
    static constexpr uint32_t kCodeMask = (1u << kLengthShift) - 1;
    std::array<uint32_t, 12> dc;
    std::array<uint32_t, 256> ac;

    static uint32_t Field(HuffmanCode code, int size) {
        return (uint32_t(code.code) << size) | (uint32_t(code.length + size) << kLengthShift);
    }
    explicit HuffmanFields(const HuffmanCodes& codes) {
        for (size_t size = 0; size < dc.size(); ++size) dc[size] = Field(codes.dc[size], int(size));
        for (size_t symbol = 0; symbol < ac.size(); ++symbol) ac[symbol] = Field(codes.ac[symbol], int(symbol & 15));
    }
};

namespace {

const HuffmanFields& HuffmanFieldsFor(Component component) {
    static const HuffmanFields luminance(HuffmanCodesFor(Component::Luminance));
    static const HuffmanFields chrominance(HuffmanCodesFor(Component::Chrominance));
    return component == Component::Luminance ? luminance : chrominance;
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
      luminance_{luminanceReciprocals_.data(), &HuffmanFieldsFor(Component::Luminance)},
      cb_{chrominanceReciprocals_.data(), &HuffmanFieldsFor(Component::Chrominance)},
      cr_{chrominanceReciprocals_.data(), &HuffmanFieldsFor(Component::Chrominance)} {
    const size_t header = kind == StreamKind::Grey ? kGreyHeaderSize : kColourHeaderSize;
    fits_ = capacity >= header + 2;
    next_ = out + (fits_ ? header : 0);
    end_ = out + (fits_ ? capacity - 2 : 0);  // room for the end marker stays free
    ToTransposed(QuantTableFor(Component::Luminance, quality), luminanceReciprocals_);
    ToTransposed(QuantTableFor(Component::Chrominance, quality), chrominanceReciprocals_);
}

inline void CJpegEncoder::CodeBlock(const QuantisedBlock& block, ComponentState& component) {
    const uint64_t nonZero = block.nonZero;
    const int16_t* values = block.values;

    // Fields go into a 64-bit buffer from its low end; every complete 32-bit word leaves it as
    // soon as it is full, so that fewer than 32 bits stay buffered between blocks. The buffer
    // and the output position live in registers while the block is coded; a word with an FF
    // byte or near the end of the buffer goes through EmitWord.
    uint64_t buffer = buffer_;
    int buffered = bufferedBits_;
    uint8_t* next = next_;
    auto put = [&](uint32_t field, int length) {
        buffer = (buffer << length) | field;
        buffered += length;
        if (buffered < 32) return;
        buffered -= 32;
        const uint32_t word = static_cast<uint32_t>(buffer >> buffered);
        if (end_ - next >= 8 && !HasFfByte(word)) {
            const uint32_t bigEndian = __builtin_bswap32(word);
            std::memcpy(next, &bigEndian, sizeof bigEndian);
            next += 4;
        } else {
            next_ = next;
            EmitWord(word);
            next = next_;
        }
    };

    const HuffmanFields& codes = *component.codes;
    // A code's field with the value's bits.
    auto putCoded = [&](uint32_t field, uint32_t bits) {
        put((field & HuffmanFields::kCodeMask) | bits, int(field >> HuffmanFields::kLengthShift));
    };
    const int diff = values[0] - component.previousDc;
    component.previousDc = values[0];
    {
        const int sign = diff >> 31;
        const int size = SizeOf(uint32_t((diff ^ sign) - sign));
        putCoded(codes.dc[size], uint32_t(diff + sign) & ((1u << size) - 1));
    }

    // The AC coefficients' mask from bit 0 on; each step shifts out a run of zeros and the
    // coefficient behind it, which leaves the run as the count of trailing zeros.
    uint64_t rest = nonZero >> 1;
    int index = 0;  // zig-zag index of the last coefficient coded
    while (rest) {
        int run = std::countr_zero(rest);
        index += run + 1;
        rest = (rest >> run) >> 1;
        for (; run >= 16; run -= 16) putCoded(codes.ac[0xF0], 0);
        const int value = values[kZigZagToTransposed[index]];
        const int sign = value >> 31;
        const int size = SizeOf(uint32_t((value ^ sign) - sign));
        putCoded(codes.ac[run * 16 + size], uint32_t(value + sign) & ((1u << size) - 1));
    }
    if (index != 63) putCoded(codes.ac[0x00], 0);
    buffer_ = buffer;
    bufferedBits_ = buffered;
    next_ = next;
}

SORVEL_BIT_CLONES void CJpegEncoder::CodePair(const uint8_t* first, const uint8_t* second, ptrdiff_t stride,
                                              ComponentState& firstComponent, ComponentState& secondComponent) {
    QuantisedBlock firstBlock, secondBlock;
    TransformBlockPair(first, second, stride, firstComponent.reciprocals, firstBlock, secondBlock);
    CodeBlock(firstBlock, firstComponent);
    CodeBlock(secondBlock, secondComponent);
}

void CJpegEncoder::CodeLuminanceBlock(const uint8_t* samples, ptrdiff_t stride) {
    QuantisedBlock block;
    TransformBlock(samples, stride, luminance_.reciprocals, block);
    CodeBlock(block, luminance_);
}

void CJpegEncoder::CodeLuminancePair(const uint8_t* left, const uint8_t* right, ptrdiff_t stride) {
    CodePair(left, right, stride, luminance_, luminance_);
}

void CJpegEncoder::CodeChrominancePair(const uint8_t* cb, const uint8_t* cr, ptrdiff_t stride) {
    CodePair(cb, cr, stride, cb_, cr_);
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
