// The search of one AFE channel's offset on dark images: each trial offset gives a dark image
// whose lines are measured (the mean of the centre half of every line; a line whose mean is 1
// or less is black); a coarse bisection between -255 and 255 on the black-line count, then a
// fine walk upwards until no line is black.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace calibration {

struct DarkImageMeasure {
    uint32_t blackLines = 0;
    uint32_t lowestMean = 0;
    uint32_t highestMean = 0;
};

// Measures a dark image of `height` lines of `width` 8-bit pixels, `stride` bytes apart;
// false (nothing measured) for an empty image or one narrower than 8 pixels.
bool MeasureDarkImage(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride,
                      DarkImageMeasure& measure);

enum class OffsetSearchEnd {
    kFound,              // no line black at `offset`
    kAcquisitionFailed,  // the dark image could not be had
    kImageUnusable,      // the dark image could not be measured
    kNoConvergence,      // lines still black at the highest offset
    kStopped,            // the calibration was stopped before it ended
};

struct OffsetSearchResult {
    OffsetSearchEnd end = OffsetSearchEnd::kStopped;
    int offset = 0;  // the offset found; with any other end, the last one tried
    uint32_t trials = 0;
};

// Acquires and measures the dark image at a trial offset: 1 measured, 0 acquisition failed,
// -1 image unusable.
using DarkImageTrial = std::function<int(int offset, DarkImageMeasure& measure)>;

// Searches one channel's offset while `running` holds. Only kFound gives an offset to keep: a
// search that is stopped or does not converge is a failure, never a result.
OffsetSearchResult SearchChannelOffset(const DarkImageTrial& trial, const std::atomic<bool>& running,
                                       uint32_t logSerial, int channel);

}  // namespace calibration
