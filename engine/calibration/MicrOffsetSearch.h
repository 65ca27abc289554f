// The search of the magnetic channel's AD offset: a bisection between -255 and 255 from 0 on the
// mean of the channel's signal at rest, until the mean lies in its window or the limits close.
#pragma once

#include <cstdint>
#include <functional>

namespace calibration {

inline constexpr int kMicrOffsetLimit = 255;
// The window of the rest signal's mean.
inline constexpr int kMicrMeanLow = -1310;
inline constexpr int kMicrMeanHigh = -1290;

// Sends `offset` to the channel and measures the rest signal's mean; false when it could not.
using MicrMeanTrial = std::function<bool(int offset, int& mean)>;

struct MicrOffsetResult {
    int offset = 0;  // the last offset tried
    uint32_t trials = 0;
    bool measured = true;  // false when a trial could not measure (the search ends there)
};

// A mean below the window makes the offset the low limit, above it the high one; the next
// offset lies half way (truncated toward zero). The search ends with a mean in the window, with
// limits less than 2 apart, or with a trial that could not measure.
MicrOffsetResult SearchMicrOffset(const MicrMeanTrial& trial, uint32_t logSerial);

}  // namespace calibration
