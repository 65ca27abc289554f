// A described document through the renderer and the native layouts.
#include "documents/DocumentScan.h"

#include <stdexcept>
#include <string>

namespace documents {

TrackGeometry TrackFor(const SideSettings& settings) {
    const uint32_t width = LineWidth(settings.dpi);
    if (width == 0)
        throw std::invalid_argument("the scanner has no resolution of " + std::to_string(settings.dpi) + " dpi");
    return {settings.dpi, settings.dpi * LinesPerPixel(settings.colourMode), width, settings.floorMm};
}

NativeScan ScanSide(const DocumentDescription& document, Side side, const SideSettings& settings) {
    const SidePicture picture = RenderSide(document, side, TrackFor(settings), ChannelsOf(settings.colourMode));
    return ToNativeScan(picture, side, settings.colourMode, settings.dpi);
}

ScannedDocument ScanDocument(const DocumentDescription& document, const ScanSettings& settings) {
    return {ScanSide(document, Side::Front, settings.front), ScanSide(document, Side::Rear, settings.rear),
            MagneticSamples(document, settings.micr)};
}

}  // namespace documents
