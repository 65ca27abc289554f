// The bisection of a dark AFE offset.
#include "halvo/calibration/DarkOffsetSearch.h"

#include <array>

namespace halvo {

std::optional<DarkOffsetResult> SearchDarkOffset(int highest, int first, const DarkTrial& trial) {
    if (highest < 1 || highest > 255 || first < 0 || first > highest) return std::nullopt;
    std::array<uint32_t, 256> counts{};  // by offset; 0 also when not measured
    int low = 0, high = highest, offset = first;
    for (;;) {
        const std::optional<uint32_t> count = trial(offset);
        if (!count) return std::nullopt;
        counts[static_cast<size_t>(offset)] = *count;
        (*count > 0 ? low : high) = offset;
        if (high - low < 2) break;
        offset = (low + high) / 2;
    }
    const uint32_t lowCount = counts[static_cast<size_t>(low)], highCount = counts[static_cast<size_t>(high)];
    return DarkOffsetResult{lowCount == 0 ? low : high, lowCount, highCount};
}

}  // namespace halvo
