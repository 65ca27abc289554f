// Resolution reductions: each ratio is a cycle of steps along the rows and along the columns,
// every step saying which source samples are averaged and how far the source then advances.
#include "compression/Reductions.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "common/EventLogger.h"
#include "compression/CompressionImages.h"

namespace compression {
namespace {

// One output sample along an axis: the source samples at base + taps, then base += advance.
struct AxisStep {
    uint32_t advance;
    uint32_t tapCount;
    uint32_t taps[6];
};
using AxisCycle = std::span<const AxisStep>;

// A reduction by numerator / denominator; `halving` sizes the result by the largest
// multiple of 8 not above half, the others by the largest multiple of 8 below the ratio.
struct Reduction {
    AxisCycle rows;
    AxisCycle columns;
    uint32_t numerator, denominator;
    bool halving;
};

constexpr AxisStep kSixth[] = {{6, 6, {0, 1, 2, 3, 4, 5}}};
constexpr AxisStep kThird[] = {{3, 3, {0, 1, 2}}};
constexpr AxisStep kHalf[] = {{2, 2, {0, 1}}};
constexpr AxisStep kTwoThirds[] = {{2, 1, {0}}, {1, 1, {0}}};  // keeps indexes 0, 2, 3, 5 ...
constexpr AxisStep kFourFifths[] = {{1, 2, {0, 1}}, {1, 2, {0, 1}}, {1, 2, {0, 1}}, {2, 2, {0, 1}}};
constexpr AxisStep kTwoFifthsColumns[] = {{2, 2, {0, 1}}, {3, 2, {0, 1}}};
constexpr AxisStep kTwoFifthsRows[] = {{2, 2, {0, 2}}, {3, 2, {0, 2}}};
constexpr AxisStep kFiveSixths[] = {{1, 2, {0, 1}}, {1, 2, {0, 1}}, {1, 2, {0, 1}}, {1, 2, {0, 1}}, {2, 2, {0, 1}}};
constexpr AxisStep kFiveTwelfths[] = {{2, 2, {0, 1}}, {3, 2, {0, 2}}, {2, 2, {0, 1}}, {3, 2, {0, 2}}, {2, 2, {0, 1}}};
constexpr AxisStep kThreeFifths[] = {{1, 2, {0, 1}}, {2, 2, {0, 2}}, {2, 2, {0, 1}}};

constexpr Reduction k1of6{kSixth, kSixth, 1, 6, false};
constexpr Reduction k1of3{kThird, kThird, 1, 3, false};
constexpr Reduction k1of2{kHalf, kHalf, 1, 2, true};
constexpr Reduction k1of2ByRatio{kHalf, kHalf, 1, 2, false};
constexpr Reduction k2of3{kTwoThirds, kTwoThirds, 2, 3, false};
constexpr Reduction k4of5{kFourFifths, kFourFifths, 4, 5, false};
constexpr Reduction k2of5{kTwoFifthsRows, kTwoFifthsColumns, 2, 5, false};
constexpr Reduction k5of6{kFiveSixths, kFiveSixths, 5, 6, false};
constexpr Reduction k5of12{kFiveTwelfths, kFiveTwelfths, 5, 12, false};
constexpr Reduction k3of5{kThreeFifths, kThreeFifths, 3, 5, false};

// The codes: grey and colour reductions and the resolution the result carries (0: a sixth
// of the input's).
struct ReductionCode {
    uint32_t code;
    const Reduction* grey;
    const Reduction* colour;
    uint32_t dpi;
};
constexpr ReductionCode kCodes[] = {
    {1, &k2of3, &k2of3, 200},  {2, &k1of3, &k1of3, 100},   {3, &k1of2, &k1of2, 100},  {4, &k4of5, nullptr, 240},
    {5, &k2of5, nullptr, 120}, {6, &k5of6, nullptr, 200},  {7, &k1of2, nullptr, 120}, {8, &k5of12, nullptr, 100},
    {9, &k3of5, nullptr, 120}, {10, &k5of6, nullptr, 100}, {11, &k1of2, &k1of2, 300}, {12, &k1of3, &k1of3, 200},
    {13, &k1of6, &k1of6, 0},
};

constexpr ReductionPair kCodePairs[] = {{200, 100, 3},  {300, 200, 1},  {300, 100, 2},
                                        {600, 300, 11}, {600, 200, 12}, {600, 100, 13}};

uint32_t ReducedSize(uint32_t size, const Reduction& reduction) {
    if (reduction.halving) return size / 2 - (size / 2) % 8;
    const uint32_t scaled = uint32_t(uint64_t(size) * reduction.numerator / reduction.denominator);
    const uint32_t rounded = (scaled + 7) / 8 * 8;
    return rounded >= 8 ? rounded - 8 : 0;
}

// Where each output sample of an axis starts in the source, for `count` outputs; stops
// early where a step's last tap would leave the source.
std::vector<uint32_t> AxisBases(AxisCycle cycle, uint32_t count, uint32_t sourceSize) {
    std::vector<uint32_t> bases;
    bases.reserve(count);
    uint64_t base = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const AxisStep& step = cycle[i % cycle.size()];
        if (base + step.taps[step.tapCount - 1] >= sourceSize) break;
        bases.push_back(uint32_t(base));
        base += step.advance;
    }
    return bases;
}

// floor(n / d) as (n * Reciprocal(d)) >> 32, exact for the sums of at most 36 bytes divided
// here (n * (Reciprocal(d) * d - 2^32) stays far below 2^32).
constexpr uint64_t Reciprocal(uint32_t d) { return ((uint64_t(1) << 32) + d - 1) / d; }
inline BYTE Divide(uint32_t sum, uint64_t reciprocal) { return BYTE((sum * reciprocal) >> 32); }

// The output row from the row sums: every output sample the mean of its column taps.
void MeanColumnTaps(const uint16_t* sums, AxisCycle cycle, uint32_t rowTaps, const std::vector<uint32_t>& columns,
                    uint32_t channels, BYTE* target) {
    uint64_t reciprocals[8];
    for (size_t k = 0; k < cycle.size(); ++k) reciprocals[k] = Reciprocal(rowTaps * cycle[k].tapCount);
    for (size_t x = 0; x < columns.size(); ++x) {
        const size_t position = x % cycle.size();
        const AxisStep& step = cycle[position];
        const uint16_t* base = sums + size_t(columns[x]) * channels;
        for (uint32_t c = 0; c < channels; ++c) {
            uint32_t sum = 0;
            for (uint32_t k = 0; k < step.tapCount; ++k) sum += base[step.taps[k] * channels + c];
            target[x * channels + c] = Divide(sum, reciprocals[position]);
        }
    }
}

// The same for an 8-bit row reduced by whole blocks (one step: `Taps` neighbouring columns,
// then on by as many), with the block width fixed so that the loop unrolls.
template <uint32_t Taps>
void MeanBlocks(const uint16_t* sums, uint64_t reciprocal, size_t count, BYTE* target) {
    for (size_t x = 0; x < count; ++x) {
        uint32_t sum = 0;
        for (uint32_t k = 0; k < Taps; ++k) sum += sums[x * Taps + k];
        target[x] = Divide(sum, reciprocal);
    }
}
// False when the cycle is not one such block step of 2, 3 or 6 columns.
bool MeanColumnBlocks(const uint16_t* sums, AxisCycle cycle, uint32_t rowTaps, size_t count, BYTE* target) {
    if (cycle.size() != 1 || cycle[0].advance != cycle[0].tapCount) return false;
    const AxisStep& step = cycle[0];
    for (uint32_t k = 0; k < step.tapCount; ++k)
        if (step.taps[k] != k) return false;
    const uint64_t reciprocal = Reciprocal(rowTaps * step.tapCount);
    switch (step.tapCount) {
        case 2: MeanBlocks<2>(sums, reciprocal, count, target); return true;
        case 3: MeanBlocks<3>(sums, reciprocal, count, target); return true;
        case 6: MeanBlocks<6>(sums, reciprocal, count, target); return true;
        default: return false;
    }
}

// The reduction of an 8- or 24-bit DIB into a new DIB with the resolution `pelsPerMetre`.
int Reduce(const Reduction& reduction, const BYTE* dib, uint16_t bitCount, int32_t pelsPerMetre,
           imaging::WorkMemory& out) {
    DibLayout in;
    if (!ReadDibLayout(dib, in) || in.header.bitCount != bitCount) return 0;
    const uint32_t channels = bitCount / 8;
    const uint32_t width = ReducedSize(uint32_t(in.header.width), reduction);
    const uint32_t height = ReducedSize(uint32_t(in.header.height), reduction);
    if (width == 0 || height == 0) return 0;
    const size_t rowBytes = size_t(width) * channels;
    const size_t size = imaging::kDibHeaderSize + in.paletteBytes + rowBytes * height;
    imaging::WorkMemory result = imaging::NewWorkMemory(size);
    if (!result) return 0;

    // An 8-bit result keeps the input's header and palette, a 24-bit one its first 36 header
    // bytes; then the new size and resolution.
    std::memcpy(result.get(), dib, bitCount == 8 ? imaging::kDibHeaderSize + in.paletteBytes : 36);
    imaging::BitmapInfoHeader header = imaging::ReadDibHeader(result.get());
    header.width = int32_t(width);
    header.height = int32_t(height);
    header.imageSize = uint32_t(rowBytes * height);
    header.xPelsPerMeter = header.yPelsPerMeter = pelsPerMetre;
    imaging::WriteDibHeader(result.get(), header);

    const std::vector<uint32_t> rows = AxisBases(reduction.rows, height, uint32_t(in.header.height));
    const std::vector<uint32_t> columns = AxisBases(reduction.columns, width, uint32_t(in.header.width));
    if (columns.empty()) {
        out = std::move(result);
        return 1;
    }
    // The source bytes of a row that any output column reads.
    const AxisStep& lastColumnStep = reduction.columns[(columns.size() - 1) % reduction.columns.size()];
    const size_t usedBytes = (size_t(columns.back()) + lastColumnStep.taps[lastColumnStep.tapCount - 1] + 1) * channels;
    std::vector<uint16_t> sums(usedBytes);
    BYTE* pixels = result.get() + imaging::kDibHeaderSize + in.paletteBytes;
    for (size_t y = 0; y < rows.size(); ++y) {
        // The row taps summed column by column (a loop the compiler vectorises), then each
        // output sample sums its column taps and divides by the samples taken.
        const AxisStep& rowStep = reduction.rows[y % reduction.rows.size()];
        const BYTE* first = in.pixels + size_t(rows[y] + rowStep.taps[0]) * in.stride;
        for (size_t i = 0; i < usedBytes; ++i) sums[i] = first[i];
        for (uint32_t r = 1; r < rowStep.tapCount; ++r) {
            const BYTE* sourceRow = in.pixels + size_t(rows[y] + rowStep.taps[r]) * in.stride;
            for (size_t i = 0; i < usedBytes; ++i) sums[i] = uint16_t(sums[i] + sourceRow[i]);
        }
        BYTE* target = pixels + y * rowBytes;
        if (channels != 1 ||
            !MeanColumnBlocks(sums.data(), reduction.columns, rowStep.tapCount, columns.size(), target))
            MeanColumnTaps(sums.data(), reduction.columns, rowStep.tapCount, columns, channels, target);
    }
    out = std::move(result);
    return 1;
}

const ReductionCode* FindCode(uint32_t code) {
    for (const ReductionCode& entry : kCodes)
        if (entry.code == code) return &entry;
    return nullptr;
}

int32_t ResultPelsPerMetre(const ReductionCode& entry, const BYTE* dib) {
    return entry.dpi ? PelsPerMetreOf(entry.dpi) : imaging::ReadDibHeader(dib).xPelsPerMeter / 6;
}

}  // namespace

uint32_t GetReductionCode(std::span<const ReductionPair> pairs, uint32_t requested, int colourMode, uint32_t outputDpi,
                          uint32_t acquisitionDpi) {
    if (!requested || (colourMode != 1 && colourMode != 7)) return 0;
    for (const ReductionPair& pair : pairs)
        if (pair.acquisitionDpi == acquisitionDpi && pair.outputDpi == outputDpi) return pair.code;
    return 0;
}

uint32_t GetReductionCode(uint32_t requested, int colourMode, uint32_t outputDpi, uint32_t acquisitionDpi) {
    return GetReductionCode(kCodePairs, requested, colourMode, outputDpi, acquisitionDpi);
}

uint32_t ReductionRules::Code(uint32_t requested, int colourMode, uint32_t outputDpi, uint32_t acquisitionDpi) const {
    return GetReductionCode(pairs.empty() ? std::span<const ReductionPair>(kCodePairs) : pairs, requested, colourMode,
                            outputDpi, acquisitionDpi);
}

int ReduceImgDpi(uint32_t code, const BYTE* dib, imaging::WorkMemory& out, uint32_t logSerial) {
    LOG_LINE(logSerial, LOG_MESS, "COMP ReduceImgDpi(%u,0x%08x,0x%08x)", code, unsigned(uintptr_t(dib)),
             unsigned(uintptr_t(&out)));
    if (code == 0) return 1;
    const ReductionCode* entry = FindCode(code);
    if (!entry || !dib) return 0;
    return Reduce(*entry->grey, dib, 8, ResultPelsPerMetre(*entry, dib), out);
}

int ReduceTrueColorImgDpi(uint32_t code, const BYTE* dib, imaging::WorkMemory& out, uint32_t logSerial,
                          ColourHalving halving) {
    LOG_LINE(logSerial, LOG_MESS, "COMP ReduceTrueColorImgDpi(%u,0x%08x,0x%08x)", code, unsigned(uintptr_t(dib)),
             unsigned(uintptr_t(&out)));
    if (code == 0) return 1;
    const ReductionCode* entry = FindCode(code);
    if (!entry || !entry->colour || !dib) return 0;
    const Reduction* reduction = entry->colour;
    if (reduction == &k1of2 && halving == ColourHalving::ByRatio) reduction = &k1of2ByRatio;
    return Reduce(*reduction, dib, 24, ResultPelsPerMetre(*entry, dib), out);
}

int ReduceDibDpi1of2(const BYTE* dib, imaging::WorkMemory& out) {
    if (!dib) return 0;
    return Reduce(k1of2, dib, 8, imaging::ReadDibHeader(dib).xPelsPerMeter / 2, out);
}

}  // namespace compression
