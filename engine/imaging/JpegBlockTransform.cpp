// The block transform in 128-bit lanes (SSE2, or plain vector code elsewhere), the choice of
// the pair transform, and the compile-time proof that the flow stays within 16 bits and its
// coefficients within 16384.
#include "imaging/JpegBlockTransform.h"

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/CpuFeatures.h"
#include "imaging/JpegDctFlow.h"

namespace imaging::jpeg {
namespace {

using Lanes = int16_t __attribute__((vector_size(16)));
using UnsignedLanes = uint16_t __attribute__((vector_size(16)));
using Pairs = int32_t __attribute__((vector_size(16)));
using Quads = int64_t __attribute__((vector_size(16)));

struct Ops128 {
    using Vector = Lanes;
    using Unsigned = UnsignedLanes;
    template <int16_t c>
    static Lanes MulHigh(Lanes x) {
#if defined(__SSE2__)
        return Lanes(_mm_mulhi_epi16(__m128i(x), _mm_set1_epi16(c)));
#else
        using Wide = int32_t __attribute__((vector_size(32)));
        return __builtin_convertvector((__builtin_convertvector(x, Wide) * c) >> 16, Lanes);
#endif
    }
    static UnsignedLanes MulHighUnsigned(UnsignedLanes x, UnsignedLanes c) {
#if defined(__SSE2__)
        return UnsignedLanes(_mm_mulhi_epu16(__m128i(x), __m128i(c)));
#else
        using Wide = uint32_t __attribute__((vector_size(32)));
        return __builtin_convertvector((__builtin_convertvector(x, Wide) * __builtin_convertvector(c, Wide)) >> 16,
                                       UnsignedLanes);
#endif
    }
    static UnsignedLanes Reciprocals(const uint16_t* at) {
        UnsignedLanes r;
        std::memcpy(&r, at, sizeof r);
        return r;
    }
    static Lanes UnpackLow16(Lanes a, Lanes b) { return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
    static Lanes UnpackHigh16(Lanes a, Lanes b) { return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15); }
    static Lanes UnpackLow32(Lanes a, Lanes b) {
        return Lanes(__builtin_shufflevector(Pairs(a), Pairs(b), 0, 4, 1, 5));
    }
    static Lanes UnpackHigh32(Lanes a, Lanes b) {
        return Lanes(__builtin_shufflevector(Pairs(a), Pairs(b), 2, 6, 3, 7));
    }
    static Lanes UnpackLow64(Lanes a, Lanes b) { return Lanes(__builtin_shufflevector(Quads(a), Quads(b), 0, 2)); }
    static Lanes UnpackHigh64(Lanes a, Lanes b) { return Lanes(__builtin_shufflevector(Quads(a), Quads(b), 1, 3)); }
};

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

// Bit i of the result: lane i of `a` (i < 8) or lane i - 8 of `b` is not zero.
uint32_t NonZeroBits(Lanes a, Lanes b) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i equal = _mm_packs_epi16(_mm_cmpeq_epi16(__m128i(a), zero), _mm_cmpeq_epi16(__m128i(b), zero));
    return ~uint32_t(_mm_movemask_epi8(equal)) & 0xFFFF;
#else
    uint32_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint32_t(a[i] != 0) << i | uint32_t(b[i] != 0) << (i + 8);
    return bits;
#endif
}

// A value of one pass as an affine form of the pass's eight inputs, each within [inputLow,
// inputHigh], plus the truncations' error within [errorLow, errorHigh]. Unlike a plain range it
// keeps what the flow's sums share, which gives bounds near the real ones. A value that may
// leave 16 bits stops the build.
struct Form {
    double weight[8]{};
    double constant = 0, errorLow = 0, errorHigh = 0;
    double inputLow = 0, inputHigh = 0;

    constexpr double Low() const {
        double low = constant + errorLow;
        for (double w : weight) low += w * (w > 0 ? inputLow : inputHigh);
        return low;
    }
    constexpr double High() const {
        double high = constant + errorHigh;
        for (double w : weight) high += w * (w > 0 ? inputHigh : inputLow);
        return high;
    }
    constexpr Form Checked() const {
        if (Low() < INT16_MIN || High() > INT16_MAX) throw "a value of the DCT leaves 16 bits";
        return *this;
    }
};
constexpr Form Input(int index, double low, double high) {
    Form form;
    form.weight[index] = 1;
    form.inputLow = low;
    form.inputHigh = high;
    return form.Checked();
}
constexpr Form operator+(Form a, const Form& b) {
    for (int i = 0; i < 8; ++i) a.weight[i] += b.weight[i];
    a.constant += b.constant;
    a.errorLow += b.errorLow;
    a.errorHigh += b.errorHigh;
    return a.Checked();
}
constexpr Form operator-(Form a, const Form& b) {
    for (int i = 0; i < 8; ++i) a.weight[i] -= b.weight[i];
    a.constant -= b.constant;
    a.errorLow -= b.errorHigh;
    a.errorHigh -= b.errorLow;
    return a.Checked();
}
constexpr Form operator-(Form a, int b) {
    a.constant -= b;
    return a.Checked();
}

// (x * C) >> 10: the exact product, less under 1 for the truncation. The high half of the
// product is at most half of x, so x fitting 16 bits suffices for it.
struct FormOps {
    using Vector = Form;
    template <int C>
    static constexpr Form Scaled(Form x) {
        constexpr double factor = C / 1024.0;
        for (double& w : x.weight) w *= factor;
        x.constant *= factor;
        const double low = x.errorLow * factor, high = x.errorHigh * factor;
        x.errorLow = std::min(low, high) - 1;
        x.errorHigh = std::max(low, high);
        return x.Checked();
    }
};

// The flow over all 8-bit blocks, step by step as the lanes compute it: the columns' outputs k,
// then each row of them, whose eight inputs come from eight columns and so are independent.
// Returns a bound of the coefficients' magnitudes.
constexpr double LargestCoefficient() {
    Form column[8];
    for (int i = 0; i < 8; ++i) column[i] = Input(i, 0, 255);
    dct::Flow<FormOps>::Pass<true>(column);
    double largest = 0;
    for (const Form& k : column) {
        Form row[8];
        for (int i = 0; i < 8; ++i) row[i] = Input(i, k.Low(), k.High());
        dct::Flow<FormOps>::Pass<false>(row);
        for (const Form& f : row) largest = std::max({largest, -f.Low(), f.High()});
    }
    return largest;
}
// The quantisation takes magnitudes as 16-bit lanes, and a magnitude of at most 16384 lets the
// reciprocal 32768 (of Q 1) be stored as 32767: (c x 32767 + 16384) >> 15 is then c too.
static_assert(LargestCoefficient() <= 16384);

}  // namespace

void ToTransposed(const QuantTable& table, std::array<uint16_t, 64>& reciprocals) {
    for (int i = 0; i < 64; ++i)
        reciprocals[kZigZagToTransposed[i]] = static_cast<uint16_t>(std::min(table.reciprocals[i], INT16_MAX));
}

void TransformBlock(const uint8_t* samples, ptrdiff_t stride, const uint16_t* reciprocals, QuantisedPair& pair,
                    int half) {
    Lanes m[8];
    for (int row = 0; row < 8; ++row) {
#if defined(__SSE2__)
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + row * stride));
        m[row] = Lanes(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#else
        using SampleBytes = uint8_t __attribute__((vector_size(8)));
        SampleBytes bytes;
        std::memcpy(&bytes, samples + row * stride, sizeof bytes);
        m[row] = __builtin_convertvector(bytes, Lanes);
#endif
    }
    Lanes magnitudes[8];
    dct::Flow<Ops128>::Transform(m, reciprocals, magnitudes);
    for (int k = 0; k < 8; ++k) {
        std::memcpy(pair.bits + 16 * k + 8 * half, &m[k], sizeof m[k]);
        std::memcpy(pair.magnitudes + 16 * k + 8 * half, &magnitudes[k], sizeof magnitudes[k]);
    }
    uint64_t transposed = 0;
    for (int k = 0; k < 8; k += 2) transposed |= uint64_t(NonZeroBits(magnitudes[k], magnitudes[k + 1])) << (8 * k);
    uint64_t zigzag = 0;
    for (int byte = 0; byte < 8; ++byte) zigzag |= kBitSpread[byte][(transposed >> (8 * byte)) & 0xFF];
    pair.nonZero[half] = zigzag;
}

namespace {

// Out of line, so that the pair transform's AVX2 case saves no registers first.
__attribute__((noinline)) void TransformBlockPairSingly(const uint8_t* first, const uint8_t* second, ptrdiff_t stride,
                                                        const uint16_t* reciprocals, QuantisedPair& pair) {
    TransformBlock(first, stride, reciprocals, pair, 0);
    TransformBlock(second, stride, reciprocals, pair, 1);
}

// Asked once, when the library is loaded: the choice is then one test, with no registers saved.
const bool kPairInLanes = HasAvx2();

}  // namespace

void TransformBlockPair(const uint8_t* first, const uint8_t* second, ptrdiff_t stride, const uint16_t* reciprocals,
                        QuantisedPair& pair) {
    if (kPairInLanes) return TransformBlockPairAvx2(first, second, stride, reciprocals, pair);
    TransformBlockPairSingly(first, second, stride, reciprocals, pair);
}

}  // namespace imaging::jpeg
