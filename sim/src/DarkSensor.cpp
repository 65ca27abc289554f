// Images of a simulated sensor at an AFE offset and gain, dark or lit.
#include "sim/DarkSensor.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace sim {

std::vector<uint8_t> CaptureDarkImage(const DarkSensor& sensor, int offset, uint32_t width, uint32_t lines,
                                      uint32_t capture) {
    return CaptureSensorImage(sensor, offset, 0, 0, width, lines, capture);
}

std::vector<uint8_t> CaptureSensorImage(const DarkSensor& sensor, int offset, uint32_t gain, uint32_t light,
                                        uint32_t width, uint32_t lines, uint32_t capture) {
    std::vector<uint8_t> image(static_cast<size_t>(width) * lines);
    // The line pattern belongs to the sensor; the noise to the capture.
    std::mt19937 pattern(sensor.seed);
    std::mt19937 noise(sensor.seed * 7919u + capture + 1);
    std::normal_distribution<double> spread(0.0, sensor.lineSpread), pixel(0.0, sensor.noise);
    for (uint32_t line = 0; line < lines; ++line) {
        const double lit = light * sensor.levelsPerCurrent * (64.0 + gain) / 64.0;
        const double level = sensor.pedestal + spread(pattern) + sensor.levelsPerOffsetCode * offset + lit;
        uint8_t* row = image.data() + static_cast<size_t>(line) * width;
        for (uint32_t x = 0; x < width; ++x)
            row[x] = static_cast<uint8_t>(std::clamp(std::lround(level + pixel(noise)), 0L, 255L));
    }
    return image;
}

}  // namespace sim
