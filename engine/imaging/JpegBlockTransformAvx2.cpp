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

// Bits 0-15: lanes of `a` then `b` of the first block not zero; bits 16-31 the same of the second.
uint32_t NonZeroBits(Lanes a, Lanes b) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i equal =
        _mm256_packs_epi16(_mm256_cmpeq_epi16(__m256i(a), zero), _mm256_cmpeq_epi16(__m256i(b), zero));
    return ~uint32_t(_mm256_movemask_epi8(equal));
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
    uint64_t firstMask = 0, secondMask = 0;
    for (int k = 0; k < 8; ++k) {
        _mm_store_si128(reinterpret_cast<__m128i*>(firstBlock.values + 8 * k), _mm256_castsi256_si128(__m256i(m[k])));
        _mm_store_si128(reinterpret_cast<__m128i*>(secondBlock.values + 8 * k),
                        _mm256_extracti128_si256(__m256i(m[k]), 1));
    }
    for (int k = 0; k < 8; k += 2) {
        const uint32_t bits = NonZeroBits(m[k], m[k + 1]);
        firstMask |= uint64_t(bits & 0xFFFF) << (8 * k);
        secondMask |= uint64_t(bits >> 16) << (8 * k);
    }
    firstBlock.nonZero = firstMask;
    secondBlock.nonZero = secondMask;
}

}  // namespace imaging::jpeg
