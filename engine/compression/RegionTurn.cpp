// Region straightening: one pass over each region's rows, reading a snapshot of the source
// rows the turn reaches.
#include "compression/RegionTurn.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "imaging/CpuFeatures.h"
#include "imaging/Dib.h"
#include "imaging/ImageView.h"

namespace compression {

// What the rows of one region share: the products x c and x s of its columns (x counted from
// the centre), which every row adds its own terms to, and room for the scalar loop's
// positions and weights.
struct RegionColumns {
    // Each row writes the entries it reads first: none is cleared.
    std::unique_ptr<float[]> xc, xs;
    std::unique_ptr<int[]> at, fx, fy;

    explicit RegionColumns(size_t widest)
        : xc(std::make_unique_for_overwrite<float[]>(widest)),
          xs(std::make_unique_for_overwrite<float[]>(widest)),
          at(std::make_unique_for_overwrite<int[]>(widest)),
          fx(std::make_unique_for_overwrite<int[]>(widest)),
          fy(std::make_unique_for_overwrite<int[]>(widest)) {}
    void Prepare(int cx, float c, float s, const CropRect& region) {
        for (int j = 0; j <= region.right - region.left; ++j) {
            const float x = float(region.left + j - cx);
            xc[size_t(j)] = x * c;
            xs[size_t(j)] = x * s;
        }
    }
};

namespace {

// Weight in 1/256 of the sample right of (or below) the integer part k of u; a position
// just left of the first sample (k 0, u negative) weighs nothing.
inline int Weight(float u, int k) { return std::max(0, int((u - float(k)) * 256 + 0.5f)); }

// The turn of one image: where a pixel reads in the snapshot of source rows
// firstRow..lastRow, which holds `width` bytes a row and a few spare bytes behind them.
struct Turn {
    const BYTE* source;
    int width, height, firstRow, lastRow, cx, cy;
    float s, c;
};

// Pixels from..count - 1 of a row, whose row terms are ys = y s and yc = y c: first where
// every pixel's source lies in the snapshot (-1: outside) and its weights, in a loop the
// compiler vectorises; then the interpolation, as ((a * 256 + (b - a) * fy) >> 16) with a and
// b the rows' blends times 256, which is the bilinear sum regrouped.
inline void TurnRowFrom(const Turn& t, RegionColumns& columns, float ys, float yc, int from, int count, BYTE* out) {
    int* const at = columns.at.get();
    int* const fx = columns.fx.get();
    int* const fy = columns.fy.get();
    for (int j = from; j < count; ++j) {
        const float u = columns.xc[size_t(j)] - ys + float(t.cx), v = columns.xs[size_t(j)] + yc + float(t.cy);
        const int k = int(u), r = int(v);
        const bool inside = k >= 0 && k < t.width - 1 && r >= t.firstRow && r < t.lastRow && r < t.height - 1;
        at[j] = inside ? (r - t.firstRow) * t.width + k : -1;
        fx[j] = Weight(u, k);
        fy[j] = Weight(v, r);
    }
    for (int j = from; j < count; ++j) {
        if (at[j] < 0) {
            out[j] = 0;
            continue;
        }
        const BYTE* p = &t.source[size_t(at[j])];
        const int a = p[0] * 256 + (p[1] - p[0]) * fx[j];
        const int b = p[t.width] * 256 + (p[t.width + 1] - p[t.width]) * fx[j];
        out[j] = BYTE((a * 256 + (b - a) * fy[j]) >> 16);
    }
}

#if defined(__x86_64__)
#define SORVEL_TURN_STEP __attribute__((target("avx2,fma"), always_inline)) inline

// Eight neighbour pairs from `at`: lane i holds the byte at i in its low and the byte at i + 1
// in its high 16 bits, for the multiply-add with the weights. One load of 16 bytes into both
// halves, spread by one shuffle.
SORVEL_TURN_STEP __m256i EightPairs(const BYTE* at) {
    const __m256i pairs = _mm256_setr_epi8(0, -1, 1, -1, 1, -1, 2, -1, 2, -1, 3, -1, 3, -1, 4, -1, 4, -1, 5, -1, 5, -1,
                                           6, -1, 6, -1, 7, -1, 7, -1, 8, -1);
    const __m256i bytes = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    return _mm256_shuffle_epi8(bytes, pairs);
}

// A turn's constants in vector lanes, set once per region.
struct TurnLanes {
    __m256 cx, cy, scale, half;
    __m256i lanes, zero, noColumn, full, gatheredPairs, columnEnd, rowBefore, rowEnd, first, width;
    int rowsEnd;  // rowEnd's bound, for the checks of whole runs
};

SORVEL_TURN_STEP TurnLanes LanesOf(const Turn& t) {
    return {_mm256_set1_ps(float(t.cx)), _mm256_set1_ps(float(t.cy)), _mm256_set1_ps(256.0f), _mm256_set1_ps(0.5f),
            _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_setzero_si256(), _mm256_set1_epi32(-1),
            _mm256_set1_epi32(256),
            // The first two bytes of each gathered 32-bit lane, as 16-bit pairs.
            _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 0, -1, 1, -1, 4, -1, 5, -1, 8,
                             -1, 9, -1, 12, -1, 13, -1),
            _mm256_set1_epi32(t.width - 1), _mm256_set1_epi32(t.firstRow - 1),
            _mm256_set1_epi32(std::min(t.lastRow, t.height - 1)), _mm256_set1_epi32(t.firstRow),
            _mm256_set1_epi32(t.width), std::min(t.lastRow, t.height - 1)};
}

// Eight pixels of a row: their source positions' integer parts, weights, whether each reads
// inside the snapshot (set with the neighbours), and the upper and lower neighbour pairs each
// blends.
struct EightPixels {
    __m256i k, r, fx, fy, inside, upper, lower;
};

// The weight of the neighbour right of (or below) `whole`, as the scalar Weight(): its
// product by 256 is exact, so one fused multiply-add rounds as its multiply and add do.
// kNonNegative: the position is known not to be negative, so the weight is not either.
template <bool kNonNegative>
SORVEL_TURN_STEP __m256i WeightsOf(const TurnLanes& c, __m256 position, __m256i whole) {
    const __m256i weight =
        _mm256_cvttps_epi32(_mm256_fmadd_ps(_mm256_sub_ps(position, _mm256_cvtepi32_ps(whole)), c.scale, c.half));
    return kNonNegative ? weight : _mm256_max_epi32(c.zero, weight);
}

// The positions of eight pixels, with the scalar loop's float operations in its order (no
// fused multiply-add).
template <bool kNonNegative = false>
SORVEL_TURN_STEP EightPixels PositionsOf(const TurnLanes& c, const float* xc, const float* xs, __m256 rowS,
                                         __m256 rowC) {
    const __m256 u = _mm256_add_ps(_mm256_sub_ps(_mm256_loadu_ps(xc), rowS), c.cx);
    const __m256 v = _mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(xs), rowC), c.cy);
    EightPixels p;
    p.k = _mm256_cvttps_epi32(u);
    p.r = _mm256_cvttps_epi32(v);
    p.fx = WeightsOf<kNonNegative>(c, u, p.k);
    p.fy = WeightsOf<kNonNegative>(c, v, p.r);
    return p;
}

// Whether each of eight pixels reads inside the snapshot.
SORVEL_TURN_STEP __m256i InsideOf(const TurnLanes& c, const EightPixels& p) {
    return _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(p.k, c.noColumn), _mm256_cmpgt_epi32(c.columnEnd, p.k)),
                            _mm256_and_si256(_mm256_cmpgt_epi32(p.r, c.rowBefore), _mm256_cmpgt_epi32(c.rowEnd, p.r)));
}

// The lanes of `b` where `mask` is set, else those of `a`: the mask is whole 32-bit lanes, so a
// blend by their top bits needs no byte mask.
SORVEL_TURN_STEP __m256i PickLanes(__m256i a, __m256i b, __m256i mask) {
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _mm256_castsi256_ps(mask)));
}

// Where a run of pixels reads consecutive columns of two or three rows (a small angle: the
// row position moves by at most one over them), their pairs come from plain loads: `rowA` is
// the top row's first neighbour, `down` the lanes one row below the top, `twoRows` whether
// there is one.
SORVEL_TURN_STEP void PairsFromRows(const BYTE* rowA, int width, bool twoRows, EightPixels& p, __m256i down) {
    const BYTE* rowB = rowA + width;
    const BYTE* rowC = twoRows ? rowB + width : rowB;  // read only when some lane needs it
    const __m256i pairsA = EightPairs(rowA), pairsB = EightPairs(rowB), pairsC = EightPairs(rowC);
    p.upper = PickLanes(pairsA, pairsB, down);
    p.lower = PickLanes(pairsB, pairsC, down);
}

// A run of `count` pixels whose columns follow each other from k0 reads one run of columns
// when the upper neighbours' rows of its first and last pixels differ by at most one: the
// source positions are monotone along a row (each float step is), so every pixel's row lies
// between them. Gives the top one of those rows, or -1 where they lie further apart or the
// run reads outside the snapshot.
SORVEL_TURN_STEP int TopOfRun(const Turn& t, const TurnLanes& c, int k0, int count, int firstRow, int lastRow) {
    const int top = std::min(firstRow, lastRow), bottom = std::max(firstRow, lastRow);
    const bool near = bottom - top <= 1, columnsInside = k0 >= 0 && k0 + count < t.width;
    return near && columnsInside && top >= t.firstRow && bottom < c.rowsEnd ? top : -1;
}

// The neighbour pairs of eight pixels: from plain loads where they read one run of columns,
// else from two gathers of four bytes (which are slow on some processors).
SORVEL_TURN_STEP void NeighboursOf(const TurnLanes& c, const Turn& t, EightPixels& p) {
    const int k0 = _mm256_extract_epi32(p.k, 0);
    const int firstRow = _mm256_extract_epi32(p.r, 0), lastRow = _mm256_extract_epi32(p.r, 7);
    if (_mm256_testc_si256(_mm256_cmpeq_epi32(p.k, _mm256_add_epi32(_mm256_set1_epi32(k0), c.lanes)), c.noColumn))
        if (const int top = TopOfRun(t, c, k0, 8, firstRow, lastRow); top >= 0) {
            p.inside = c.noColumn;
            PairsFromRows(t.source + ptrdiff_t(top - t.firstRow) * t.width + k0, t.width, firstRow != lastRow, p,
                          _mm256_cmpgt_epi32(p.r, _mm256_set1_epi32(top)));
            return;
        }
    p.inside = InsideOf(c, p);
    const __m256i at =
        _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(p.r, c.first), c.width), p.k), p.inside);
    // Lanes outside read nothing and stay zero.
    const int* above = reinterpret_cast<const int*>(t.source);
    const int* below = reinterpret_cast<const int*>(t.source + t.width);
    p.upper = _mm256_shuffle_epi8(_mm256_mask_i32gather_epi32(c.zero, above, at, p.inside, 1), c.gatheredPairs);
    p.lower = _mm256_shuffle_epi8(_mm256_mask_i32gather_epi32(c.zero, below, at, p.inside, 1), c.gatheredPairs);
}

// The neighbour pairs of sixteen pixels (`low` the first eight, `high` the next) where all
// sixteen read one run of columns, with one check and one set of row addresses for both;
// false (nothing set) where they do not. kRowInside: the row's runs are known to read inside
// the snapshot (see RowInside), so only their columns and rows are checked.
template <bool kRowInside>
SORVEL_TURN_STEP bool SixteenFromRows(const TurnLanes& c, const Turn& t, EightPixels& low, EightPixels& high) {
    const int k0 = _mm256_extract_epi32(low.k, 0);
    const __m256i firstColumns = _mm256_add_epi32(_mm256_set1_epi32(k0), c.lanes);
    const __m256i columns =
        _mm256_and_si256(_mm256_cmpeq_epi32(low.k, firstColumns),
                         _mm256_cmpeq_epi32(high.k, _mm256_add_epi32(firstColumns, _mm256_set1_epi32(8))));
    if (!_mm256_testc_si256(columns, c.noColumn)) return false;
    const int firstRow = _mm256_extract_epi32(low.r, 0), lastRow = _mm256_extract_epi32(high.r, 7);
    int top;
    if constexpr (kRowInside) {
        if (unsigned(lastRow - firstRow + 1) > 2u) return false;
        top = std::min(firstRow, lastRow);
    } else {
        top = TopOfRun(t, c, k0, 16, firstRow, lastRow);
        if (top < 0) return false;
    }
    const __m256i topRow = _mm256_set1_epi32(top);
    const BYTE* rowA = t.source + ptrdiff_t(top - t.firstRow) * t.width + k0;
    const bool twoRows = firstRow != lastRow;
    PairsFromRows(rowA, t.width, twoRows, low, _mm256_cmpgt_epi32(low.r, topRow));
    PairsFromRows(rowA + 8, t.width, twoRows, high, _mm256_cmpgt_epi32(high.r, topRow));
    return true;
}

// The values 0..255 of eight pixels in 32-bit lanes that all read inside the snapshot:
// each row's blend p0 x 256 + (p1 - p0) x fx formed as p0 x (256 - fx) + p1 x fx by one
// multiply-add of 16-bit pairs, then the scalar loop's vertical blend.
SORVEL_TURN_STEP __m256i BlendsOf(const TurnLanes& c, const EightPixels& p) {
    const __m256i weights = _mm256_or_si256(_mm256_sub_epi32(c.full, p.fx), _mm256_slli_epi32(p.fx, 16));
    const __m256i a = _mm256_madd_epi16(p.upper, weights);
    const __m256i b = _mm256_madd_epi16(p.lower, weights);
    return _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_slli_epi32(a, 8), _mm256_mullo_epi32(_mm256_sub_epi32(b, a), p.fy)), 16);
}

// The values of eight pixels, 0 where one reads outside.
SORVEL_TURN_STEP __m256i ValuesOf(const TurnLanes& c, const EightPixels& p) {
    return _mm256_and_si256(BlendsOf(c, p), p.inside);
}

// Sixteen values 0..255 in 32-bit lanes to bytes: the pack interleaves the halves' quarters,
// the permutation puts the sixteen words back in order.
SORVEL_TURN_STEP void StoreSixteen(__m256i low, __m256i high, BYTE* out) {
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
}

// Whether the runs of sixteen of a row, pixels 0..last, read columns and rows inside the
// snapshot wherever they read one run of columns, from positions that are not negative: the
// source positions are monotone along a row, so those of its first and last pixel bound all
// of them.
SORVEL_TURN_STEP bool RowInside(const Turn& t, const TurnLanes& c, const float* xc, const float* xs, float ys, float yc,
                                int last) {
    const float u0 = xc[0] - ys + float(t.cx), u1 = xc[last] - ys + float(t.cx);
    const float v0 = xs[0] + yc + float(t.cy), v1 = xs[last] + yc + float(t.cy);
    if (!(std::min(u0, u1) >= 0 && std::min(v0, v1) >= 0)) return false;
    const int r0 = int(v0), r1 = int(v1);
    return std::max(int(u0), int(u1)) + 1 < t.width && std::min(r0, r1) >= t.firstRow && std::max(r0, r1) < c.rowsEnd;
}

// The runs of sixteen pixels of a row; gives the first pixel after them.
template <bool kRowInside>
SORVEL_TURN_STEP int SixteensOfRow(const TurnLanes& c, const Turn& t, const float* xc, const float* xs, __m256 rowS,
                                   __m256 rowC, int count, BYTE* out) {
    int j = 0;
    for (; j + 16 <= count; j += 16) {
        EightPixels low = PositionsOf<kRowInside>(c, xc + j, xs + j, rowS, rowC);
        EightPixels high = PositionsOf<kRowInside>(c, xc + j + 8, xs + j + 8, rowS, rowC);
        if (SixteenFromRows<kRowInside>(c, t, low, high)) {
            StoreSixteen(BlendsOf(c, low), BlendsOf(c, high), out + j);
            continue;
        }
        NeighboursOf(c, t, low);
        NeighboursOf(c, t, high);
        StoreSixteen(ValuesOf(c, low), ValuesOf(c, high), out + j);
    }
    return j;
}

// Sixteen, then eight pixels of a row at a time, every pixel the same as the scalar loop's;
// the scalar loop takes the last pixels of each row.
__attribute__((target("avx2,fma"))) void TurnRegionInLanes(const Turn& turn, const CropRect& region, ImageView& view,
                                                           RegionColumns& columns) {
    const Turn t = turn;  // a copy the stores of the rows cannot alias, kept in registers
    const TurnLanes c = LanesOf(t);
    const float* xc = columns.xc.get();
    const float* xs = columns.xs.get();
    const int count = region.right - region.left + 1, sixteens = count / 16 * 16;
    // The positions are monotone along the columns as along the rows, so where the first and
    // last rows' runs read inside the snapshot, all rows' runs do.
    const float firstY = float(region.bottom - t.cy), lastY = float(region.top - t.cy);
    const bool regionInside = sixteens > 0 && RowInside(t, c, xc, xs, firstY * t.s, firstY * t.c, sixteens - 1) &&
                              RowInside(t, c, xc, xs, lastY * t.s, lastY * t.c, sixteens - 1);
    for (int i = region.bottom; i <= region.top; ++i) {
        const float y = float(i - t.cy);
        const float ys = y * t.s, yc = y * t.c;
        const __m256 rowS = _mm256_set1_ps(ys), rowC = _mm256_set1_ps(yc);
        BYTE* out = view.Row(i) + region.left;
        int j = regionInside || (sixteens > 0 && RowInside(t, c, xc, xs, ys, yc, sixteens - 1))
                    ? SixteensOfRow<true>(c, t, xc, xs, rowS, rowC, count, out)
                    : SixteensOfRow<false>(c, t, xc, xs, rowS, rowC, count, out);
        for (; j + 8 <= count; j += 8) {
            EightPixels p = PositionsOf(c, xc + j, xs + j, rowS, rowC);
            NeighboursOf(c, t, p);
            const __m256i value = ValuesOf(c, p);
            // To bytes, the low half's four then the high half's.
            const __m256i words = _mm256_packus_epi32(value, value);
            const __m256i packed = _mm256_packus_epi16(words, words);
            const __m128i eight =
                _mm_unpacklo_epi32(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), eight);
        }
        TurnRowFrom(t, columns, ys, yc, j, count, out);
    }
}
#endif

// Turns the rows of one region, sixteen or eight pixels at a time where the processor has AVX2
// and fused multiply-adds.
void TurnRegion(const Turn& t, const CropRect& region, ImageView& view, RegionColumns& columns) {
    columns.Prepare(t.cx, t.c, t.s, region);
#if defined(__x86_64__)
    if (imaging::HasAvx2AndFma()) return TurnRegionInLanes(t, region, view, columns);
#endif
    for (int i = region.bottom; i <= region.top; ++i) {
        const float y = float(i - t.cy);
        TurnRowFrom(t, columns, y * t.s, y * t.c, 0, region.right - region.left + 1, view.Row(i) + region.left);
    }
}

}  // namespace

CropRect WholeImageOf(const BYTE* dib) {
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(dib);
    return CropRect{0, header.height - 1, header.width - 1, 0};
}

// Spare bytes behind the snapshot's last row: a gather reads four bytes from a row's last
// neighbour, the neighbour pairs 16 from the first of eight.
constexpr size_t kSpareBytes = 16;

RegionTurner::RegionTurner(int width, int height, float angle)
    : width_(width),
      height_(height),
      s_(float(std::sin(double(angle)))),
      c_(float(std::cos(double(angle)))),
      columns_(std::make_unique<RegionColumns>(size_t(std::max(width, 0)))) {}

RegionTurner::~RegionTurner() = default;

std::optional<CropRect> RegionTurner::Clipped(const CropRect& region) const {
    const CropRect r{std::max(region.left, 0), std::min(region.top, height_ - 1), std::min(region.right, width_ - 1),
                     std::max(region.bottom, 0)};
    if (r.left > r.right || r.bottom > r.top) return std::nullopt;
    return r;
}

std::optional<CropRect> RegionTurner::SourceOf(const CropRect& region) const {
    const auto r = Clipped(region);
    if (!r) return std::nullopt;
    // The source position is affine, so a region's corners bound it; a row and a column of
    // margin before, two after, for rounding and the right and lower neighbours.
    const int cx = width_ / 2, cy = height_ / 2;
    auto bounds = [&](auto position, int size) {
        const float corners[] = {position(r->left, r->bottom), position(r->right, r->bottom), position(r->left, r->top),
                                 position(r->right, r->top)};
        const auto [low, high] = std::minmax_element(std::begin(corners), std::end(corners));
        return std::pair{std::clamp(int(std::floor(*low)) - 1, 0, size - 1),
                         std::clamp(int(std::ceil(*high)) + 2, 0, size - 1)};
    };
    const auto [firstRow, lastRow] =
        bounds([&](int x, int i) { return float(x - cx) * s_ + float(i - cy) * c_ + float(cy); }, height_);
    const auto [firstColumn, lastColumn] =
        bounds([&](int x, int i) { return float(x - cx) * c_ - float(i - cy) * s_ + float(cx); }, width_);
    return CropRect{firstColumn, lastRow, lastColumn, firstRow};
}

std::pair<int, int> RegionTurner::RowsRead(std::span<const CropRect> regions) const {
    int firstRow = height_, lastRow = -1;
    for (const CropRect& region : regions)
        if (const auto source = SourceOf(region)) {
            firstRow = std::min(firstRow, source->bottom);
            lastRow = std::max(lastRow, source->top);
        }
    return {firstRow, lastRow};
}

bool RegionTurner::Keep(int firstRow, int lastRow) {
    firstRow_ = firstRow;
    lastRow_ = lastRow;
    // Every byte is written by the caller, but the spare ones: no clearing first.
    const size_t bytes = size_t(lastRow - firstRow + 1) * size_t(width_);
    source_ = imaging::NewUnfilledWorkMemory(bytes + kSpareBytes);
    if (!source_) return false;
    std::memset(source_.get() + bytes, 0, kSpareBytes);
    return true;
}

BYTE* RegionTurner::SourceRow(int row) { return source_.get() + size_t(row - firstRow_) * size_t(width_); }

void RegionTurner::TurnInto(const CropRect& region, ImageView& target) {
    const auto r = Clipped(region);
    if (!r) return;
    const Turn turn{source_.get(), width_, height_, firstRow_, lastRow_, width_ / 2, height_ / 2, s_, c_};
    TurnRegion(turn, *r, target, *columns_);
}

int TurnDibRegions(BYTE* dib, float angle, std::span<const CropRect> regions) {
    ImageView view;
    if (!dib || !MakeImageView(dib, view) || view.channels != 1) return -1;
    if (angle == 0) return 0;
    // The source rows the regions read are copied once, before any region is overwritten.
    RegionTurner turner(view.width, view.height, angle);
    const auto [firstRow, lastRow] = turner.RowsRead(regions);
    if (firstRow > lastRow) return 0;
    if (!turner.Keep(firstRow, lastRow)) return -1;
    for (int r = firstRow; r <= lastRow; ++r) std::memcpy(turner.SourceRow(r), view.Row(r), size_t(view.width));
    for (const CropRect& region : regions) turner.TurnInto(region, view);
    return 0;
}

}  // namespace compression
