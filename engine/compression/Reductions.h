// Fixed-ratio resolution reductions of grey (8-bit) and true-colour (24-bit) packed DIBs, and
// the code that picks one for an acquisition and an output resolution. A reduction returns
// 1 on success and 0 for a missing input, an input it cannot read or no memory; code 0 (no
// reduction) returns 1 and leaves the result empty. Results are packed DIBs in work memory.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/Dib.h"
#include "imaging/WorkMemory.h"

namespace compression {

// The reduction code of a pair of acquisition and output resolutions.
struct ReductionPair {
    uint32_t acquisitionDpi, outputDpi, code;
};

// 0 (nothing to do) unless `requested` is set and the acquisition colour mode is 1 or 7;
// then the code of the acquisition / output dpi in `pairs`, 0 for a pair not there.
uint32_t GetReductionCode(std::span<const ReductionPair> pairs, uint32_t requested, int colourMode, uint32_t outputDpi,
                          uint32_t acquisitionDpi);
// The same with the pairs of the cheque scanners: 200/100 → 3; 300/200 → 1, 300/100 → 2;
// 600/300 → 11, 600/200 → 12, 600/100 → 13.
uint32_t GetReductionCode(uint32_t requested, int colourMode, uint32_t outputDpi, uint32_t acquisitionDpi);

// How the 24-bit halving of codes 3 and 11 sizes its result: the largest multiple of 8 not
// above half (the cheque scanners), or as the other ratios, the multiple of 8 at or above half
// less 8 (the page scanner).
enum class ColourHalving { NotAboveHalf, ByRatio };

// A family's reductions: its pairs of resolutions (empty: the cheque scanners' pairs) and the
// sizing of its 24-bit halving.
struct ReductionRules {
    std::span<const ReductionPair> pairs{};
    ColourHalving halving = ColourHalving::NotAboveHalf;

    uint32_t Code(uint32_t requested, int colourMode, uint32_t outputDpi, uint32_t acquisitionDpi) const;
};

// Codes 1 to 13 for 8-bit DIBs; 0 for another code.
int ReduceImgDpi(uint32_t code, const BYTE* dib, imaging::WorkMemory& out, uint32_t logSerial = 0);
// Codes 1, 2, 3, 11, 12 and 13 for 24-bit DIBs; 0 for another code.
int ReduceTrueColorImgDpi(uint32_t code, const BYTE* dib, imaging::WorkMemory& out, uint32_t logSerial = 0,
                          ColourHalving halving = ColourHalving::NotAboveHalf);

// The halving of codes 3, 7 and 11: 2 x 2 means, the width and height the largest multiples
// of 8 not above half; the result's resolution half the input's.
int ReduceDibDpi1of2(const BYTE* dib, imaging::WorkMemory& out);

}  // namespace compression
