// The magnetic channel's offset bisection.
#include "calibration/MicrOffsetSearch.h"

#include "common/EventLogger.h"

namespace calibration {

MicrOffsetResult SearchMicrOffset(const MicrMeanTrial& trial, uint32_t serial) {
    MicrOffsetResult result;
    int low = -kMicrOffsetLimit, high = kMicrOffsetLimit, offset = 0;
    for (;;) {
        int mean = 0;
        result.offset = offset;
        ++result.trials;
        if (!trial(offset, mean)) {
            result.measured = false;
            LOG_LINE(serial, LOG_ERROR, "--MICROffsetCalibration: no measure at Offset=%d", offset);
            return result;
        }
        LOG_LINE(serial, LOG_MESS, "--MICROffsetCalibration Mean=%d Offset=%d", mean, offset);
        if (mean >= kMicrMeanLow && mean <= kMicrMeanHigh) return result;
        (mean < kMicrMeanLow ? low : high) = offset;
        if (high - low < 2) {
            LOG_LINE(serial, LOG_MESS, "--MICROffsetCalibration successful");
            return result;
        }
        offset = (low + high) / 2;
    }
}

}  // namespace calibration
