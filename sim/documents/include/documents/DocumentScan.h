// Scanning a described document as a simulated scanner does: both sides in their native
// layouts at the acquisition settings asked for, and the magnetic samples.
#pragma once

#include <cstdint>
#include <vector>

#include "documents/MagneticSamples.h"
#include "documents/NativeLayout.h"

namespace documents {

// One side's acquisition: resolution (100, 120, 200, 240, 300 or 600 dpi), colour mode (0 to
// 11), the height of the track floor above the sensor's first pixel, which the scanner also
// reports as the side's bottom cropping, and the lines taken per inch along the track (0: as
// many as the resolution; a scanner's fast or slow working mode takes 100 and 200 dpi at 200
// or 300 lines per inch).
struct SideSettings {
    uint32_t dpi = 200;
    int colourMode = 1;
    double floorMm = kTrackFloorMm;
    uint32_t linesPerInch = 0;
    // The document passes the sensor the other way round (see NativeLayout.h).
    bool reversed = false;

    bool operator==(const SideSettings&) const = default;
};

struct ScanSettings {
    SideSettings front;
    SideSettings rear;
    MicrSettings micr;
    // Cards pass the sensors the other way round: the scanner was not told to reverse them.
    bool cardsReversed = false;

    bool operator==(const ScanSettings&) const = default;
};

// The sensor's view for an acquisition: LineWidth(dpi) rows, LinesPerPixel(mode) x the lines
// per inch (the resolution unless given). Throws std::invalid_argument for a resolution or mode the scanner does not
// have.
TrackGeometry TrackFor(const SideSettings& settings);

NativeScan ScanSide(const DocumentDescription& document, Side side, const SideSettings& settings);

struct ScannedDocument {
    NativeScan front;
    NativeScan rear;
    std::vector<uint8_t> micr;
};

ScannedDocument ScanDocument(const DocumentDescription& document, const ScanSettings& settings);

}  // namespace documents
