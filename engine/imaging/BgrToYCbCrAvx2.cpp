// The row-pair conversion in AVX2 lanes. Each table sum of the fixed-point conversion,
// (T_R[r] + T_G[g] + T_B[b]) >> 12 with every entry T[v] = sign x (v x whole +
// ((v x fraction) >> 16)), is formed exactly: the fractions by the unsigned high-half multiply
// in 16-bit lanes, the whole parts by multiply-and-add of (r, g) and (b, fractions) pairs into
// 32-bit lanes. Built for AVX2; nothing but the entry point has external linkage.
#include "imaging/BgrToYCbCrAvx2.h"

#include <immintrin.h>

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

// Byte i of each 128-bit lane of the shuffle for `channel` out of the 16-byte `chunk` of 48
// bytes (16 pixels); 0x80 clears a byte that another chunk gives. (No standard templates in
// this unit: their copies would be built for AVX2.)
struct Mask {
    alignas(32) uint8_t bytes[32];
};
constexpr Mask ChannelMask(int chunk, int channel) {
    Mask mask{};
    for (int i = 0; i < 32; ++i) {
        const int at = 3 * (i % 16) + channel;
        mask.bytes[i] = at / 16 == chunk ? uint8_t(at % 16) : 0x80;
    }
    return mask;
}

struct Pixels {
    __m256i blue, green, red;  // 32 samples each, in order
};

// 32 pixels of blue, green, red bytes: pixels 0-15 in the low lanes, 16-31 in the high ones.
Pixels Split(const uint8_t* bgr) {
    static constexpr Mask kMasks[3][3] = {{ChannelMask(0, 0), ChannelMask(0, 1), ChannelMask(0, 2)},
                                          {ChannelMask(1, 0), ChannelMask(1, 1), ChannelMask(1, 2)},
                                          {ChannelMask(2, 0), ChannelMask(2, 1), ChannelMask(2, 2)}};
    __m256i chunks[3];
    for (int c = 0; c < 3; ++c)
        chunks[c] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 16 * c))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 48 + 16 * c)), 1);
    __m256i channels[3];
    for (int ch = 0; ch < 3; ++ch) {
        channels[ch] = _mm256_setzero_si256();
        for (int c = 0; c < 3; ++c)
            channels[ch] = _mm256_or_si256(
                channels[ch], _mm256_shuffle_epi8(
                                  chunks[c], _mm256_load_si256(reinterpret_cast<const __m256i*>(kMasks[c][ch].bytes))));
    }
    return {channels[0], channels[1], channels[2]};
}

// Luminance of 32 pixels: the even pixels from the low bytes of the 16-bit lanes, the odd ones
// from the high bytes (masks and shifts in place of the unpacks, which share one port with the
// shuffles), put back in order as the low and high bytes of each lane. The sums lie in 0..255.
void StoreLuminance(const TableSum& luminance, const Pixels& p, uint8_t* out) {
    const __m256i lowBytes = _mm256_set1_epi16(0xFF);
    const __m256i even = luminance(_mm256_and_si256(p.red, lowBytes), _mm256_and_si256(p.green, lowBytes),
                                   _mm256_and_si256(p.blue, lowBytes));
    const __m256i odd =
        luminance(_mm256_srli_epi16(p.red, 8), _mm256_srli_epi16(p.green, 8), _mm256_srli_epi16(p.blue, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_or_si256(even, _mm256_slli_epi16(odd, 8)));
}

// The mean of each 2 x 2 group of one colour: 16 values 0..255 in order.
__m256i GroupMeans(__m256i top, __m256i bottom) {
    const __m256i ones = _mm256_set1_epi8(1);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(top, ones), _mm256_maddubs_epi16(bottom, ones)), 2);
}

}  // namespace

size_t ConvertBgrRowPairAvx2(const uint8_t* top, const uint8_t* bottom, size_t width, uint8_t* lumaTop,
                             uint8_t* lumaBottom, uint8_t* cb, uint8_t* cr) {
    const TableSum luminance(kY), blueDifference(kCb), redDifference(kCr);
    const __m256i offset = _mm256_set1_epi16(128);
    // Whole runs of 32 pixels; then, when eight or more are left but the last one or two, one
    // more run over the end of the one before (whose samples it gives again), ending at a
    // group's start. The plain loops take the last pixel, which the groups past the row repeat.
    const size_t whole = width / 32 * 32, end = width ? (width - 1) & ~size_t{1} : 0;
    const size_t stop = end >= 32 && end >= whole + 8 ? end : whole;
    for (size_t x = 0; x < stop; x += 32) {
        const size_t at = x + 32 <= stop ? x : stop - 32;
        const Pixels upper = Split(top + 3 * at), lower = Split(bottom + 3 * at);
        StoreLuminance(luminance, upper, lumaTop + at);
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
