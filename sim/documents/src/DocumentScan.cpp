// A described document through the renderer and the native layouts.
#include "documents/DocumentScan.h"

#include <stdexcept>
#include <string>

namespace documents {

// Takes a described document to native scan lines: TrackFor turns the settings into the sampling
// of the track, ScanSide renders a side and lays it out, and ScanDocument joins both sides with
// the magnetic samples. The renderer's callback and ToNativeScan must get the same mode and
// reversed flag, or a column's light would not match the marker of its line.
TrackGeometry TrackFor(const SideSettings& settings) {
    const uint32_t width = LineWidth(settings.dpi);
    if (width == 0)
        throw std::invalid_argument("the scanner has no resolution of " + std::to_string(settings.dpi) + " dpi");
    // Zero lines per inch means as many as the dpi; at 200 dpi a mode with three lines per pixel
    // then takes 600 columns per inch.
    const uint32_t lines = settings.linesPerInch ? settings.linesPerInch : settings.dpi;
    return {settings.dpi, lines * LinesPerPixel(settings.colourMode), width, settings.floorMm};
}

NativeScan ScanSide(const DocumentDescription& document, Side side, const SideSettings& settings) {
    const TrackGeometry track = TrackFor(settings);
    const int mode = settings.colourMode;
    const std::vector<uint8_t> taken =
        RenderSideInLights(document, side, track, [&](uint32_t column, uint32_t columns) {
            return ChannelOfColumn(mode, side, column, columns, settings.reversed);
        });
    return ToNativeScan(taken, static_cast<uint32_t>(taken.size() / track.rows), side, mode, settings.dpi,
                        settings.reversed);
}

ScannedDocument ScanDocument(const DocumentDescription& document, const ScanSettings& settings) {
    SideSettings front = settings.front, rear = settings.rear;
    if (document.kind == DocumentKind::Card && settings.cardsReversed) front.reversed = rear.reversed = true;
    return {ScanSide(document, Side::Front, front), ScanSide(document, Side::Rear, rear),
            MagneticSamples(document, settings.micr)};
}

}  // namespace documents
