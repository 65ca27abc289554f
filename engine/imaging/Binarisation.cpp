// Adaptive and Otsu binarisation and speck removal over packed DIBs.
#include "imaging/Binarisation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <vector>

#include <emmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "imaging/CpuFeatures.h"
#include "imaging/ImageView.h"
#include "imaging/VectorClones.h"
#include "imaging/WorkMemory.h"

using namespace imaging;
using namespace imaging::bitonal;

namespace {

constexpr int kMaxSpeed = 10;
constexpr int kSymmetricSpeeds = 256;

// Samples in memory order (the bottom image row first), rows `stride` bytes apart.
struct Samples {
    const BYTE* pixels;
    size_t stride;
    uint32_t width, height;
    const BYTE* Row(uint32_t y) const { return pixels + size_t(y) * stride; }
};

// Reads the samples of an 8-bit DIB whose pixels lie `pixelOffset` bytes in; false for an
// empty image or rows that overrun its image size.
bool ReadGrey(const BYTE* dib, size_t pixelOffset, Samples& samples) {
    const BitmapInfoHeader header = ReadDibHeader(dib);
    if (header.width <= 0 || header.height <= 0) return false;
    const size_t width = size_t(header.width), height = size_t(header.height);
    const size_t imageSize = header.imageSize ? header.imageSize : width * height;
    samples = {dib + pixelOffset, imageSize / height, uint32_t(width), uint32_t(height)};
    return samples.stride >= width;
}

// The background filter in fixed point with 10 fractional bits: one step with sample x is
// f + (x - R(f)) x 2^speed with R(f) = (f + 512) >> 10.
// The same expressions serve one sample or a vector of lanes.
struct Filter {
    int32_t speed;
    template <typename T>
    static T Rounded(T f) {
        return (f + 512) >> 10;
    }
    template <typename T>
    T Step(T f, T x) const {
        return f + ((x - Rounded(f)) << speed);
    }
    // The step of a state kept 512 above f (g = f + 512, so that R(f) = g >> 10), in place:
    // the same states, one addition fewer.
    template <typename T>
    void StepRaised(T& g, const T& x) const {
        g += (x - (g >> 10)) << speed;
    }
};

// At speeds 3..9 every state of the forward filter is a multiple of 2^speed: the row pass's
// raised states start at x x 1024 + 512, the column pass's at x x 1024, and each step moves
// them by a multiple of 2^speed. The states stay in 0..255.5 x 1024, so their quotient
// h = state / 2^speed fits 16 bits and the steps run on it in 16-bit lanes, twice as many to a
// vector, with state >> 10 = h >> (10 - speed) and (state + 512) >> 10 = (h + 2^(9 - speed)) >>
// (10 - speed): the same states.
struct NarrowFilter {
    uint16_t shift, half;  // 10 - speed, 512 >> speed
    static bool Fits(Filter filter) { return filter.speed >= 3 && filter.speed <= 9; }
    explicit NarrowFilter(Filter filter) : shift(uint16_t(10 - filter.speed)), half(uint16_t(512 >> filter.speed)) {}
};

// T[i] = i x level / (level + 1), rounded down: a pixel is white when it is at least T of its
// background. Computed as (i x level x reciprocal) >> 16, which is exact for i up to 255 and
// levels up to 9; level x reciprocal stays below 2^16, so the product is a 16 x 16-bit one and
// the threshold loops run in vector lanes.
struct ThresholdScale {
    uint16_t factor;
    explicit ThresholdScale(int32_t level) : factor(uint16_t(level * ((65536 + level) / (level + 1)))) {}
    uint16_t operator()(int32_t background) const {
        return uint16_t((uint32_t(uint16_t(std::clamp(background, 0, 255))) * factor) >> 16);
    }
};

template <typename T>
T* Words(const WorkMemory& memory) {
    return reinterpret_cast<T*>(memory.get());
}

// Sixteen rows side by side, one 32-bit lane each, so that the row pass's chains run in
// vector lanes; the rows go in and out through 16 x 16 byte transposes.
constexpr uint32_t kRowLanes = 16;
using ByteLanes = uint8_t __attribute__((vector_size(16)));
// Four rows' states.
using StateLanes = int32_t __attribute__((vector_size(16)));
constexpr uint32_t kStateVectors = kRowLanes / 4;

// The 16 samples of one column as four vectors of states' lanes.
void Widen(ByteLanes bytes, StateLanes (&lanes)[kStateVectors]) {
    const __m128i zero = _mm_setzero_si128(), in = __m128i(bytes);
    const __m128i low = _mm_unpacklo_epi8(in, zero), high = _mm_unpackhi_epi8(in, zero);
    lanes[0] = StateLanes(_mm_unpacklo_epi16(low, zero));
    lanes[1] = StateLanes(_mm_unpackhi_epi16(low, zero));
    lanes[2] = StateLanes(_mm_unpacklo_epi16(high, zero));
    lanes[3] = StateLanes(_mm_unpackhi_epi16(high, zero));
}
// The low bytes of the four vectors' lanes, in order.
ByteLanes Narrow(const StateLanes (&lanes)[kStateVectors]) {
    const __m128i mask = _mm_set1_epi32(0xFF);
    auto low = [&](int q) { return _mm_and_si128(__m128i(lanes[q]), mask); };
    return ByteLanes(_mm_packus_epi16(_mm_packs_epi32(low(0), low(1)), _mm_packs_epi32(low(2), low(3))));
}

// Transposes the block in place: byte x of m[k] becomes byte k of m[x]. Each stage interleaves
// row i with row i + 8, which turns the 8-bit address (row, column) left by one bit; four
// stages swap row and column.
void Transpose16(ByteLanes (&m)[kRowLanes]) {
    for (int stage = 0; stage < 4; ++stage) {
        ByteLanes t[kRowLanes];
        for (uint32_t i = 0; i < kRowLanes / 2; ++i) {
            t[2 * i] = __builtin_shufflevector(m[i], m[i + 8], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
            t[2 * i + 1] =
                __builtin_shufflevector(m[i], m[i + 8], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        }
        std::memcpy(m, t, sizeof t);
    }
}

// Row pass of the forward filter over the 16 rows from `firstRow` (rows past the image repeat
// the last one and are not stored): a warm-up over pixels 1.. of each row, then the pass from
// pixel 0 that stores the rounded background. `columns` holds the width rounded up to 16.
void SmoothRowsForward(const Samples& in, uint32_t firstRow, BYTE* work, Filter filter, ByteLanes* columns) {
    const uint32_t width = in.width;
    const uint32_t rows = std::min(kRowLanes, in.height - firstRow);
    ByteLanes block[kRowLanes];
    for (uint32_t x0 = 0; x0 < width; x0 += kRowLanes) {
        const size_t count = std::min(kRowLanes, width - x0);
        for (uint32_t k = 0; k < kRowLanes; ++k) {
            const BYTE* from = in.Row(firstRow + std::min(k, rows - 1)) + x0;
            if (count == kRowLanes) {
                std::memcpy(&block[k], from, kRowLanes);
            } else {
                block[k] = ByteLanes{};
                std::memcpy(&block[k], from, count);
            }
        }
        Transpose16(block);
        std::memcpy(columns + x0, block, sizeof block);
    }
    StateLanes f[kStateVectors], samples[kStateVectors];
    Widen(columns[0], f);
    for (StateLanes& lanes : f) lanes <<= 10;
    for (uint32_t x = 1; x < width; ++x) {
        Widen(columns[x], samples);
        for (uint32_t q = 0; q < kStateVectors; ++q) f[q] = filter.Step(f[q], samples[q]);
    }
    for (uint32_t x = 0; x < width; ++x) {
        Widen(columns[x], samples);
        for (uint32_t q = 0; q < kStateVectors; ++q) samples[q] = Filter::Rounded(f[q] = filter.Step(f[q], samples[q]));
        columns[x] = Narrow(samples);
    }
    for (uint32_t x0 = 0; x0 < width; x0 += kRowLanes) {
        const size_t count = std::min(kRowLanes, width - x0);
        std::memcpy(block, columns + x0, sizeof block);
        Transpose16(block);
        for (uint32_t k = 0; k < rows; ++k) {
            BYTE* to = work + size_t(firstRow + k) * width + x0;
            if (count == kRowLanes) {
                std::memcpy(to, &block[k], kRowLanes);
            } else {
                std::memcpy(to, &block[k], count);
            }
        }
    }
}

#if defined(__x86_64__)
// The row pass with AVX2: 32 rows side by side, eight to a 256-bit vector of states; the rows
// go in and out as two 16 x 16 byte blocks at once, rows 0-15 in the low and rows 16-31 in the
// high 128-bit half of each vector. A column holds its 32 samples in row order.
constexpr uint32_t kWideRowLanes = 32;
using WideBytes = uint8_t __attribute__((vector_size(32)));
using WideStates = int32_t __attribute__((vector_size(32)));

// One stage of Transpose16 in each half.
__attribute__((target("avx2"))) inline void InterleaveHalves(const WideBytes (&from)[16], WideBytes (&to)[16]) {
    for (uint32_t i = 0; i < 8; ++i) {
        to[2 * i] = WideBytes(_mm256_unpacklo_epi8(__m256i(from[i]), __m256i(from[i + 8])));
        to[2 * i + 1] = WideBytes(_mm256_unpackhi_epi8(__m256i(from[i]), __m256i(from[i + 8])));
    }
}
// Transposes each half of the block: byte x of m[k]'s half becomes byte k of m[x]'s.
__attribute__((target("avx2"))) inline void TransposeHalves16(WideBytes (&m)[16]) {
    WideBytes t[16];
    InterleaveHalves(m, t);
    InterleaveHalves(t, m);
    InterleaveHalves(m, t);
    InterleaveHalves(t, m);
}

// Rows 8q..8q + 7 of a column's samples as states' lanes.
__attribute__((target("avx2"))) inline WideStates WidenEighth(const BYTE* column, int q) {
    return WideStates(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(column + 8 * q))));
}

// The row pass's steps over a band's columns (32 samples each, in row order), in 32-bit lanes:
// a warm-up over pixels 1.., then the pass from pixel 0 that leaves each column's rounded
// backgrounds in its place.
__attribute__((target("avx2"))) void StepRowsAvx2(BYTE* columns, uint32_t width, Filter filter) {
    WideStates g[4];
    for (int q = 0; q < 4; ++q) g[q] = (WidenEighth(columns, q) << 10) + 512;
    for (uint32_t x = 1; x < width; ++x)
        for (int q = 0; q < 4; ++q) filter.StepRaised(g[q], WidenEighth(columns + 32 * x, q));
    // The rounded states' low bytes; the packs interleave the quarters by 128-bit halves,
    // which the permutation undoes.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (uint32_t x = 0; x < width; ++x) {
        __m256i rounded[4];
        for (int q = 0; q < 4; ++q) {
            filter.StepRaised(g[q], WidenEighth(columns + 32 * x, q));
            rounded[q] = __m256i((g[q] >> 10) & 0xFF);
        }
        const __m256i packed =
            _mm256_packus_epi16(_mm256_packs_epi32(rounded[0], rounded[1]), _mm256_packs_epi32(rounded[2], rounded[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns + 32 * x), _mm256_permutevar8x32_epi32(packed, order));
    }
}

// Rows 16h..16h + 15 of a column's samples as 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i WidenHalf(const BYTE* column, int h) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 16 * h)));
}

// One step of the raised state's quotients (h = g / 2^speed) of a column's 32 rows, h += x -
// (h >> shift), with `shifted` holding h >> shift before the step and after it: the step's and
// the output's shift are the same one.
__attribute__((target("avx2"), always_inline)) inline void StepNarrowAvx2(__m256i (&h)[2], __m256i (&shifted)[2],
                                                                          const BYTE* column, __m128i shift) {
    for (int q = 0; q < 2; ++q) {
        h[q] = _mm256_add_epi16(h[q], _mm256_sub_epi16(WidenHalf(column, q), shifted[q]));
        shifted[q] = _mm256_srl_epi16(h[q], shift);
    }
}

// StepRowsAvx2 in 16-bit lanes, for the speeds NarrowFilter fits.
__attribute__((target("avx2"))) void StepRowsNarrowAvx2(BYTE* columns, uint32_t width, NarrowFilter filter) {
    const __m128i shift = _mm_cvtsi32_si128(filter.shift);
    const __m256i half = _mm256_set1_epi16(int16_t(filter.half));
    __m256i h[2], shifted[2];
    for (int q = 0; q < 2; ++q) {
        h[q] = _mm256_add_epi16(_mm256_sll_epi16(WidenHalf(columns, q), shift), half);
        shifted[q] = _mm256_srl_epi16(h[q], shift);
    }
    const BYTE* const end = columns + 32 * size_t(width);
    for (const BYTE* column = columns + 32; column < end; column += 32) StepNarrowAvx2(h, shifted, column, shift);
    for (BYTE* column = columns; column < end; column += 32) {
        StepNarrowAvx2(h, shifted, column, shift);
        // The pack interleaves the halves' quarters; the permutation puts them back in order.
        const __m256i packed = _mm256_packus_epi16(shifted[0], shifted[1]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(column), _mm256_permute4x64_epi64(packed, 0xD8));
    }
}

// SmoothRowsForward over the 32 rows from `firstRow`; `columns` holds 32 bytes for each pixel
// of the width rounded up to 16. A whole band's rows are walked with one pointer a row apart
// (rows k and k + 16 side by side); a last, shorter band and a last block of fewer than 16
// columns go through small copies.
__attribute__((target("avx2"))) void SmoothRowsForwardAvx2(const Samples& in, uint32_t firstRow, BYTE* work,
                                                           Filter filter, BYTE* columns) {
    const uint32_t width = in.width;
    const uint32_t rows = std::min(kWideRowLanes, in.height - firstRow);
    const BYTE* const from = in.Row(firstRow);
    BYTE* const to = work + size_t(firstRow) * width;
    // Row k of the band, the last one standing in for the rows past the image.
    auto fromRow = [&](uint32_t k) { return from + size_t(std::min(k, rows - 1)) * in.stride; };
    for (uint32_t x0 = 0; x0 < width; x0 += 16) {
        const size_t count = std::min<size_t>(16, width - x0);
        WideBytes block[16];
        if (count == 16 && rows == kWideRowLanes) {
            const BYTE* low = from + x0;
            const size_t half = 16 * in.stride;
            for (uint32_t k = 0; k < 16; ++k, low += in.stride)
                block[k] = WideBytes(_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(low + half),
                                                         reinterpret_cast<const __m128i*>(low)));
        } else {
            for (uint32_t k = 0; k < 16; ++k) {
                BYTE both[32] = {};
                std::memcpy(both, fromRow(k) + x0, count);
                std::memcpy(both + 16, fromRow(k + 16) + x0, count);
                block[k] = WideBytes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(both)));
            }
        }
        TransposeHalves16(block);
        for (uint32_t k = 0; k < 16; ++k)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns + 32 * (x0 + k)), __m256i(block[k]));
    }
    if (NarrowFilter::Fits(filter)) {
        StepRowsNarrowAvx2(columns, width, NarrowFilter(filter));
    } else {
        StepRowsAvx2(columns, width, filter);
    }
    for (uint32_t x0 = 0; x0 < width; x0 += 16) {
        const size_t count = std::min<size_t>(16, width - x0);
        WideBytes block[16];
        for (uint32_t k = 0; k < 16; ++k)
            block[k] = WideBytes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + 32 * (x0 + k))));
        TransposeHalves16(block);
        if (count == 16 && rows == kWideRowLanes) {
            BYTE* low = to + x0;
            const size_t half = 16 * size_t(width);
            for (uint32_t k = 0; k < 16; ++k, low += width)
                _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(low + half), reinterpret_cast<__m128i*>(low),
                                     __m256i(block[k]));
            continue;
        }
        for (uint32_t k = 0; k < rows; ++k) {
            BYTE bytes[16];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes),
                             k < 16 ? _mm256_castsi256_si128(__m256i(block[k]))
                                    : _mm256_extracti128_si256(__m256i(block[k - 16]), 1));
            std::memcpy(to + size_t(k) * width + x0, bytes, count);
        }
    }
}
#endif

// The forward row pass over every row into `background`, 32 rows at a time where the
// processor has AVX2, else 16.
void SmoothAllRowsForward(const Samples& in, BYTE* background, Filter filter) {
    const size_t blocks = (in.width + 15) / 16;
#if defined(__x86_64__)
    if (HasAvx2()) {
        std::vector<BYTE> columns(16 * kWideRowLanes * blocks);
        for (uint32_t y = 0; y < in.height; y += kWideRowLanes)
            SmoothRowsForwardAvx2(in, y, background, filter, columns.data());
        return;
    }
#endif
    std::vector<ByteLanes> columns(16 * blocks);
    for (uint32_t y = 0; y < in.height; y += kRowLanes) SmoothRowsForward(in, y, background, filter, columns.data());
}

// Row pass of the symmetric filter: forward and backward states, each after its own warm-up,
// averaged.
void SmoothRowSymmetric(const BYTE* row, uint32_t width, BYTE* out, int32_t* forward, Filter filter) {
    int32_t f = row[0] << 10;
    for (uint32_t x = 1; x < width; ++x) f = filter.Step(f, int32_t(row[x]));
    for (uint32_t x = 0; x < width; ++x) forward[x] = f = filter.Step(f, int32_t(row[x]));
    int32_t b = row[width - 1] << 10;
    for (uint32_t x = width - 1; x-- > 0;) b = filter.Step(b, int32_t(row[x]));
    for (uint32_t x = width; x-- > 0;) {
        b = filter.Step(b, int32_t(row[x]));
        out[x] = BYTE((forward[x] + b + 1024) / 2048);
    }
}

// One pass of the filter down (or up) the columns, all side by side, and its start.
SORVEL_VECTOR_CLONES void StepColumns(int32_t* __restrict states, const BYTE* __restrict samples, uint32_t width,
                                      Filter filter) {
    for (uint32_t x = 0; x < width; ++x) states[x] = filter.Step(states[x], int32_t(samples[x]));
}
void StartColumns(int32_t* __restrict states, const BYTE* __restrict samples, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) states[x] = samples[x] << 10;
}

// white[x] = 1 where the grey sample is at least the threshold of background(x).
template <typename Background>
void ThresholdRow(const BYTE* __restrict grey, uint32_t width, ThresholdScale threshold, BYTE* __restrict white,
                  Background background) {
    for (uint32_t x = 0; x < width; ++x) white[x] = grey[x] >= threshold(background(x));
}

// One step of the forward filter down the columns and the row's threshold against the new
// states, in one pass: the background state / 1024 clamped to 0..255 (a shift, which differs
// from the division only below 0), its threshold as the high half of a 16 x 16-bit product.
SORVEL_VECTOR_CLONES void StepAndThresholdForwardRow(int32_t* __restrict states, const BYTE* __restrict samples,
                                                     const BYTE* __restrict grey, uint32_t width, Filter filter,
                                                     ThresholdScale threshold, BYTE* __restrict white) {
    const uint32_t factor = threshold.factor;
    for (uint32_t x = 0; x < width; ++x) {
        const int32_t state = filter.Step(states[x], int32_t(samples[x]));
        states[x] = state;
        const uint32_t level = uint32_t(std::clamp(state >> 10, 0, 255));
        white[x] = grey[x] >= ((level * factor) >> 16);
    }
}

// Packs 0/1 flags eight to a byte from the most significant bit; the last byte's unused bits
// and the rest of the row stay 0.
#if defined(__x86_64__)
// Stores the flags of 32 pixels, each in its byte's top bit, as the row's four bytes: each group
// of eight is turned round so that its first flag lands in the top bit of the mask's byte.
__attribute__((target("avx2"), always_inline)) inline void StoreThirtyTwoFlags(__m256i top, BYTE* row) {
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1,
                                             0, 15, 14, 13, 12, 11, 10, 9, 8);
    const uint32_t bits = uint32_t(_mm256_movemask_epi8(_mm256_shuffle_epi8(top, reverse)));
    std::memcpy(row, &bits, sizeof bits);
}

// Packs the first whole 32s of `width` flags; returns how many it packed.
__attribute__((target("avx2"))) uint32_t PackWholeThirtyTwos(const BYTE* flags, uint32_t width, BYTE* row) {
    uint32_t x = 0;
    for (; x + 32 <= width; x += 32)
        StoreThirtyTwoFlags(_mm256_slli_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(flags + x)), 7),
                            row + x / 8);
    return x;
}
#endif

void PackRow(const BYTE* flags, uint32_t width, BYTE* row, size_t rowBytes) {
    uint32_t x = 0;
#if defined(__x86_64__)
    if (HasAvx2()) x = PackWholeThirtyTwos(flags, width, row);
#endif
    size_t i = x / 8;
    for (; x + 8 <= width; x += 8, ++i) {
        uint64_t eight;
        std::memcpy(&eight, flags + x, 8);
        row[i] = BYTE((eight * 0x8040201008040201ull) >> 56);
    }
    if (x < width) {
        BYTE last = 0;
        for (int bit = 7; x < width; ++x, --bit) last = BYTE(last | (flags[x] << bit));
        row[i++] = last;
    }
    std::memset(row + i, 0, rowBytes - i);
}

// The sink of the bitonal DIB's rows, `rowBytes` apart, that the threshold may also fill itself.
struct BitonalRows {
    BYTE* rows;
    size_t rowBytes;
    uint32_t width;
    BYTE* Row(uint32_t y) const { return rows + size_t(y) * rowBytes; }
    void operator()(uint32_t y, const BYTE* white) const { PackRow(white, width, Row(y), rowBytes); }
};

#if defined(__x86_64__)
// StartColumns, StepColumns and StepAndThresholdForwardRow on the states' quotients h in 16-bit
// lanes, for the speeds NarrowFilter fits: sixteen columns at a time with AVX2, the last ones
// of a row one by one.
void StartNarrowColumns(uint16_t* states, const BYTE* samples, uint32_t width, NarrowFilter filter) {
    for (uint32_t x = 0; x < width; ++x) states[x] = uint16_t(samples[x] << filter.shift);
}
inline uint16_t NarrowStep(uint16_t h, BYTE sample, NarrowFilter filter) {
    return uint16_t(h + sample - (uint16_t(h + filter.half) >> filter.shift));
}
inline BYTE NarrowWhite(uint16_t h, BYTE grey, NarrowFilter filter, ThresholdScale threshold) {
    return grey >= ((uint32_t(h >> filter.shift) * threshold.factor) >> 16);
}

// Sixteen samples in 16-bit lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i SixteenSamples(const BYTE* samples) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples)));
}

// The step of sixteen columns' quotients.
__attribute__((target("avx2"), always_inline)) inline __m256i NarrowStepAvx2(__m256i h, const BYTE* samples,
                                                                             __m256i half, __m128i shift) {
    const __m256i x = SixteenSamples(samples);
    return _mm256_add_epi16(h, _mm256_sub_epi16(x, _mm256_srl_epi16(_mm256_add_epi16(h, half), shift)));
}

__attribute__((target("avx2"))) void StepNarrowColumnsAvx2(uint16_t* states, const BYTE* samples, uint32_t width,
                                                           NarrowFilter filter) {
    const __m128i shift = _mm_cvtsi32_si128(filter.shift);
    const __m256i half = _mm256_set1_epi16(int16_t(filter.half));
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i* at = reinterpret_cast<__m256i*>(states + x);
        _mm256_storeu_si256(at, NarrowStepAvx2(_mm256_loadu_si256(at), samples + x, half, shift));
    }
    for (; x < width; ++x) states[x] = NarrowStep(states[x], samples[x], filter);
}

// The threshold as the high half of the 16 x 16-bit product; white where grey >= it.
__attribute__((target("avx2"))) void StepAndThresholdNarrowRowAvx2(uint16_t* states, const BYTE* samples,
                                                                   const BYTE* grey, uint32_t width,
                                                                   NarrowFilter filter, ThresholdScale threshold,
                                                                   BYTE* white) {
    const __m128i shift = _mm_cvtsi32_si128(filter.shift);
    const __m256i half = _mm256_set1_epi16(int16_t(filter.half));
    const __m256i factor = _mm256_set1_epi16(int16_t(threshold.factor));
    const __m128i one = _mm_set1_epi8(1);
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i* at = reinterpret_cast<__m256i*>(states + x);
        const __m256i h = NarrowStepAvx2(_mm256_loadu_si256(at), samples + x, half, shift);
        _mm256_storeu_si256(at, h);
        const __m256i least = _mm256_mulhi_epu16(_mm256_srl_epi16(h, shift), factor);
        const __m256i g = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x)));
        const __m256i whiteWords = _mm256_cmpeq_epi16(_mm256_max_epu16(g, least), g);
        const __m128i bytes =
            _mm_packs_epi16(_mm256_castsi256_si128(whiteWords), _mm256_extracti128_si256(whiteWords, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(white + x), _mm_and_si128(bytes, one));
    }
    for (; x < width; ++x) {
        states[x] = NarrowStep(states[x], samples[x], filter);
        white[x] = NarrowWhite(states[x], grey[x], filter, threshold);
    }
}

// The flags of 32 pixels, whose quotients are `low` and `high`, into four bytes of a bitonal
// row: each threshold (the quotient scaled by the factor) packed to a byte in pixel order and
// compared with the pixel's grey sample.
__attribute__((target("avx2"), always_inline)) inline void StoreThresholdedThirtyTwo(__m256i low, __m256i high,
                                                                                     const BYTE* grey, __m128i shift,
                                                                                     __m256i factor, BYTE* bits) {
    const __m256i least[2] = {_mm256_mulhi_epu16(_mm256_srl_epi16(low, shift), factor),
                              _mm256_mulhi_epu16(_mm256_srl_epi16(high, shift), factor)};
    // The pack interleaves the halves' quarters; the permutation puts them back in order.
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(least[0], least[1]), 0xD8);
    const __m256i samples = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grey));
    StoreThirtyTwoFlags(_mm256_cmpeq_epi8(_mm256_max_epu8(samples, bytes), samples), bits);
}

// The column pass keeps the states of 128 columns, eight vectors, in registers down every row.
constexpr uint32_t kStripVectors = 8, kStripColumns = 16 * kStripVectors;

// The step of sixteen columns' raised quotients g = h + half: g += x - (g >> shift), the same
// states.
__attribute__((target("avx2"), always_inline)) inline __m256i RaisedStepAvx2(__m256i g, const BYTE* samples,
                                                                             __m128i shift) {
    return _mm256_add_epi16(g, _mm256_sub_epi16(SixteenSamples(samples), _mm256_srl_epi16(g, shift)));
}

// The start and the warm-up (the steps of rows 1..) of the strip of columns from `background`,
// rows `stride` bytes apart, as raised quotients.
__attribute__((target("avx2"), always_inline)) inline void WarmUpStripAvx2(__m256i (&g)[kStripVectors],
                                                                           const BYTE* background, size_t stride,
                                                                           uint32_t height, __m256i half,
                                                                           __m128i shift) {
#pragma GCC unroll 8
    for (uint32_t v = 0; v < kStripVectors; ++v)
        g[v] = _mm256_add_epi16(_mm256_sll_epi16(SixteenSamples(background + 16 * v), shift), half);
    const BYTE* row = background;
    for (uint32_t y = 1; y < height; ++y) {
        row += stride;
#pragma GCC unroll 8
        for (uint32_t v = 0; v < kStripVectors; ++v) g[v] = RaisedStepAvx2(g[v], row + 16 * v, shift);
    }
}

// The start and the warm-up of `columns` columns of the background, rows `stride` bytes apart,
// into `states`: a strip at a time, the last columns row by row.
__attribute__((target("avx2"))) void WarmUpNarrowColumnsAvx2(uint16_t* states, const BYTE* background, uint32_t columns,
                                                             size_t stride, uint32_t height, NarrowFilter filter) {
    const __m128i shift = _mm_cvtsi32_si128(filter.shift);
    const __m256i half = _mm256_set1_epi16(int16_t(filter.half));
    uint32_t x0 = 0;
    for (; x0 + kStripColumns <= columns; x0 += kStripColumns) {
        __m256i g[kStripVectors];
        WarmUpStripAvx2(g, background + x0, stride, height, half, shift);
#pragma GCC unroll 8
        for (uint32_t v = 0; v < kStripVectors; ++v)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(states + x0 + 16 * v), _mm256_sub_epi16(g[v], half));
    }
    if (x0 == columns) return;
    StartNarrowColumns(states + x0, background + x0, columns - x0, filter);
    for (uint32_t y = 1; y < height; ++y)
        StepNarrowColumnsAvx2(states + x0, background + y * stride + x0, columns - x0, filter);
}

// StepAndThresholdNarrowRowAvx2 into a bitonal row of `rowBytes` bytes: each whole 32 pixels'
// flags go straight into the row's bits, the thresholds packed to bytes in pixel order and
// compared with the grey samples; the last pixels through `white` and PackRow.
__attribute__((target("avx2"))) void StepAndThresholdNarrowRowToBitsAvx2(uint16_t* states, const BYTE* samples,
                                                                         const BYTE* grey, uint32_t width,
                                                                         NarrowFilter filter, ThresholdScale threshold,
                                                                         BYTE* white, BYTE* row, size_t rowBytes) {
    const __m128i shift = _mm_cvtsi32_si128(filter.shift);
    const __m256i half = _mm256_set1_epi16(int16_t(filter.half));
    const __m256i factor = _mm256_set1_epi16(int16_t(threshold.factor));
    size_t x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i h[2];
        for (uint32_t q = 0; q < 2; ++q) {
            __m256i* at = reinterpret_cast<__m256i*>(states + x + 16 * q);
            h[q] = NarrowStepAvx2(_mm256_loadu_si256(at), samples + x + 16 * q, half, shift);
            _mm256_storeu_si256(at, h[q]);
        }
        StoreThresholdedThirtyTwo(h[0], h[1], grey + x, shift, factor, row + x / 8);
    }
    StepAndThresholdNarrowRowAvx2(states + x, samples + x, grey + x, width - x, filter, threshold, white);
    PackRow(white, width - x, row + x / 8, rowBytes - x / 8);
}

// The column pass from the background straight into the bitonal rows: each strip warmed up and
// then stepped and thresholded down every row with its states in registers, 16 bytes of a row's
// bits at a time; the last columns through `states` and StepAndThresholdNarrowRowToBitsAvx2,
// which also clears the rows' padding.
__attribute__((target("avx2"))) void ThresholdNarrowColumnsToBitsAvx2(const Samples& in, const BYTE* background,
                                                                      NarrowFilter filter, ThresholdScale threshold,
                                                                      const BitonalRows& out, uint16_t* states,
                                                                      BYTE* white) {
    const uint32_t width = in.width, height = in.height;
    const __m128i shift = _mm_cvtsi32_si128(filter.shift);
    const __m256i half = _mm256_set1_epi16(int16_t(filter.half));
    const __m256i factor = _mm256_set1_epi16(int16_t(threshold.factor));
    uint32_t x0 = 0;
    for (; x0 + kStripColumns <= width; x0 += kStripColumns) {
        __m256i g[kStripVectors];
        WarmUpStripAvx2(g, background + x0, width, height, half, shift);
        const BYTE* row = background + x0;
        for (uint32_t y = 0; y < height; ++y, row += width) {
            const BYTE* grey = in.Row(y) + x0;
            BYTE* bits = out.Row(y) + x0 / 8;
#pragma GCC unroll 4
            for (uint32_t p = 0; p < kStripVectors / 2; ++p) {
                for (uint32_t v = 2 * p; v < 2 * p + 2; ++v) g[v] = RaisedStepAvx2(g[v], row + 16 * v, shift);
                StoreThresholdedThirtyTwo(_mm256_sub_epi16(g[2 * p], half), _mm256_sub_epi16(g[2 * p + 1], half),
                                          grey + 32 * p, shift, factor, bits + 4 * p);
            }
        }
    }
    WarmUpNarrowColumnsAvx2(states + x0, background + x0, width - x0, width, height, filter);
    for (uint32_t y = 0; y < height; ++y)
        StepAndThresholdNarrowRowToBitsAvx2(states + x0, background + size_t(y) * width + x0, in.Row(y) + x0,
                                            width - x0, filter, threshold, white, out.Row(y) + x0 / 8,
                                            out.rowBytes - x0 / 8);
}
#endif

// Runs the adaptive threshold and calls sink(y, white) for every memory row, white[x] being
// 1 for a white pixel and 0 for a black one. False without memory.
template <typename Sink>
bool AdaptiveThreshold(const Samples& in, int level, int speed, Sink sink) {
    const bool symmetric = speed >= kSymmetricSpeeds;
    if (symmetric) speed %= 32;
    const Filter filter{std::clamp(speed, 0, kMaxSpeed)};
    const ThresholdScale threshold(level);
    const uint32_t width = in.width, height = in.height;
    const size_t pixels = size_t(width) * height;

    // The row passes write every background sample and the forward pass every state.
    WorkMemory work = NewUnfilledWorkMemory(pixels);
    WorkMemory forwardStates = symmetric ? NewUnfilledWorkMemory(sizeof(int32_t) * pixels) : nullptr;
    if (!work || (symmetric && !forwardStates)) return false;
    BYTE* background = work.get();
    std::vector<int32_t> columnStates(width), rowStates(symmetric ? width : 0);
    std::vector<BYTE> flags(width);
    int32_t* const f = columnStates.data();
    BYTE* const white = flags.data();

    uint32_t y = 0;
    if (symmetric) {
        for (; y < height; ++y)
            SmoothRowSymmetric(in.Row(y), width, background + size_t(y) * width, rowStates.data(), filter);
    } else {
        SmoothAllRowsForward(in, background, filter);
    }
    auto workRow = [&](uint32_t row) { return background + size_t(row) * width; };

#if defined(__x86_64__)
    if (!symmetric && NarrowFilter::Fits(filter) && HasAvx2()) {
        const NarrowFilter narrow(filter);
        std::vector<uint16_t> states(width);
        if constexpr (std::is_same_v<Sink, BitonalRows>) {
            ThresholdNarrowColumnsToBitsAvx2(in, background, narrow, threshold, sink, states.data(), white);
            return true;
        }
        WarmUpNarrowColumnsAvx2(states.data(), background, width, width, height, narrow);
        for (y = 0; y < height; ++y) {
            StepAndThresholdNarrowRowAvx2(states.data(), workRow(y), in.Row(y), width, narrow, threshold, white);
            sink(y, white);
        }
        return true;
    }
#endif
    StartColumns(f, workRow(0), width);
    for (y = 1; y < height; ++y) StepColumns(f, workRow(y), width, filter);
    if (!symmetric) {
        for (y = 0; y < height; ++y) {
            StepAndThresholdForwardRow(f, workRow(y), in.Row(y), width, filter, threshold, white);
            sink(y, white);
        }
        return true;
    }
    // Symmetric: the forward state of every pixel, then the backward pass combines them.
    int32_t* forward = Words<int32_t>(forwardStates);
    for (y = 0; y < height; ++y) {
        StepColumns(f, workRow(y), width, filter);
        std::memcpy(forward + size_t(y) * width, f, sizeof(int32_t) * width);
    }
    int32_t* const b = rowStates.data();
    StartColumns(b, workRow(height - 1), width);
    for (y = height - 1; y-- > 0;) StepColumns(b, workRow(y), width, filter);
    for (y = height; y-- > 0;) {
        StepColumns(b, workRow(y), width, filter);
        const int32_t* states = forward + size_t(y) * width;
        ThresholdRow(in.Row(y), width, threshold, white,
                     [states, b](uint32_t x) { return (states[x] + b[x] + 1024) / 2048; });
        sink(y, white);
    }
    return true;
}

// Header {grey header, bit count 1, image size of the rows} and palette {black, white}.
size_t WriteBitonalHeader(const BYTE* grey, BYTE* bitonal, uint32_t height, size_t rowBytes) {
    BitmapInfoHeader header = ReadDibHeader(grey);
    header.bitCount = 1;
    header.imageSize = uint32_t(height * rowBytes);
    // A count of palette entries beyond two would make readers look for pixels elsewhere.
    if (header.colorsUsed > 2) header.colorsUsed = 0;
    if (header.colorsImportant > 2) header.colorsImportant = 0;
    WriteDibHeader(bitonal, header);
    static constexpr BYTE kPalette[kPaletteSize] = {0, 0, 0, 0, 255, 255, 255, 0};
    std::memcpy(bitonal + kDibHeaderSize, kPalette, kPaletteSize);
    return kPixelOffset + header.imageSize;
}

// The grey DIB takes the bitonal DIB's header, or the whole bitonal DIB.
void RewriteGrey(BYTE* grey, const BYTE* bitonal, size_t length, bool copyBack) {
    std::memcpy(grey, bitonal, copyBack ? length : kDibHeaderSize);
}

// One connected search of RemoveSpotNoise: the pixels of the speck found so far and the
// state of every pixel in two bit planes of `words` 64-bit words a row, cleared before the
// first search: one marks the pixels of the current list, the other those of specks known to
// reach the size (both clear: unseen).
class SpeckSearch {
public:
    SpeckSearch(BYTE* pixels, uint32_t width, uint32_t height, size_t stride, uint64_t* planes, size_t words)
        : pixels_(pixels),
          width_(width),
          height_(height),
          stride_(stride),
          words_(words),
          inSpeck_(planes),
          large_(planes + words * height) {}

    bool Black(uint32_t x, uint32_t y) const { return !(pixels_[y * stride_ + x / 8] & (0x80 >> (x & 7))); }
    bool Seen(uint32_t x, uint32_t y) const { return ((inSpeck_[Word(x, y)] | large_[Word(x, y)]) & Bit(x)) != 0; }
    // Gathers the speck of the black pixel (x, y) until it reaches `maxSize` pixels or meets
    // a large speck; a smaller one turns white, and the count of cleaned specks grows.
    void Visit(uint32_t x, uint32_t y, size_t maxSize) {
        speck_.clear();
        Add(x, y);
        bool large = speck_.size() >= maxSize;
        for (size_t next = 0; next < speck_.size() && !large; ++next) {
            const uint32_t px = speck_[next].x, py = speck_[next].y;
            static constexpr int kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                                   {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};
            for (const auto& offset : kOffsets) {
                const int64_t nx = int64_t(px) + offset[1], ny = int64_t(py) + offset[0];
                if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_) continue;
                if (!Black(uint32_t(nx), uint32_t(ny))) continue;
                const size_t word = Word(uint32_t(nx), uint32_t(ny));
                const uint64_t bit = Bit(uint32_t(nx));
                if (inSpeck_[word] & bit) continue;
                if ((large_[word] & bit) || (Add(uint32_t(nx), uint32_t(ny)), speck_.size() >= maxSize)) {
                    large = true;
                    break;
                }
            }
        }
        for (const Pixel& p : speck_) {
            const size_t word = Word(p.x, p.y);
            inSpeck_[word] &= ~Bit(p.x);
            if (large) large_[word] |= Bit(p.x);
            else pixels_[p.y * stride_ + p.x / 8] |= BYTE(0x80 >> (p.x & 7));
        }
        if (!large) ++cleaned_;
    }
    size_t Cleaned() const { return cleaned_; }

private:
    struct Pixel {
        uint32_t x, y;
    };
    size_t Word(uint32_t x, uint32_t y) const { return size_t(y) * words_ + x / 64; }
    static uint64_t Bit(uint32_t x) { return uint64_t{1} << (x % 64); }
    void Add(uint32_t x, uint32_t y) {
        inSpeck_[Word(x, y)] |= Bit(x);
        speck_.push_back({x, y});
    }

    BYTE* pixels_;
    uint32_t width_, height_;
    size_t stride_, words_;
    uint64_t* inSpeck_;
    uint64_t* large_;
    std::vector<Pixel> speck_;
    size_t cleaned_ = 0;
};

// The black pixels of a bitonal row as words of 64, the leftmost pixel in the top bit, in
// words[1..], with an empty word on either side; pixels past the width are not black.
void BlackWords(const BYTE* row, size_t rowBytes, uint32_t width, uint64_t* words) {
    const size_t count = (width + 63) / 64;
    words[0] = words[count + 1] = 0;
    // Whole words in one load each; only a last word that the row's bytes do not fill is
    // copied by its bytes.
    const size_t whole = std::min(count, rowBytes / 8);
    for (size_t k = 0; k < whole; ++k) {
        uint64_t white;
        std::memcpy(&white, row + 8 * k, sizeof white);
        words[k + 1] = ~__builtin_bswap64(white);
    }
    for (size_t k = whole; k < count; ++k) {
        uint64_t white = ~uint64_t{0};
        std::memcpy(&white, row + 8 * k, std::min<size_t>(8, rowBytes - 8 * k));
        words[k + 1] = ~__builtin_bswap64(white);
    }
    if (width % 64) words[count] &= ~uint64_t{0} << (64 - width % 64);
}

// For the 64 pixels of a word of the middle row, whether the 3 x 3 block around each holds at
// least `least` black pixels, counted in bit slices: each row's three neighbours give a count
// of 0..3 in two bits, and the three counts add up to four bits. `Words` is one word or a
// vector of words side by side; `before` and `after` are the words on either side of `centre`.
template <typename Words>
__attribute__((always_inline)) inline void AtLeastAround(const Words (&before)[3], const Words (&centre)[3],
                                                         const Words (&after)[3], int least, Words& dense) {
    Words ones[3], twos[3];
    for (int a = 0; a < 3; ++a) {
        const Words left = (centre[a] >> 1) | (before[a] << 63), right = (centre[a] << 1) | (after[a] >> 63);
        ones[a] = left ^ centre[a] ^ right;
        twos[a] = (left & centre[a]) | (right & (left ^ centre[a]));
    }
    // The carries: set where at least two of the three are.
    const Words carry = (ones[0] & ones[1]) | (ones[2] & (ones[0] ^ ones[1]));
    const Words twosSum = twos[0] ^ twos[1] ^ twos[2];
    const Words fours = (twos[0] & twos[1]) | (twos[2] & (twos[0] ^ twos[1]));
    const Words fromCarry = twosSum & carry;
    const Words bits[4] = {ones[0] ^ ones[1] ^ ones[2], twosSum ^ carry, fours ^ fromCarry, fours & fromCarry};
    // count >= least, from the top bit down.
    Words greater{}, equal = ~Words{};
    for (int b = 3; b >= 0; --b) {
        if (least & (1 << b)) {
            equal &= bits[b];
        } else {
            greater |= equal & bits[b];
            equal &= ~bits[b];
        }
    }
    dense = least > 9 ? Words{} : greater | equal;
}

// AtLeastAround for word k of the middle of three rows (words[1..], an empty word on either side).
uint64_t AtLeastAroundMiddle(const uint64_t* const* rows, size_t k, int least) {
    const uint64_t before[3] = {rows[0][k], rows[1][k], rows[2][k]};
    const uint64_t centre[3] = {rows[0][k + 1], rows[1][k + 1], rows[2][k + 1]};
    const uint64_t after[3] = {rows[0][k + 2], rows[1][k + 2], rows[2][k + 2]};
    uint64_t dense;
    AtLeastAround(before, centre, after, least, dense);
    return dense;
}

#if defined(__x86_64__)
using WordLanes = uint64_t __attribute__((vector_size(32)));

// Four words from `at`.
__attribute__((target("avx2"), always_inline)) inline __m256i FourWords(const uint64_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// The dense pixels of the middle row, its black pixels that AtLeastAround keeps, four words at
// a time into dense[1..]; returns how many words it did.
__attribute__((target("avx2"))) size_t DenseWordsAvx2(const uint64_t* const* rows, size_t words, int least,
                                                      uint64_t* dense) {
    size_t k = 0;
    for (; k + 4 <= words; k += 4) {
        const __m256i black = FourWords(rows[1] + k + 1);
        // Words without a black pixel have no dense one.
        if (_mm256_testz_si256(black, black)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dense + k + 1), black);
            continue;
        }
        WordLanes before[3], centre[3], after[3], around;
#pragma GCC unroll 3
        for (int a = 0; a < 3; ++a) {
            before[a] = WordLanes(FourWords(rows[a] + k));
            centre[a] = WordLanes(FourWords(rows[a] + k + 1));
            after[a] = WordLanes(FourWords(rows[a] + k + 2));
        }
        AtLeastAround(before, centre, after, least, around);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dense + k + 1), _mm256_and_si256(black, __m256i(around)));
    }
    return k;
}
#endif

// The pixels of word k of a row (words[1..], an empty word on either side) that are set or
// have a set left or right neighbour.
uint64_t Around(const uint64_t* words, size_t k) {
    const uint64_t centre = words[k + 1];
    return centre | (centre >> 1) | (words[k] << 63) | (centre << 1) | (words[k + 2] >> 63);
}

}  // namespace

namespace imaging::bitonal {

int WriteAdaptiveBitonal(const BYTE* grey, BYTE* bitonal, int level, int speed, bool alignedRows) {
    if (!grey || !bitonal) return kNoImage;
    if (level < kMinLevel || level > kMaxLevel) return kOutOfRange;
    Samples in;
    if (!ReadGrey(grey, kGreyDibPixelOffset, in)) return kEmptyImage;
    const size_t rowBytes = RowBytes(in.width, alignedRows);
    const bool done = AdaptiveThreshold(in, level, speed, BitonalRows{bitonal + kPixelOffset, rowBytes, in.width});
    if (!done) return kNoMemory;
    return int(WriteBitonalHeader(grey, bitonal, in.height, rowBytes));
}

}  // namespace imaging::bitonal

int BinarizeGrayDib(BYTE* dib, BYTE* bitonal, int level, int speed, BOOL alignedRows, BOOL copyBack) {
    const int length = WriteAdaptiveBitonal(dib, bitonal, level, speed, alignedRows);
    if (length > 0) RewriteGrey(dib, bitonal, size_t(length), copyBack);
    return length;
}

int RemoveSpotNoise(BYTE* dib, int maxSize) {
    if (!dib || maxSize <= 1) return 0;
    const BitmapInfoHeader header = ReadDibHeader(dib);
    if (header.width < 3 || header.height < 3) return 0;
    const uint32_t width = uint32_t(header.width), height = uint32_t(header.height);
    const size_t stride = RowBytes(width, true);
    BYTE* pixels = dib + kPixelOffset;
    const size_t words = (width + 63) / 64;
    WorkMemory state = NewWorkMemory(2 * words * height * sizeof(uint64_t));
    if (!state) return 0;
    SpeckSearch search(pixels, width, height, stride, reinterpret_cast<uint64_t*>(state.get()), words);
    std::vector<uint64_t> black(3 * (words + 2));
    uint64_t* rows[3] = {black.data(), black.data() + words + 2, black.data() + 2 * (words + 2)};
    // The dense pixels of the row above and of this row: black pixels whose 3 x 3 block holds
    // maxSize black pixels. They, and a black pixel next to one, belong to a speck at least that
    // large, which stays; searches never clean them, so a row's dense pixels stay valid.
    std::vector<uint64_t> dense(2 * (words + 2));
    uint64_t* denseRows[2] = {dense.data(), dense.data() + words + 2};
    // The rows' words move up by one row from row to row; all three are read afresh after a
    // search cleaned a speck, which may reach any of them.
    size_t cleanedBefore = 0;
    for (uint32_t y = 1; y + 1 < height; ++y) {
        if (y == 1 || search.Cleaned() != cleanedBefore) {
            for (uint32_t k = 0; k < 3; ++k) BlackWords(pixels + (y - 1 + k) * stride, stride, width, rows[k]);
            cleanedBefore = search.Cleaned();
        } else {
            std::rotate(rows, rows + 1, rows + 3);
            BlackWords(pixels + (y + 1) * stride, stride, width, rows[2]);
        }
        std::swap(denseRows[0], denseRows[1]);
        const uint64_t* above = denseRows[0];
        uint64_t* here = denseRows[1];
        size_t k = 0;
#if defined(__x86_64__)
        if (HasAvx2()) k = DenseWordsAvx2(rows, words, maxSize, here);
#endif
        for (; k < words; ++k)
            here[k + 1] = rows[1][k + 1] ? rows[1][k + 1] & AtLeastAroundMiddle(rows, k, maxSize) : 0;
        for (size_t k = 0; k < words; ++k) {
            if (!rows[1][k + 1]) continue;  // no black pixel in this word
            // The black pixels neither dense nor next to a dense one of this row or the row
            // above (off the first and last columns) are searched.
            uint64_t candidates = rows[1][k + 1] & ~(Around(here, k) | Around(above, k));
            if (k == 0) candidates &= ~(uint64_t{1} << 63);
            while (candidates) {
                const int bit = std::countl_zero(candidates);
                candidates &= ~(uint64_t{1} << (63 - bit));
                const uint32_t x = uint32_t(64 * k) + uint32_t(bit);
                if (x + 1 >= width) break;
                // An earlier search of this row may have cleaned the pixel.
                if (search.Black(x, y) && !search.Seen(x, y)) search.Visit(x, y, size_t(maxSize));
            }
        }
    }
    return 0;
}

int BinarizeOtsu(BYTE* dib, BYTE* bitonal, int percentage, BOOL alignedRows, BOOL copyBack) {
    Samples in;
    if (!dib || !bitonal || !ReadGrey(dib, DibPixelOffset(ReadDibHeader(dib)), in)) return 0;
    std::array<double, 256> histogram{};
    for (uint32_t y = 0; y < in.height; ++y)
        for (uint32_t x = 0; x < in.width; ++x) histogram[in.Row(y)[x]] += 1;
    const double total = double(in.width) * in.height;
    double meanTotal = 0;
    for (int i = 0; i < 256; ++i) meanTotal += i * (histogram[i] / total);
    double weight = 0, mean = 0, best = -4500;
    int bestThreshold = 0;
    for (int t = 0; t < 255; ++t) {
        const double p = histogram[t] / total;
        weight += p;
        mean += t * p;
        const double variance =
            (weight == 0 || weight == 1)
                ? 0
                : (meanTotal * weight - mean) * (meanTotal * weight - mean) / (weight * (1 - weight));
        if (variance > best) {
            best = variance;
            bestThreshold = t;
        }
    }
    const int threshold = int(bestThreshold - percentage / 100.0 * bestThreshold);
    const size_t rowBytes = RowBytes(in.width, alignedRows);
    std::vector<BYTE> white(in.width);
    for (uint32_t y = 0; y < in.height; ++y) {
        const BYTE* grey = in.Row(y);
        for (uint32_t x = 0; x < in.width; ++x) white[x] = grey[x] > threshold;
        PackRow(white.data(), in.width, bitonal + kPixelOffset + size_t(y) * rowBytes, rowBytes);
    }
    const size_t length = WriteBitonalHeader(dib, bitonal, in.height, rowBytes);
    if (copyBack) RewriteGrey(dib, bitonal, length, true);
    return 0;
}

int AdaptiveThresholdWindowToBytes(const BYTE* pixels, int width, int height, int stride, int firstColumn, int columns,
                                   BYTE* out, int level, int speed) {
    if (!pixels || !out) return kNoImage;
    if (level < kMinLevel || level > kMaxLevel) return kOutOfRange;
    if (width <= 0 || height <= 0 || stride < width || columns <= 0 || firstColumn < 0 ||
        int64_t(firstColumn) + columns > width)
        return kEmptyImage;
    const Samples band{pixels + firstColumn, size_t(stride), uint32_t(columns), uint32_t(height)};
    const bool done = AdaptiveThreshold(band, level, speed, [&](uint32_t y, const BYTE* white) {
        BYTE* row = out + size_t(y) * size_t(columns);
        for (int x = 0; x < columns; ++x) row[x] = BYTE(white[x] ? 255 : 0);
    });
    return done ? 0 : kNoMemory;
}

int AdaptiveThresholdToBytes(const BYTE* pixels, int width, int height, int stride, BYTE* out, int level, int speed) {
    return AdaptiveThresholdWindowToBytes(pixels, width, height, stride, 0, width, out, level, speed);
}
