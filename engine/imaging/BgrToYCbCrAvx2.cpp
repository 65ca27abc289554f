// The row-pair conversion in AVX2 lanes. Each table sum of the fixed-point conversion,
// (T_R[r] + T_G[g] + T_B[b]) >> 12 with every entry T[v] = sign x (v x whole +
// ((v x fraction) >> 16)), is formed exactly in 16-bit lanes (TableSum). Built for AVX2;
// nothing but the entry point has external linkage.
#include "imaging/BgrToYCbCrAvx2.h"

#include <immintrin.h>

#include <cstdint>

#include "imaging/ColourTables.h"

namespace imaging::jpeg {
namespace {

using namespace colour;

constexpr HighHalfFactor kY[3] = {MakeHighHalfFactor(kYR, 0.299), MakeHighHalfFactor(kYG, 0.587),
                                  MakeHighHalfFactor(kYB, 0.114)};
constexpr HighHalfFactor kCb[3] = {MakeHighHalfFactor(kCbR, -0.1687), MakeHighHalfFactor(kCbG, -0.3313),
                                   MakeHighHalfFactor(kCbB, 0.5)};
constexpr HighHalfFactor kCr[3] = {MakeHighHalfFactor(kCrR, 0.5), MakeHighHalfFactor(kCrG, -0.4187),
                                   MakeHighHalfFactor(kCrB, -0.0813)};

// A table sum in 16-bit lanes. Each whole part is split as 64 p + q (q below 64); with P the
// sum of sign x p x sample and X the sum of sign x (q x sample + fraction part),
// (64 P + X) >> 12 equals (P + (X >> 6)) >> 6 (arithmetic shifts), and every term stays within
// 16 bits (checked below). The p and q products come from byte multiply-adds of
// (red, green) byte pairs and of (blue, 0) pairs, the fraction parts from the high-half
// multiply.
constexpr bool FitsSixteenBits(const HighHalfFactor (&f)[3]) {
    int32_t high = 0, low = 0;
    for (int i = 0; i < 3; ++i) {
        if (f[i].whole / 64 > 127) return false;  // a signed byte factor
        high += f[i].whole / 64;
        low += f[i].whole % 64 + 1;  // a fraction part is below its sample
    }
    return 255 * high <= INT16_MAX && 255 * low <= INT16_MAX;
}
static_assert(FitsSixteenBits(kY) && FitsSixteenBits(kCb) && FitsSixteenBits(kCr));

struct TableSum {
    __m256i highRedGreen, highBlue, lowRedGreen, lowBlue;  // sign x p and sign x q as byte pairs
    __m256i redFraction, greenFraction, blueFraction;
    bool negative[3];

    static __m256i BytePair(int32_t low, int32_t high) {
        return _mm256_set1_epi16(int16_t(uint16_t(uint8_t(low) | uint8_t(high) << 8)));
    }
    static int32_t High(const HighHalfFactor& f) { return f.sign * (f.whole / 64); }
    static int32_t Low(const HighHalfFactor& f) { return f.sign * (f.whole % 64); }

    explicit TableSum(const HighHalfFactor (&f)[3])
        : highRedGreen(BytePair(High(f[0]), High(f[1]))),
          highBlue(BytePair(High(f[2]), 0)),
          lowRedGreen(BytePair(Low(f[0]), Low(f[1]))),
          lowBlue(BytePair(Low(f[2]), 0)),
          redFraction(_mm256_set1_epi16(int16_t(f[0].fraction))),
          greenFraction(_mm256_set1_epi16(int16_t(f[1].fraction))),
          blueFraction(_mm256_set1_epi16(int16_t(f[2].fraction))),
          negative{f[0].sign < 0, f[1].sign < 0, f[2].sign < 0} {}

    // The sum over 16 pixels shifted right by 12: `redGreen` their red | green << 8 words, the
    // others their samples 0..255 as words.
    __m256i operator()(__m256i redGreen, __m256i red, __m256i green, __m256i blue) const {
        const __m256i high =
            _mm256_add_epi16(_mm256_maddubs_epi16(redGreen, highRedGreen), _mm256_maddubs_epi16(blue, highBlue));
        __m256i low =
            _mm256_add_epi16(_mm256_maddubs_epi16(redGreen, lowRedGreen), _mm256_maddubs_epi16(blue, lowBlue));
        const __m256i parts[3] = {_mm256_mulhi_epu16(red, redFraction), _mm256_mulhi_epu16(green, greenFraction),
                                  _mm256_mulhi_epu16(blue, blueFraction)};
        for (int i = 0; i < 3; ++i)
            low = negative[i] ? _mm256_sub_epi16(low, parts[i]) : _mm256_add_epi16(low, parts[i]);
        return _mm256_srai_epi16(_mm256_add_epi16(high, _mm256_srai_epi16(low, 6)), 6);
    }
};

// Byte i of each 128-bit lane of the shuffle that takes the words of pixels 8 x `half` to
// 8 x `half` + 7 of the lane's 16 out of the 16-byte `chunk` of their 48 bytes: red | green << 8,
// or (`blue`) the blue sample; 0x80 clears a byte that another chunk or nothing gives. (No
// standard templates in this unit: their copies would be built for AVX2.)
struct Mask {
    alignas(32) uint8_t bytes[32];
};
constexpr Mask WordMask(int chunk, int half, bool blue) {
    Mask mask{};
    for (int i = 0; i < 32; ++i) {
        const int pixel = 8 * half + i % 16 / 2;
        const bool second = i % 2 == 1;
        const int at = blue ? (second ? -1 : 3 * pixel) : 3 * pixel + (second ? 1 : 2);
        mask.bytes[i] = at >= 0 && at / 16 == chunk ? uint8_t(at % 16) : 0x80;
    }
    return mask;
}

// One row's 32 pixels as words: [0] pixels 0-7 and 16-23, [1] pixels 8-15 and 24-31.
struct PixelWords {
    __m256i redGreen[2];  // red | green << 8
    __m256i red[2], green[2], blue[2];
};

// Inlined: the words stay in registers.
[[gnu::always_inline]] inline PixelWords Split(const uint8_t* bgr) {
    // Pixels 0-7 of a lane's 16 lie in its chunks 0 and 1, pixels 8-15 in chunks 1 and 2.
    static constexpr Mask kMasks[2][2][2] = {
        {{WordMask(0, 0, false), WordMask(1, 0, false)}, {WordMask(0, 0, true), WordMask(1, 0, true)}},
        {{WordMask(1, 1, false), WordMask(2, 1, false)}, {WordMask(1, 1, true), WordMask(2, 1, true)}}};
    __m256i chunks[3];
    for (int c = 0; c < 3; ++c)
        chunks[c] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 16 * c))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 48 + 16 * c)), 1);
    auto shuffle = [&](int chunk, const Mask& mask) {
        return _mm256_shuffle_epi8(chunks[chunk], _mm256_load_si256(reinterpret_cast<const __m256i*>(mask.bytes)));
    };
    PixelWords words;
    const __m256i lowBytes = _mm256_set1_epi16(0xFF);
    for (int half = 0; half < 2; ++half) {
        const Mask(&masks)[2][2] = kMasks[half];
        words.redGreen[half] = _mm256_or_si256(shuffle(half, masks[0][0]), shuffle(half + 1, masks[0][1]));
        words.blue[half] = _mm256_or_si256(shuffle(half, masks[1][0]), shuffle(half + 1, masks[1][1]));
        words.red[half] = _mm256_and_si256(words.redGreen[half], lowBytes);
        words.green[half] = _mm256_srli_epi16(words.redGreen[half], 8);
    }
    return words;
}

void StoreLuminance(const TableSum& luminance, const PixelWords& p, uint8_t* out) {
    __m256i y[2];
    for (int half = 0; half < 2; ++half)
        y[half] = luminance(p.redGreen[half], p.red[half], p.green[half], p.blue[half]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packus_epi16(y[0], y[1]));  // back in order
}

// The mean of each 2 x 2 group of one colour from its words in the two rows: 16 values in order.
__m256i GroupMeans(const __m256i (&top)[2], const __m256i (&bottom)[2]) {
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i first = _mm256_madd_epi16(_mm256_add_epi16(top[0], bottom[0]), ones);   // groups 0-3, 8-11
    const __m256i second = _mm256_madd_epi16(_mm256_add_epi16(top[1], bottom[1]), ones);  // groups 4-7, 12-15
    return _mm256_srli_epi16(_mm256_packs_epi32(first, second), 2);
}

}  // namespace

size_t ConvertBgrRowPairAvx2(const uint8_t* top, const uint8_t* bottom, size_t width, uint8_t* lumaTop,
                             uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr) {
    const TableSum luminance(kY), blueDifference(kCb), redDifference(kCr);
    const __m256i offset = _mm256_set1_epi16(128);
    // Whole runs of 32 pixels; then, when eight or more are left, one more run over the end of
    // the one before (whose samples it gives again), ending at the row's end, or one pixel
    // before it for an odd width (at a group's start).
    const size_t whole = width / 32 * 32, end = width & ~size_t{1};
    const size_t stop = end >= 32 && end >= whole + 8 ? end : whole;
    for (size_t x = 0; x < stop; x += 32) {
        const size_t at = x + 32 <= stop ? x : stop - 32;
        const PixelWords upper = Split(top + 3 * at);
        StoreLuminance(luminance, upper, lumaTop + at);
        const PixelWords lower = Split(bottom + 3 * at);
        const __m256i red = GroupMeans(upper.red, lower.red), green = GroupMeans(upper.green, lower.green),
                      blue = GroupMeans(upper.blue, lower.blue);
        StoreLuminance(luminance, lower, lumaBottom + at);
        const __m256i redGreen = _mm256_or_si256(red, _mm256_slli_epi16(green, 8));
        const __m256i cbWords = _mm256_add_epi16(blueDifference(redGreen, red, green, blue), offset);
        const __m256i crWords = _mm256_add_epi16(redDifference(redGreen, red, green, blue), offset);
        // Per lane: eight Cb then eight Cr; the quarters reordered to all Cb, then all Cr.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(cbWords, crWords), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + at / 2), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + at / 2), _mm256_extracti128_si256(packed, 1));
    }
    return stop;
}

}  // namespace imaging::jpeg
