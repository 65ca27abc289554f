// The pair transform in 256-bit lanes: the first block in the low 128-bit half of every
// register, the second in the high one. Built for AVX2 (the processor is asked before use);
// everything here but the entry point has internal linkage, so no AVX2 code reaches the rest.
#include <immintrin.h>

#include "imaging/JpegBlockTransform.h"
#include "imaging/JpegDctFlow.h"

namespace imaging::jpeg {
namespace {

using Lanes = int16_t __attribute__((vector_size(32)));
using UnsignedLanes = uint16_t __attribute__((vector_size(32)));

struct Ops256 {
    using Vector = Lanes;
    using Unsigned = UnsignedLanes;
    // The factor as a vector constant that the multiply reads from memory. The empty asm hides
    // its value, which the compiler would otherwise build from an immediate on every call, with
    // three instructions, two of them on the shuffle port.
    template <int16_t C>
    static Lanes MulHigh(Lanes x) {
        static constexpr Lanes factor = {C, C, C, C, C, C, C, C, C, C, C, C, C, C, C, C};
        const Lanes* at = &factor;
        asm("" : "+r"(at));
        return Lanes(_mm256_mulhi_epi16(__m256i(x), __m256i(*at)));
    }
    static UnsignedLanes MulHighUnsigned(UnsignedLanes x, UnsignedLanes c) {
        return UnsignedLanes(_mm256_mulhi_epu16(__m256i(x), __m256i(c)));
    }
    // The same eight reciprocals for both blocks.
    static UnsignedLanes Reciprocals(const uint16_t* at) {
        return UnsignedLanes(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))));
    }
    // (|c| x M + 16384) >> 15: the rounding high-half multiply of |c| and M, exact as both are
    // below 32768 (ToTransposed keeps M there).
    static Lanes QuotientMagnitude(Lanes c, UnsignedLanes reciprocal) {
        return Lanes(_mm256_mulhrs_epi16(_mm256_abs_epi16(__m256i(c)), __m256i(reciprocal)));
    }
    static Lanes UnpackLow16(Lanes a, Lanes b) { return Lanes(_mm256_unpacklo_epi16(__m256i(a), __m256i(b))); }
    static Lanes UnpackHigh16(Lanes a, Lanes b) { return Lanes(_mm256_unpackhi_epi16(__m256i(a), __m256i(b))); }
    static Lanes UnpackLow32(Lanes a, Lanes b) { return Lanes(_mm256_unpacklo_epi32(__m256i(a), __m256i(b))); }
    static Lanes UnpackHigh32(Lanes a, Lanes b) { return Lanes(_mm256_unpackhi_epi32(__m256i(a), __m256i(b))); }
    static Lanes UnpackLow64(Lanes a, Lanes b) { return Lanes(_mm256_unpacklo_epi64(__m256i(a), __m256i(b))); }
    static Lanes UnpackHigh64(Lanes a, Lanes b) { return Lanes(_mm256_unpackhi_epi64(__m256i(a), __m256i(b))); }
};

// The coefficients packed to bytes by pairs of registers (saturation keeps zero and non-zero
// apart) hold transposed positions j x 16 .. j x 16 + 15 in register j, per block half. Byte
// shuffles of them gather zig-zag positions d x 16 .. d x 16 + 15: control[d][j] takes the
// bytes that register j holds, 0x80 (zero) for the others; both halves alike. `used` tells
// whether register j holds any of them.
struct ZigZagGather {
    alignas(32) uint8_t control[4][4][32];
    bool used[4][4];
};
constexpr ZigZagGather MakeZigZagGather() {
    ZigZagGather gather{};
    for (auto& forD : gather.control)
        for (auto& forJ : forD)
            for (uint8_t& byte : forJ) byte = 0x80;
    for (int i = 0; i < 64; ++i) {
        const int t = kZigZagToTransposed[i];
        gather.control[i / 16][t / 16][i % 16] = gather.control[i / 16][t / 16][16 + i % 16] = uint8_t(t % 16);
        gather.used[i / 16][t / 16] = true;
    }
    return gather;
}
constexpr ZigZagGather kZigZagGather = MakeZigZagGather();

// Bit i: zig-zag position i of the block in the low (`Half` 0) or high half is zero.
template <int Half>
uint64_t ZeroBits(const __m256i (&zigzag)[4]) {
    constexpr int kSelect = Half == 0 ? 0x20 : 0x31;
    const __m256i zero = _mm256_setzero_si256();
    const uint32_t low = uint32_t(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_permute2x128_si256(zigzag[0], zigzag[1], kSelect), zero)));
    const uint32_t high = uint32_t(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_permute2x128_si256(zigzag[2], zigzag[3], kSelect), zero)));
    return uint64_t(high) << 32 | low;
}

// The pair from its samples; `Neighbours`: the second block lies just right of the first, so
// one load a row gives both.
template <bool Neighbours>
void TransformPair(const uint8_t* first, const uint8_t* second, ptrdiff_t stride, const uint16_t* reciprocals,
                   QuantisedPair& pair) {
    Lanes m[8];
    for (int row = 0; row < 8; ++row) {
        if constexpr (Neighbours) {
            m[row] =
                Lanes(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first + row * stride))));
        } else {
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + row * stride));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second + row * stride));
            m[row] = Lanes(_mm256_cvtepu8_epi16(_mm_unpacklo_epi64(a, b)));
        }
    }
    Lanes magnitudes[8];
    dct::Flow<Ops256>::Transform(m, reciprocals, magnitudes);
    for (int k = 0; k < 8; ++k) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(pair.bits + 16 * k), __m256i(m[k]));
        _mm256_store_si256(reinterpret_cast<__m256i*>(pair.magnitudes + 16 * k), __m256i(magnitudes[k]));
    }
    __m256i packed[4];
    for (int j = 0; j < 4; ++j)
        packed[j] = _mm256_packs_epi16(__m256i(magnitudes[2 * j]), __m256i(magnitudes[2 * j + 1]));
    __m256i zigzag[4];
#pragma GCC unroll 16
    for (int d = 0; d < 4; ++d) {
        zigzag[d] = _mm256_setzero_si256();
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            if (!kZigZagGather.used[d][j]) continue;
            const __m256i control = _mm256_load_si256(reinterpret_cast<const __m256i*>(kZigZagGather.control[d][j]));
            zigzag[d] = _mm256_or_si256(zigzag[d], _mm256_shuffle_epi8(packed[j], control));
        }
    }
    pair.nonZero[0] = ~ZeroBits<0>(zigzag);
    pair.nonZero[1] = ~ZeroBits<1>(zigzag);
}

}  // namespace

void TransformBlockPairAvx2(const uint8_t* first, const uint8_t* second, ptrdiff_t stride, const uint16_t* reciprocals,
                            QuantisedPair& pair) {
    if (second == first + 8) return TransformPair<true>(first, second, stride, reciprocals, pair);
    TransformPair<false>(first, second, stride, reciprocals, pair);
}

}  // namespace imaging::jpeg
