// Lit-image measurement and the LED-current search of one sensor.
#include "calibration/LightSearch.h"

#include <string>

#include "common/EventLogger.h"

namespace calibration {

namespace {

constexpr uint32_t kMinimumWidth = 8;
constexpr uint32_t kSaturatedLevel = 200;
constexpr uint32_t kCoarseStep = 10;
constexpr uint32_t kLowestCurrent = 11;
// The other colours are raised to the target mean at most this far: one under the full current.
constexpr uint32_t kHighestMatchedCurrent = kFullCurrent - 1;
// The AFE's input range of 2 V over the 256 codes of a pixel.
constexpr double kVoltsPerCode = 2.0 / 256.0;

}  // namespace

bool MeasureLitImage(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride,
                     LitImageMeasure& measure) {
    measure = LitImageMeasure{};
    if (!pixels || height == 0 || width < kMinimumWidth || stride < width) return false;
    const uint32_t first = width / 4, count = width / 2;
    uint64_t sum = 0, saturated = 0;
    measure.lowest = 255;
    for (uint32_t line = 0; line < height; ++line) {
        const uint8_t* at = pixels + static_cast<size_t>(line) * stride + first;
        for (uint32_t x = 0; x < count; ++x) {
            const uint32_t v = at[x];
            sum += v;
            if (v >= kSaturatedLevel) ++saturated;
            if (v > measure.highest) measure.highest = v;
            if (v < measure.lowest) measure.lowest = v;
        }
    }
    const uint64_t pixelsMeasured = static_cast<uint64_t>(count) * height;
    measure.mean = static_cast<uint32_t>(sum / pixelsMeasured);
    measure.saturated = static_cast<uint32_t>(saturated * 100 / pixelsMeasured);
    return true;
}

LightSearchResult SearchSensorLights(const LitImageTrial& trial, uint32_t serial, int channel) {
    LightSearchResult result;
    LitImageMeasure measure;
    const auto take = [&](uint32_t colour, uint32_t current, const char* name) {
        result.colour = colour;
        result.currents[colour] = current;
        if (trial(colour, current, name, measure)) return true;
        result.end = LightSearchEnd::kAcquisitionFailed;
        return false;
    };
    // 1. Each colour alone at the full current.
    uint32_t weakest = 0, weakestVp = UINT32_MAX;
    for (uint32_t colour = 0; colour < kLightColours; ++colour) {
        const std::string name = "Color" + std::to_string(colour);
        if (!take(colour, kFullCurrent, name.c_str())) return result;
        LOG_LINE(serial, LOG_MESS, "--CIS[%d] Color[%d] Light=%d VpMax=%d (%.2f V)", channel, int(colour),
                 int(kFullCurrent), int(measure.highest), measure.highest * kVoltsPerCode);
        if (measure.highest < kMinAcceptableVp) {
            LOG_LINE(serial, LOG_ERROR, "--LightsCalibration failed. CIS[%d] Color[%d] VpMax=%d < MinAcceptableVp(%d)",
                     channel, int(colour), int(measure.highest), int(kMinAcceptableVp));
            result.end = LightSearchEnd::kTooDim;
            return result;
        }
        if (measure.mean < kMinAcceptableMean) {
            LOG_LINE(serial, LOG_ERROR, "--LightsCalibration failed. CIS[%d] Color[%d] Vp Avg=%d < MinAcceptableVp(%d)",
                     channel, int(colour), int(measure.mean), int(kMinAcceptableMean));
            result.end = LightSearchEnd::kTooDim;
            return result;
        }
        if (measure.highest < weakestVp) {
            weakestVp = measure.highest;
            weakest = colour;
        }
    }
    // 2. The weakest colour: down in coarse steps while its peak is above the target, then up
    // one at a time until it passes it.
    const auto fail = [&](uint32_t colour, uint32_t current) {
        LOG_LINE(serial, LOG_ERROR, "--LightsCalibration failed. CIS[%d] Color[%d] Light=%d MinVpMax=%d", channel,
                 int(colour), int(current), int(measure.highest));
        result.end = LightSearchEnd::kNoConvergence;
        return result;
    };
    uint32_t current = kFullCurrent;
    if (!take(weakest, current, "")) return result;
    while (measure.highest > kTargetVp) {
        if (current < kLowestCurrent + kCoarseStep) return fail(weakest, current);
        current -= kCoarseStep;
        if (!take(weakest, current, "")) return result;
    }
    const std::string vpName = "VP" + std::to_string(weakest);
    while (measure.highest <= kTargetVp) {
        if (current + 1 > kFullCurrent) return fail(weakest, current);
        ++current;
        if (!take(weakest, current, vpName.c_str())) return result;
    }
    LOG_LINE(serial, LOG_MESS, "--CIS[%d] Color[%d] Light=%d MinVpMax=%d", channel, int(weakest), int(current),
             int(measure.highest));
    const uint32_t target = measure.mean;
    // 3. Every other colour to the weakest one's mean: down while at or above it, then up until
    // it reaches it.
    for (uint32_t colour = 0; colour < kLightColours; ++colour) {
        if (colour == weakest) continue;
        current = kFullCurrent;
        if (!take(colour, current, "")) return result;
        while (measure.mean >= target) {
            if (current < kLowestCurrent + kCoarseStep) return fail(colour, current);
            current -= kCoarseStep;
            if (!take(colour, current, "")) return result;
        }
        while (measure.mean < target) {
            if (current + 1 > kHighestMatchedCurrent) return fail(colour, current);
            ++current;
            if (!take(colour, current, "")) return result;
        }
        LOG_LINE(serial, LOG_MESS, "--CIS[%d] Color[%d] Light=%d WhiteMean=%d MeanVP=%d", channel, int(colour),
                 int(current), int(measure.mean), int(target));
    }
    result.end = LightSearchEnd::kFound;
    return result;
}

}  // namespace calibration
