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
// difference is common and unpredictable). The count of leading zeros is below 64, so 63 minus
// it is the exclusive or: one LZCNT and one XOR, or the index of the highest set bit alone where
// the processor has no LZCNT (the subtraction added two instructions to every coefficient).
inline uint32_t SizeOf(uint32_t magnitude) { return uint32_t(std::countl_zero(uint64_t(magnitude) << 1 | 1)) ^ 63; }

inline bool HasFfByte(uint64_t bytes) {
    const uint64_t inverted = ~bytes;  // an FF byte becomes a zero byte
    return ((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) != 0;
}

}  // namespace

// Each code shifted left by its symbol's size, which leaves the size's bits for the value, and
// the length of the whole field (the code's length plus the size), by symbol (the DC size, or
// run x 16 + size). Codes are at most 16 bits and sizes 11: a field is at most 27 bits.
struct HuffmanFields {
    std::array<uint32_t, 12> dcCode;
    std::array<uint8_t, 12> dcLength;
    std::array<uint32_t, 256> acCode;
    std::array<uint8_t, 256> acLength;

    explicit HuffmanFields(const HuffmanCodes& codes) {
        for (size_t size = 0; size < dcCode.size(); ++size) {
            dcCode[size] = uint32_t(codes.dc[size].code) << size;
            dcLength[size] = uint8_t(codes.dc[size].length + size);
        }
        for (size_t symbol = 0; symbol < acCode.size(); ++symbol) {
            const size_t size = symbol & 15;
            acCode[symbol] = uint32_t(codes.ac[symbol].code) << size;
            acLength[symbol] = uint8_t(codes.ac[symbol].length + size);
        }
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
    // Each byte is stored with a 00 behind it, which the next byte overwrites unless the byte
    // was FF: no branch on the data.
    uint8_t* at = out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t value = static_cast<uint8_t>(word >> shift);
        at[0] = value;
        at[1] = 0;
        at += value == 0xFF ? 2 : 1;
    }
    return uint32_t(at - out - 4) * 8;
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
    staged_ = staging_.data();
    next_ = out + (fits_ ? header : 0);
    end_ = out + (fits_ ? capacity - 2 : 0);  // room for the end marker stays free
    ToTransposed(QuantTableFor(Component::Luminance, quality), luminanceReciprocals_);
    ToTransposed(QuantTableFor(Component::Chrominance, quality), chrominanceReciprocals_);
}

inline void CJpegEncoder::CodeBlock(const QuantisedPair& pair, int half, ComponentState& component) {
    const uint64_t nonZero = pair.nonZero[half];
    const int16_t* const bits = pair.bits + 8 * half;
    const uint16_t* const magnitudes = pair.magnitudes + 8 * half;

    // Fields go into a 64-bit buffer from its low end. A flush stores all eight bytes of the
    // buffered bits, the oldest first, and keeps the staging position behind the whole bytes
    // among them: fewer than 8 bits stay buffered, so two fields (at most 27 bits each) may
    // follow before the next flush. No test for FF bytes or the output's end is needed here.
    uint64_t buffer = buffer_;
    uint32_t buffered = bufferedBits_;
    uint8_t* staged = staged_;
    auto put = [&](uint32_t field, uint32_t length) {
        buffer = (buffer << length) | field;
        buffered += length;
    };
    auto flush = [&] {
        // With nothing buffered the shift is 0 and no byte counts.
        const uint64_t bigEndian = __builtin_bswap64(buffer << ((64 - buffered) & 63));
        std::memcpy(staged, &bigEndian, sizeof bigEndian);
        staged += buffered / 8;
        buffered %= 8;
    };

    const HuffmanFields& codes = *component.codes;
    const int dc = bits[0] - (bits[0] >> 15);
    const int diff = dc - component.previousDc;
    component.previousDc = dc;
    {
        const int sign = diff >> 31;
        const uint32_t size = SizeOf(uint32_t((diff ^ sign) - sign));
        put(codes.dcCode[size] | (uint32_t(diff + sign) & ((1u << size) - 1)), codes.dcLength[size]);
    }

    // The AC coefficients' mask from the position behind the last coded one on, and that
    // position's entry of the zig-zag order: each step shifts out a run of zeros and the
    // coefficient behind it, which leaves the run as the count of trailing zeros.
    uint64_t rest = nonZero >> 1;
    const uint8_t* order = kZigZagToPair.data() + 1;
    // Codes the next coefficient after as many runs of 16 zeros as precede it. Each run's field
    // is flushed at once; of the others, at most two go in between flushes: the DC's and the
    // first coefficient's, then the second's and the third's, and so on.
    auto codeNext = [&] {
        const uint32_t run = uint32_t(std::countr_zero(rest));
        rest >>= run + 1;  // at most 63: `rest` starts with 63 bits
        const size_t at = order[run];
        order += run + 1;
        size_t symbol = size_t(run) * 16;
        for (; symbol >= 256; symbol -= 256) {
            put(codes.acCode[0xF0], codes.acLength[0xF0]);
            flush();
        }
        const uint32_t size = SizeOf(magnitudes[at]);
        symbol += size;
        put(codes.acCode[symbol] | (uint32_t(bits[at]) & ((1u << size) - 1)), codes.acLength[symbol]);
    };
    while (rest) {
        codeNext();
        flush();
        if (!rest) break;
        codeNext();
    }
    if (order != kZigZagToPair.data() + 64) put(codes.acCode[0x00], codes.acLength[0x00]);
    flush();
    buffer_ = buffer;
    bufferedBits_ = buffered;
    staged_ = staged;
}

SORVEL_BIT_CLONES void CJpegEncoder::CodePair(const uint8_t* first, const uint8_t* second, ptrdiff_t stride,
                                              ComponentState& firstComponent, ComponentState& secondComponent) {
    MakeRoomForPair();
    QuantisedPair pair;
    TransformBlockPair(first, second, stride, firstComponent.reciprocals, pair);
    CodeBlock(pair, 0, firstComponent);
    CodeBlock(pair, 1, secondComponent);
}

void CJpegEncoder::CodeLuminanceBlock(const uint8_t* samples, ptrdiff_t stride) {
    MakeRoomForPair();
    QuantisedPair pair;
    TransformBlock(samples, stride, luminance_.reciprocals, pair, 0);
    CodeBlock(pair, 0, luminance_);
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

void CJpegEncoder::Drain() {
    const uint8_t* from = staging_.data();
    const uint8_t* const to = staged_;
    staged_ = staging_.data();
    uint8_t* next = next_;
    for (; to - from >= 8; from += 8) {
        if (end_ - next < 16) {  // eight bytes stuffed take at most 16
            next_ = next;
            Grow();
            if (end_ - next < 16) break;
        }
        uint64_t bytes;
        std::memcpy(&bytes, from, sizeof bytes);
        if (!HasFfByte(bytes)) {
            std::memcpy(next, &bytes, sizeof bytes);
            next += 8;
            continue;
        }
        for (int half = 0; half < 2; ++half) {
            uint32_t word;
            std::memcpy(&word, from + 4 * half, sizeof word);
            next += 4 + JpegStuffWord(__builtin_bswap32(word), next) / 8;
        }
    }
    next_ = next;
    for (; from < to; ++from) EmitByte(*from);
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
    Drain();
    if (const uint32_t partial = bufferedBits_ % 8) {  // pad the last byte with 1-bits
        const uint32_t pad = 8 - partial;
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
