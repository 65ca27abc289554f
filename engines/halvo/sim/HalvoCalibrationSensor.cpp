// The simulated Halvo sensors' dark captures.
#include "halvo/sim/HalvoCalibrationSensor.h"

namespace sim {

namespace {

constexpr double kLevelsPerOffsetCode = 4.0;
constexpr double kWideLevelsPerOffsetCode = 8.0;
constexpr uint32_t kWideRecordBytes = 28;
constexpr uint32_t kWidePixels600 = 5184;

// A sensor whose level at `offset` is `levelAtOffset`, each code lower `levelsPerCode` less.
DarkSensor SensorClearingAt(int offset, uint32_t seed, double levelsPerCode, double levelAtOffset) {
    DarkSensor sensor;
    sensor.seed = seed;
    sensor.levelsPerOffsetCode = levelsPerCode;
    sensor.lineSpread = 0.4;
    sensor.pedestal = levelAtOffset - levelsPerCode * offset;
    return sensor;
}

}  // namespace

// At `offset` every line lies about 3.5 levels above black, one code lower about 0.5 below.
DarkSensor HalvoSensorClearingAt(int offset, uint32_t seed) {
    return SensorClearingAt(offset, seed, kLevelsPerOffsetCode, 5.5);
}

// At `offset` every pixel lies about 6 levels above black (far from a mean of 1 over its
// thousands of pixels), one code lower below it.
DarkSensor WideSensorClearingAt(int offset, uint32_t seed) {
    return SensorClearingAt(offset, seed, kWideLevelsPerOffsetCode, 6.0);
}

void TakeCisTestBlock(HalvoCalibrationSensor& sensor, const uint8_t* block, uint32_t length) {
    const auto word = [&](int i) { return static_cast<uint16_t>(block[2 * i] | block[2 * i + 1] << 8); };
    sensor.darkPending = word(0) == kDarkAcquisitionFlags;
    sensor.darkSamples = word(6);
    WideDarkModel& wide = sensor.wide;
    if (!wide.enabled || length < kWideRecordBytes) {
        sensor.darkOffset = word(5) & 0x0F;
        return;
    }
    const uint16_t dpi = word(11);
    if (dpi != 6 && dpi != 3) sensor.darkPending = false;
    const int resolution = dpi == 6 ? 0 : 1;
    sensor.darkOffset = wide.externalAfe ? word(12) : word(5) & 0x0F;
    wide.pixels = dpi == 6 ? kWidePixels600 : kWidePixels600 / 2;
    wide.clearsAt = wide.externalAfe ? wide.externalClearsAt[resolution] : wide.internalClearsAt[resolution];
}

std::vector<uint8_t> TakeDarkCapture(HalvoCalibrationSensor& sensor, uint32_t side) {
    if (!sensor.darkPending || side > 1 || sensor.darkSamples == 0) return {};
    sensor.darkPending = false;
    if (!sensor.wide.enabled)
        return CaptureDarkImage(sensor.sides[side], sensor.darkOffset, sensor.darkSamples, kHalvoSensorLines,
                                sensor.captures++);
    // Pixel after pixel, each its samples; the scanner sends them line after line, inverted.
    const uint32_t pixels = sensor.wide.pixels, lines = sensor.darkSamples;
    const std::vector<uint8_t> byPixel = CaptureDarkImage(WideSensorClearingAt(sensor.wide.clearsAt, side + 1),
                                                          sensor.darkOffset, lines, pixels, sensor.captures++);
    std::vector<uint8_t> sent(byPixel.size());
    for (uint32_t p = 0; p < pixels; ++p)
        for (uint32_t line = 0; line < lines; ++line)
            sent[static_cast<size_t>(line) * pixels + p] =
                static_cast<uint8_t>(255 - byPixel[size_t{p} * lines + line]);
    return sent;
}

bool DarkCaptureSize(const HalvoCalibrationSensor& sensor, uint16_t (&reply)[4]) {
    if (!sensor.darkPending || !sensor.wide.enabled) return false;
    const uint16_t pixels = static_cast<uint16_t>(sensor.wide.pixels);
    reply[0] = pixels;
    reply[1] = static_cast<uint16_t>(sensor.darkSamples);
    reply[2] = pixels;
    reply[3] = 0;
    return true;
}

}  // namespace sim
