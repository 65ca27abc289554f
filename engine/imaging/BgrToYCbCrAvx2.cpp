// The row-pair conversion in AVX2 lanes. Each table sum of the fixed-point conversion,
// (T_R[r] + T_G[g] + T_B[b]) >> 12 with every entry T[v] = sign x (v x whole +
// ((v x fraction) >> 16)), is formed exactly: the fractions by the unsigned high-half multiply
// in 16-bit lanes; the whole parts of the chrominance by multiply-and-add of (r, g) and
// (b, fractions) pairs into 32-bit lanes, those of the luminance in 16-bit lanes (below).
// Built for AVX2; nothing but the entry point has external linkage.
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

// The factors of one table sum, as vectors.
struct TableSum {
    __m256i redFraction, greenFraction, blueFraction;
    __m256i redGreenWhole, blueWhole;  // (sign x whole) pairs for the multiply-and-add
    bool negative[3];

    explicit TableSum(const HighHalfFactor (&f)[3])
        : redFraction(_mm256_set1_epi16(int16_t(f[0].fraction))),
          greenFraction(_mm256_set1_epi16(int16_t(f[1].fraction))),
          blueFraction(_mm256_set1_epi16(int16_t(f[2].fraction))),
          redGreenWhole(_mm256_set1_epi32(int32_t(uint16_t(f[0].sign * f[0].whole)) |
                                          int32_t(uint32_t(uint16_t(f[1].sign * f[1].whole)) << 16))),
          blueWhole(_mm256_set1_epi32(int32_t(uint16_t(f[2].sign * f[2].whole)) | (1 << 16))),
          negative{f[0].sign < 0, f[1].sign < 0, f[2].sign < 0} {}

    // The sum over 16 pixels of 16-bit samples 0..255, shifted right by 12 (arithmetic).
    __m256i operator()(__m256i red, __m256i green, __m256i blue) const {
        const __m256i parts[3] = {_mm256_mulhi_epu16(red, redFraction), _mm256_mulhi_epu16(green, greenFraction),
                                  _mm256_mulhi_epu16(blue, blueFraction)};
        __m256i fractions = _mm256_setzero_si256();
        for (int i = 0; i < 3; ++i)
            fractions = negative[i] ? _mm256_sub_epi16(fractions, parts[i]) : _mm256_add_epi16(fractions, parts[i]);
        const __m256i redGreenLow = _mm256_unpacklo_epi16(red, green), redGreenHigh = _mm256_unpackhi_epi16(red, green);
        const __m256i blueLow = _mm256_unpacklo_epi16(blue, fractions),
                      blueHigh = _mm256_unpackhi_epi16(blue, fractions);
        const __m256i low =
            _mm256_add_epi32(_mm256_madd_epi16(redGreenLow, redGreenWhole), _mm256_madd_epi16(blueLow, blueWhole));
        const __m256i high =
            _mm256_add_epi32(_mm256_madd_epi16(redGreenHigh, redGreenWhole), _mm256_madd_epi16(blueHigh, blueWhole));
        return _mm256_packs_epi32(_mm256_srai_epi32(low, 12),
                                  _mm256_srai_epi32(high, 12));  // the unpacks' order undone
    }
};

// The luminance sum in 16-bit lanes. Each whole part is split as 64 p + q (p and q below 64);
// with P the sum of p x sample and X the sum of q x sample and of the fraction parts,
// (64 P + X) >> 12 equals (P + (X >> 6)) >> 6, and every term stays within 16 bits. The p and q
// products come from byte multiply-adds of (red, green) byte pairs and of (blue, 0) pairs.
constexpr int32_t HighPart(int i) { return kY[i].whole / 64; }
constexpr int32_t LowPart(int i) { return kY[i].whole % 64; }
constexpr int32_t Largest(int32_t (*part)(int)) { return 255 * (part(0) + part(1) + part(2)); }
static_assert(kY[0].sign > 0 && kY[1].sign > 0 && kY[2].sign > 0, "luminance factors are positive");
static_assert(HighPart(0) < 64 && HighPart(1) < 64 && HighPart(2) < 64, "byte factors");
static_assert(Largest(HighPart) <= INT16_MAX, "P in 16 bits");
static_assert(Largest(LowPart) + 3 * 255 <= INT16_MAX, "X in 16 bits (each fraction part is below its sample)");

struct LuminanceSum {
    static __m256i BytePair(int32_t low, int32_t high) { return _mm256_set1_epi16(int16_t(low | high << 8)); }

    const __m256i highRedGreen = BytePair(HighPart(0), HighPart(1)), highBlue = BytePair(HighPart(2), 0);
    const __m256i lowRedGreen = BytePair(LowPart(0), LowPart(1)), lowBlue = BytePair(LowPart(2), 0);
    const __m256i redFraction = _mm256_set1_epi16(int16_t(kY[0].fraction)),
                  greenFraction = _mm256_set1_epi16(int16_t(kY[1].fraction)),
                  blueFraction = _mm256_set1_epi16(int16_t(kY[2].fraction));

    // The luminance of 16 pixels: `redGreen` their red | green << 8 words, the others their
    // samples as words.
    __m256i operator()(__m256i redGreen, __m256i red, __m256i green, __m256i blue) const {
        const __m256i high =
            _mm256_add_epi16(_mm256_maddubs_epi16(redGreen, highRedGreen), _mm256_maddubs_epi16(blue, highBlue));
        const __m256i low =
            _mm256_add_epi16(_mm256_maddubs_epi16(redGreen, lowRedGreen), _mm256_maddubs_epi16(blue, lowBlue));
        const __m256i fractions = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_mulhi_epu16(red, redFraction), _mm256_mulhi_epu16(green, greenFraction)),
            _mm256_mulhi_epu16(blue, blueFraction));
        return _mm256_srai_epi16(_mm256_add_epi16(high, _mm256_srai_epi16(_mm256_add_epi16(low, fractions), 6)), 6);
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

void StoreLuminance(const LuminanceSum& luminance, const PixelWords& p, uint8_t* out) {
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
    const LuminanceSum luminance;
    const TableSum blueDifference(kCb), redDifference(kCr);
    const __m256i offset = _mm256_set1_epi16(128);
    // Whole runs of 32 pixels; then, when eight or more are left but the last one or two, one
    // more run over the end of the one before (whose samples it gives again), ending at a
    // group's start. The plain loops take the last pixel, which the groups past the row repeat.
    const size_t whole = width / 32 * 32, end = width ? (width - 1) & ~size_t{1} : 0;
    const size_t stop = end >= 32 && end >= whole + 8 ? end : whole;
    for (size_t x = 0; x < stop; x += 32) {
        const size_t at = x + 32 <= stop ? x : stop - 32;
        const PixelWords upper = Split(top + 3 * at);
        StoreLuminance(luminance, upper, lumaTop + at);
        const PixelWords lower = Split(bottom + 3 * at);
        StoreLuminance(luminance, lower, lumaBottom + at);
        const __m256i red = GroupMeans(upper.red, lower.red), green = GroupMeans(upper.green, lower.green),
                      blue = GroupMeans(upper.blue, lower.blue);
        const __m256i cbWords = _mm256_add_epi16(blueDifference(red, green, blue), offset);
        const __m256i crWords = _mm256_add_epi16(redDifference(red, green, blue), offset);
        // Per lane: eight Cb then eight Cr; the quarters reordered to all Cb, then all Cr.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(cbWords, crWords), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + at / 2), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + at / 2), _mm256_extracti128_si256(packed, 1));
    }
    return stop;
}

}  // namespace imaging::jpeg
