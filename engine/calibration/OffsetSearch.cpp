// Dark-image measurement and the offset search of one AFE channel.
#include "calibration/OffsetSearch.h"

#include "common/EventLogger.h"

namespace calibration {

namespace {

constexpr int kLowestOffset = -255;
constexpr int kHighestOffset = 255;
constexpr uint32_t kBlackMean = 1;
constexpr uint32_t kMinimumWidth = 8;
// Black-line counts of the coarse phase: this many or more, the offset is too low; this many or
// fewer, it is high enough; in between the fine phase takes over.
constexpr uint32_t kTooDark = 26;
constexpr uint32_t kDarkEnough = 11;

}  // namespace

bool MeasureDarkImage(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride,
                      DarkImageMeasure& measure) {
    measure = DarkImageMeasure{};
    if (!pixels || height == 0 || width < kMinimumWidth || stride < width) return false;
    const uint32_t first = width / 4, count = width / 2;
    measure.lowestMean = UINT32_MAX;
    for (uint32_t line = 0; line < height; ++line) {
        const uint8_t* at = pixels + static_cast<size_t>(line) * stride + first;
        uint64_t sum = 0;
        for (uint32_t x = 0; x < count; ++x) sum += at[x];
        const uint32_t mean = static_cast<uint32_t>(sum / count);
        if (mean <= kBlackMean) ++measure.blackLines;
        if (mean < measure.lowestMean) measure.lowestMean = mean;
        if (mean > measure.highestMean) measure.highestMean = mean;
    }
    return true;
}

OffsetSearchResult SearchChannelOffset(const DarkImageTrial& trial, const std::atomic<bool>& running,
                                       uint32_t logSerial, int channel) {
    OffsetSearchResult result;
    int lower = kLowestOffset, upper = kHighestOffset, offset = 0;
    bool fine = false;
    while (running.load()) {
        DarkImageMeasure measure;
        ++result.trials;
        result.offset = offset;
        const int got = trial(offset, measure);
        if (got == 0) {
            LOG_LINE(logSerial, LOG_ERROR, "--OffsetCalibration: USB commands failed");
            result.end = OffsetSearchEnd::kAcquisitionFailed;
            return result;
        }
        if (got < 0) {
            LOG_LINE(logSerial, LOG_ERROR, "--Image can't be processed");
            LOG_LINE(logSerial, LOG_ERROR, "--OffsetCalibration: Image analysis failed");
            result.end = OffsetSearchEnd::kImageUnusable;
            return result;
        }
        LOG_LINE(logSerial, LOG_MESS, "--OffsetCalibration: Offset %d, Black Cnt %d, Min %u, Max %u, Ret %u", offset,
                 static_cast<int>(measure.blackLines), measure.lowestMean, measure.highestMean, 1u);
        if (!fine) {
            if (measure.blackLines >= kTooDark) lower = offset;
            else if (measure.blackLines <= kDarkEnough) upper = offset;
            const bool between = measure.blackLines > kDarkEnough && measure.blackLines < kTooDark;
            if (!between && upper - lower >= 2) {
                offset = (lower + upper) / 2;  // the fraction dropped toward zero
                continue;
            }
            fine = true;
        }
        if (measure.blackLines == 0) {
            result.end = OffsetSearchEnd::kFound;
            return result;
        }
        if (offset + 1 > kHighestOffset) {
            LOG_LINE(logSerial, LOG_ERROR, "--OffsetCalibration[%d]: wrong  calibration result (Cnt %d, Off=%d)",
                     channel, static_cast<int>(measure.blackLines), offset);
            result.end = OffsetSearchEnd::kNoConvergence;
            return result;
        }
        ++offset;
    }
    LOG_LINE(logSerial, LOG_ERROR, "--OffsetCalibration[%d]: stopped at offset %d", channel, offset);
    result.end = OffsetSearchEnd::kStopped;
    return result;
}

}  // namespace calibration
