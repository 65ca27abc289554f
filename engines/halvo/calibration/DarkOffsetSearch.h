// The bisection of an AFE offset on dark acquisitions, shared by the devices of the branch. Each
// trial measures how many parts of a dark image (lines, sensor rows) clip to black at the
// offset tried: a trial with clipped parts becomes the low limit, one without the high limit,
// the next trial lies half way, and once the limits are less than 2 apart the offset is the low
// limit when it had no clipped part, else the high one. A limit never measured counts as
// without clipped parts: an offset of 0 that is never tried, or the highest offset, which is
// never tried.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace halvo {

struct DarkOffsetResult {
    int offset = 0;
    uint32_t lowCount = 0;   // clipped parts measured at the last low limit
    uint32_t highCount = 0;  // and at the last high limit
};

// The parts of a dark image clipped at `offset`; nullopt when the acquisition failed.
using DarkTrial = std::function<std::optional<uint32_t>(int offset)>;

// The search between 0 and `highest` (at most 255), `first` tried first; nullopt as soon as a
// trial fails.
std::optional<DarkOffsetResult> SearchDarkOffset(int highest, int first, const DarkTrial& trial);

}  // namespace halvo
