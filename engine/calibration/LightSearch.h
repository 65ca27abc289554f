// The search of one sensor's LED currents on lit images of the white calibration target: each
// colour alone at the full current must light the sensor enough; the weakest colour is then
// set just bright enough for the sensor's peak to pass its target, and every other colour to
// the mean that colour gives. Every walk is bounded by the currents' range.
#pragma once

#include <cstdint>
#include <functional>

namespace calibration {

struct LitImageMeasure {
    uint32_t highest = 0;    // the highest pixel of the centre halves of the lines (VpMax)
    uint32_t lowest = 0;     // the lowest
    uint32_t mean = 0;       // their mean
    uint32_t saturated = 0;  // per cent of them at 200 or above
};

// Measures the centre half of every line of a lit image of `height` lines of `width` 8-bit
// pixels, `stride` bytes apart; false for an empty image or one narrower than 8 pixels.
bool MeasureLitImage(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride, LitImageMeasure& measure);

inline constexpr uint32_t kLightColours = 4;  // red, green, blue, infrared
inline constexpr uint32_t kFullCurrent = 162;
inline constexpr uint32_t kMinAcceptableVp = 72;    // the peak each colour must reach at full current
inline constexpr uint32_t kMinAcceptableMean = 30;  // and the mean
inline constexpr uint32_t kTargetVp = 89;           // the peak the weakest colour is set just above

enum class LightSearchEnd {
    kFound,
    kAcquisitionFailed,  // a lit image could not be had or measured
    kTooDim,             // a colour at full current stays under the acceptable peak or mean
    kNoConvergence,      // a walk left the range of the currents
};

struct LightSearchResult {
    LightSearchEnd end = LightSearchEnd::kAcquisitionFailed;
    uint32_t currents[kLightColours] = {};
    uint32_t colour = 0;  // the colour the search ended on
};

// Acquires and measures the lit image of `colour` alone at `current`, `name` naming the image
// for its debug dump ("Color<n>", "VP<n>" or empty); false when it could not be had.
using LitImageTrial =
    std::function<bool(uint32_t colour, uint32_t current, const char* name, LitImageMeasure& measure)>;

// The currents of one sensor, behind AFE channel `channel` (for the log).
LightSearchResult SearchSensorLights(const LitImageTrial& trial, uint32_t logSerial, int channel);

}  // namespace calibration
