// The output of a simulated contact image sensor behind its AFE channel, for the calibration:
// each line's level is the sensor's dark pedestal (a fixed pattern per line) plus what the
// channel's offset code adds, plus the light its LEDs give back from the white calibration
// target (each colour's current times that colour's response) scaled by the channel's gain, with
// pixel noise, clipped to 0..255. With every light off, below its pedestal the sensor reads
// black; the offset calibration raises the offset until no line does. A lamp that has failed
// gives little or no light: its colour's response is near 0.
#pragma once

#include <cstdint>
#include <vector>

#include "documents/ImageDefects.h"
#include "platform/wintypes.h"

namespace sim {

struct DarkSensor {
    uint32_t seed = 1;
    double pedestal = -12.0;           // dark level at offset 0, in grey levels
    double levelsPerOffsetCode = 0.5;  // what one offset code adds
    double lineSpread = 1.0;           // the fixed line-to-line spread of the pedestal
    // Pixel noise (standard deviation), new at every capture: the sensor noise of the renders.
    double noise = documents::ImageDefects{}.noiseLevels;
    // Grey levels per unit of LED current at gain code 0; gain code g multiplies them by
    // (64 + g) / 64.
    double levelsPerCurrent = 0.8;
    // What each LED colour (red, green, blue, infrared) gives back per unit of current, relative
    // to levelsPerCurrent: the sensor is least sensitive to blue.
    double colourResponse[4] = {1.0, 0.92, 0.8, 0.86};
};

// The light of LED currents (red, green, blue, infrared) on the sensor, in units of current.
SORVEL_EXPORT double LightOf(const DarkSensor& sensor, const uint16_t (&currents)[4]);

// A dark image of `lines` lines of `width` pixels at AFE offset `offset` (-255..255);
// `capture` numbers the captures, each with noise of its own.
SORVEL_EXPORT std::vector<uint8_t> CaptureDarkImage(const DarkSensor& sensor, int offset, uint32_t width,
                                                    uint32_t lines, uint32_t capture);
// The same with the channel's LEDs at `light` (LightOf their currents) and gain code `gain`.
SORVEL_EXPORT std::vector<uint8_t> CaptureSensorImage(const DarkSensor& sensor, int offset, uint32_t gain, double light,
                                                      uint32_t width, uint32_t lines, uint32_t capture);

}  // namespace sim
