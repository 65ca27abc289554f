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
    static Lanes MulHigh(Lanes x, int16_t c) { return Lanes(_mm256_mulhi_epi16(__m256i(x), _mm256_set1_epi16(c))); }
    static UnsignedLanes MulHighUnsigned(UnsignedLanes x, UnsignedLanes c) {
        return UnsignedLanes(_mm256_mulhi_epu16(__m256i(x), __m256i(c)));
    }
    // The same eight reciprocals for both blocks.
    static UnsignedLanes Reciprocals(const uint16_t* at) {
        return UnsignedLanes(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))));
    }
    // (|c| x M + 16384) >> 15 with the sign of c: the rounding high-half multiply of |c| and M,
    // exact as both are below 32768 (ToTransposed keeps M there).
    static Lanes Quantised(Lanes c, UnsignedLanes reciprocal) {
        const __m256i quotient = _mm256_mulhrs_epi16(_mm256_abs_epi16(__m256i(c)), __m256i(reciprocal));
        return Lanes(_mm256_sign_epi16(quotient, __m256i(c)));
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

}  // namespace

void TransformBlockPairAvx2(const uint8_t* first, const uint8_t* second, ptrdiff_t stride, const uint16_t* reciprocals,
                            QuantisedBlock& firstBlock, QuantisedBlock& secondBlock) {
    Lanes m[8];
    for (int row = 0; row < 8; ++row) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + row * stride));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second + row * stride));
        m[row] = Lanes(_mm256_cvtepu8_epi16(_mm_unpacklo_epi64(a, b)));
    }
    dct::Flow<Ops256>::Transform(m, reciprocals);
    for (int k = 0; k < 8; ++k) {
        _mm_store_si128(reinterpret_cast<__m128i*>(firstBlock.values + 8 * k), _mm256_castsi256_si128(__m256i(m[k])));
        _mm_store_si128(reinterpret_cast<__m128i*>(secondBlock.values + 8 * k),
                        _mm256_extracti128_si256(__m256i(m[k]), 1));
    }
    __m256i packed[4];
    for (int j = 0; j < 4; ++j) packed[j] = _mm256_packs_epi16(__m256i(m[2 * j]), __m256i(m[2 * j + 1]));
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
    firstBlock.nonZero = ~ZeroBits<0>(zigzag);
    secondBlock.nonZero = ~ZeroBits<1>(zigzag);
}

}  // namespace imaging::jpeg
