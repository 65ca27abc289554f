// The simulated Halvo sensors' dark captures.
#include "halvo/sim/HalvoCalibrationSensor.h"

namespace sim {

namespace {

constexpr double kLevelsPerOffsetCode = 4.0;

}  // namespace

DarkSensor HalvoSensorClearingAt(int offset, uint32_t seed) {
    DarkSensor sensor;
    sensor.seed = seed;
    sensor.levelsPerOffsetCode = kLevelsPerOffsetCode;
    sensor.lineSpread = 0.4;
    // At `offset` every line lies about 3.5 levels above black, one code lower about 0.5 below.
    sensor.pedestal = 5.5 - kLevelsPerOffsetCode * offset;
    return sensor;
}

void TakeCisTestBlock(HalvoCalibrationSensor& sensor, const uint8_t block[16]) {
    const auto word = [&](int i) { return static_cast<uint16_t>(block[2 * i] | block[2 * i + 1] << 8); };
    sensor.darkPending = word(0) == kDarkAcquisitionFlags;
    sensor.darkOffset = word(5) & 0x0F;
    sensor.darkSamples = word(6);
}

std::vector<uint8_t> TakeDarkCapture(HalvoCalibrationSensor& sensor, uint32_t side) {
    if (!sensor.darkPending || side > 1 || sensor.darkSamples == 0) return {};
    sensor.darkPending = false;
    return CaptureDarkImage(sensor.sides[side], sensor.darkOffset, sensor.darkSamples, kHalvoSensorLines,
                            sensor.captures++);
}

}  // namespace sim
