// One side of a document as the scanner's sensor sees it: the document's face laid on the
// dark track at its offset and tilt, sampled line by line in any of the sensor's lights.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "documents/DocumentDescription.h"

namespace documents {

enum class Side { Front, Rear };

// The lights a scan line can be taken in; white is the three colour LEDs together.
enum class Channel { Red, Green, Blue, Infrared, Ultraviolet, White };
inline constexpr size_t kChannelCount = 6;

// The track floor, on which documents ride, lies 0.2 mm above the sensor's first pixel: a card
// (53.98 mm) then stays within the lower half of a 300-dpi line, where the engine looks for it.
inline constexpr double kTrackFloorMm = 0.2;

// The track as one side's sensor sees it. The sensor line runs across the track: `rows`
// pixels, `dpi` to the inch, the first one at the track floor's side. The document moves past
// it and the scanner takes `columnsPerInch` lines per inch of travel.
struct TrackGeometry {
    uint32_t dpi = 200;
    uint32_t columnsPerInch = 200;
    uint32_t rows = 852;
    double floorMm = kTrackFloorMm;  // the track floor above the first pixel
};

struct PicturePoint {
    double column;  // pixel k covers [k, k + 1)
    double row;
};

// Where the document lies in a side's picture. The picture is the side as it is looked at:
// columns from the left, rows upwards from the first sensor pixel. The front is seen from the
// front, so its leading edge is at the right; the rear from behind, its leading edge at the
// left, turned the other way.
struct Placement {
    uint32_t columns = 0;  // the picture's width: lead, document and trail, a multiple of 24
    double centreX = 0;    // the document's centre, inches from the picture's left and bottom
    double centreY = 0;
    double degrees = 0;  // counter-clockwise in this picture
    // The face's corners as the face is printed, bottom-left, bottom-right, top-right and
    // top-left (an upside-down document has its bottom-left corner at the top right).
    std::array<PicturePoint, 4> corners{};
};

// Throws std::invalid_argument for a geometry without pixels.
Placement PlaceDocument(const DocumentDescription& document, Side side, const TrackGeometry& track);

// Samples 0..255 per channel, row after row from the first sensor pixel, each row `columns`
// long; empty for a channel not asked for.
struct SidePicture {
    uint32_t columns = 0;
    uint32_t rows = 0;
    std::array<std::vector<uint8_t>, kChannelCount> planes;

    const std::vector<uint8_t>& Plane(Channel channel) const { return planes[static_cast<size_t>(channel)]; }
    uint8_t At(Channel channel, uint32_t column, uint32_t row) const {
        return Plane(channel)[static_cast<size_t>(row) * columns + column];
    }
};

// Renders the side in every channel listed, with the sensor's noise; the same document and
// track give the same samples.
SidePicture RenderSide(const DocumentDescription& document, Side side, const TrackGeometry& track,
                       const std::vector<Channel>& channels);

// Renders the side as the scanner takes it, one light per line: one plane (laid out as a
// SidePicture's) whose column x is in the light lightOf(x, columns).
std::vector<uint8_t> RenderSideInLights(const DocumentDescription& document, Side side, const TrackGeometry& track,
                                        const std::function<Channel(uint32_t column, uint32_t columns)>& lightOf);

}  // namespace documents
