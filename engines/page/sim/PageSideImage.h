// The simulated page scanner's sensor lines: 2592 bytes at 300 dpi and 5184 at 600, each
// sample inverted (255 for black). A grey side (or one of infrared) sends one byte per pixel, a
// side of true colour one colour per line in turn on a sensor of one sample per pixel
// (line-interleaved) or three samples per pixel on every line (pixel-interleaved, the sensor
// flags' bits 3 and 4 for the front and the rear). The document is drawn as described: its
// size, tilt and offset on the track's dark background, the track floor the record's start pixel
// of the resolution above the sensor's first pixel, the lines growing as it passes.
#pragma once

#include <cstdint>
#include <memory>

#include "halvo/sim/HalvoScannerState.h"

namespace sim {

// The line bytes of a resolution, 0 for one the page sensor does not take.
uint32_t PageLineBytes(uint32_t dpi);
// The side as the page sensor sends it, at the acquisition the host set for it.
HalvoSideStream MakePageSide(const HalvoScannerState& state, std::shared_ptr<const Document> document, bool front);
// The colour mode of a numbered setting: scan colour 0 true colour, 1 infrared grey; any other
// the lights its working compensation set was composed for (fast colour, or grey with the red,
// green or blue channel beside it), grey when it matches none.
int PageSettingColourMode(const HalvoScannerState& state, uint16_t setting, uint8_t scanColourCode);

}  // namespace sim
