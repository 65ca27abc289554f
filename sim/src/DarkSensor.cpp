// Images of a simulated sensor at an AFE offset and gain, dark or lit.
#include "sim/DarkSensor.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace sim {

namespace {

constexpr uint32_t kPickBits = 16;
constexpr uint32_t kNoiseEntries = 4096;  // a power of two: a pick is the low bits of a draw
constexpr uint32_t kPicksPerDraw = 64 / kPickBits;
constexpr int kFixedShift = 8;
constexpr int32_t kFixedOne = 1 << kFixedShift;

}  // namespace

std::vector<uint8_t> CaptureDarkImage(const DarkSensor& sensor, int offset, uint32_t width, uint32_t lines,
                                      uint32_t capture) {
    return CaptureSensorImage(sensor, offset, 0, 0, width, lines, capture);
}

double LightOf(const DarkSensor& sensor, const uint16_t (&currents)[4]) {
    double light = 0;
    for (int colour = 0; colour < 4; ++colour) light += currents[colour] * sensor.colourResponse[colour];
    return light;
}

std::vector<uint8_t> CaptureSensorImage(const DarkSensor& sensor, int offset, uint32_t gain, double light,
                                        uint32_t width, uint32_t lines, uint32_t capture) {
    std::vector<uint8_t> image(static_cast<size_t>(width) * lines);
    // The line pattern belongs to the sensor; the noise to the capture. The pixel noise is drawn
    // from a table of the sensor's normal noise (in 1/256 grey levels), each pixel picking an
    // entry at random: a normal draw per pixel would cost the offset calibration's fifty
    // captures far more than the scanner's own capture does.
    std::mt19937 pattern(sensor.seed);
    std::normal_distribution<double> spread(0.0, sensor.lineSpread), pixel(0.0, sensor.noise > 0 ? sensor.noise : 1.0);
    std::vector<int32_t> noiseTable(kNoiseEntries, 0);
    std::mt19937 tableDraws(sensor.seed * 31u + 17u);
    if (sensor.noise > 0)
        for (int32_t& entry : noiseTable) entry = static_cast<int32_t>(std::lround(pixel(tableDraws) * kFixedOne));
    std::mt19937_64 noise(sensor.seed * 7919u + capture + 1);
    const double lit = light * sensor.levelsPerCurrent * (64.0 + gain) / 64.0;
    for (uint32_t line = 0; line < lines; ++line) {
        const double level = sensor.pedestal + spread(pattern) + sensor.levelsPerOffsetCode * offset + lit;
        // Rounded to the nearest grey level with the noise added: (level + noise + 1/2) floored.
        const int32_t base = static_cast<int32_t>(std::lround(level * kFixedOne)) + kFixedOne / 2;
        uint8_t* row = image.data() + static_cast<size_t>(line) * width;
        uint64_t draws = 0;
        for (uint32_t x = 0; x < width; ++x) {
            if (x % kPicksPerDraw == 0) draws = noise();
            const int32_t value = (base + noiseTable[draws & (kNoiseEntries - 1)]) >> kFixedShift;
            draws >>= kPickBits;
            row[x] = static_cast<uint8_t>(std::clamp(value, 0, 255));
        }
    }
    return image;
}

}  // namespace sim
