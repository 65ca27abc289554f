#include "page/images/PageReductions.h"

#include "compression/Reductions.h"

namespace page {
namespace {

constexpr compression::ReductionPair kPairs[] = {
    {300, 200, 1}, {300, 100, 2}, {200, 100, 3},  {300, 240, 4},  {300, 120, 5},  {240, 200, 6},  {240, 120, 7},
    {240, 100, 8}, {200, 120, 9}, {120, 100, 10}, {600, 300, 11}, {600, 200, 12}, {600, 100, 13},
};

}  // namespace

const compression::ReductionRules& Reductions() {
    static constexpr compression::ReductionRules kRules{kPairs, compression::ColourHalving::ByRatio};
    return kRules;
}

uint32_t GetDpiReductionMode(uint32_t enable, int colourMode, uint32_t targetDpi, uint32_t sourceDpi) {
    return Reductions().Code(enable, colourMode, targetDpi, sourceDpi);
}

int ReduceTrueColorImgDpi(uint32_t mode, const BYTE* dib, imaging::WorkMemory& out, uint32_t logSerial) {
    return compression::ReduceTrueColorImgDpi(mode, dib, out, logSerial, Reductions().halving);
}

}  // namespace page
