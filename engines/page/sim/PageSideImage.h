// The simulated page scanner's sensor lines: 2592 bytes at 300 dpi and 5184 at 600, each
// sample inverted (255 for black). A grey side (or one of infrared) sends one byte per pixel, a
// side of true colour one colour per line in turn on a sensor of one sample per pixel
// (line-interleaved: blue, red, green from the first line, at 300 lines of each a inch at 300
// and 600 dpi alike) or three samples per pixel on every line (pixel-interleaved, the sensor
// flags' bits 3 and 4 for the front and the rear). The document is drawn as described: its
// size, tilt and offset on the track's dark background, the track floor the record's start pixel
// of the resolution above the sensor's first pixel, the lines growing as it passes.
//
// A cheque or a card lies along the track; a page passes top edge first, its right edge (as its
// front is looked at) against the floor, whatever lift its description gives, so that a line runs across the page and
// its face stands a quarter turn to a cheque's. A page's rear is printed for turning the sheet over top to bottom: the
// rear's top is the front's bottom edge and trails. A sensor sends a cheque's line from its far end to the floor; the
// sensors that read a page's line the other way, from the floor outward, are the model's own: the page scanner's front
// sensor and the Tavik's rear sensor.
#pragma once

#include <cstdint>
#include <memory>

#include "halvo/sim/HalvoScannerState.h"

namespace sim {

// Which of a scanner's sensors send a page's line from the floor outward.
struct PageSensors {
    bool frontFromFloor = false;
    bool rearFromFloor = false;
};
inline constexpr PageSensors kPageScannerSensors{.frontFromFloor = true, .rearFromFloor = false};
inline constexpr PageSensors kTavikSensors{.frontFromFloor = false, .rearFromFloor = true};

// The line bytes of a resolution, 0 for one the page sensor does not take.
uint32_t PageLineBytes(uint32_t dpi);
// A realistic document's side as a sensor of `lineBytes` takes it with `settings`, the floor
// `floorMm` above its first pixel, three samples a pixel on a pixel-interleaved sensor in true
// colour: the lines in the order taken, the levels seen (not yet inverted), each line in the
// order the sensor sends it, as `sensors` say for a page.
SORVEL_EXPORT documents::NativeScan PageSideScan(const documents::DocumentDescription& description,
                                                 documents::Side side, const documents::SideSettings& settings,
                                                 uint32_t lineBytes, double floorMm, bool pixelInterleaved,
                                                 const PageSensors& sensors);
// The side as the page scanner's or the Tavik's sensor sends it, at the acquisition the host set
// for it.
HalvoSideStream MakePageScannerSide(const HalvoScannerState& state, std::shared_ptr<const Document> document,
                                    bool front);
HalvoSideStream MakeTavikSide(const HalvoScannerState& state, std::shared_ptr<const Document> document, bool front);
// The colour mode of a numbered setting: scan colour 0 true colour, 1 infrared grey; any other
// the lights its working compensation set was composed for (fast colour, or grey with the red,
// green or blue channel beside it), grey when it matches none.
int PageSettingColourMode(const HalvoScannerState& state, uint16_t setting, uint8_t scanColourCode);

}  // namespace sim
