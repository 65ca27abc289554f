// The scanner's native layouts: which light each scan line is taken in for an acquisition
// colour mode, the lines a side sends with the geometry it reports, and the packed DIB the
// engine makes of them.
//
// The sensor takes one line after another as the document passes; a colour mode makes the
// lights take turns, one light per line. The engine turns a side's lines a quarter round into
// an 8-bit DIB: line i becomes column i of the rear image and column (lines - 1 - i) of the
// front image (the front's leading edge is at its right), and pixel j of every line becomes
// memory row j, so that row 0 lies at the track floor. In that image, per mode:
//
//   mode          image columns, from the left                 marked columns (row 0, bit 0 clear)
//   0, 1          white                                        none
//   2             green, red, green, blue (both sides)         blue
//   3, 4, 5       red / green / blue alternating with white    white
//   6             three bytes per pixel: front blue, green,    blue
//                 red; rear red, green, blue
//   7             infrared                                     none
//   8             front infrared, white, white; rear white,    infrared
//                 white, infrared (one column per pixel)
//   9, 10         infrared / ultraviolet alternating with      white
//                 white
//   11            three white bytes per pixel                  none
//
// In the modes with marked columns, bit 0 of row 0 is clear in those columns and set in all
// the others: the engine finds the colour phase (or the two-channel phase bit) from it.
//
// A document that passes the sensor the other way round (a card the scanner does not reverse
// itself) sends its lines from its far end: the engine turns them the other way, so that the
// image keeps its geometry, but each pixel's lights, taken in the same order in time, lie the
// other way across its columns (a front of three bytes per pixel reads red, green, blue).
#pragma once

#include <cstdint>
#include <vector>

#include "documents/SideRenderer.h"

namespace documents {

// True for the colour modes 0 to 11.
bool IsColourMode(int colourMode);
// Scan lines per pixel column: 3 in the modes of three bytes per pixel (6, 11), else 1.
// Throws std::invalid_argument for an unknown mode, as the two below do.
uint32_t LinesPerPixel(int colourMode);
// The lights the mode's lines are taken in, on either side.
std::vector<Channel> ChannelsOf(int colourMode);
// The light of scan line `line` of a side.
Channel ChannelOfLine(int colourMode, Side side, uint32_t line);
// The scan line the engine turns into image column `column` of a side `columns` wide (and the
// column of a line: the turn is its own inverse), `reversed` when the document passes the other
// way round.
uint32_t LineOfColumn(Side side, uint32_t column, uint32_t columns, bool reversed = false);
// The light of image column `column` of a side `columns` wide (the line the engine turns into
// it).
Channel ChannelOfColumn(int colourMode, Side side, uint32_t column, uint32_t columns, bool reversed = false);

// Sensor pixels per line: 426 at 100 dpi, 852 at 120, 200 and 240, 1280 at 300 and 600 dpi;
// 0 for a resolution the scanner does not have.
uint32_t LineWidth(uint32_t dpi);
// Pixels per metre written for a resolution: dpi x 3937 / 100.
int32_t PelsPerMetre(uint32_t dpi);

// What the scanner reports of a side's image (the image-size request): pixels per line,
// lines, valid pixels per line and the format, which is the side's colour mode.
struct NativeGeometry {
    uint16_t pixelsPerLine = 0;
    uint16_t lines = 0;
    uint16_t validPixels = 0;
    uint16_t format = 0;
};

// A side sends eight lines more than its image holds; the engine drops them.
inline constexpr uint32_t kTrailingLines = 8;

struct NativeScan {
    NativeGeometry geometry;
    uint32_t dpi = 0;
    bool reversed = false;       // the document passed the other way round
    std::vector<uint8_t> lines;  // geometry.lines lines of geometry.pixelsPerLine samples, as taken

    uint32_t ImageLines() const { return geometry.lines - kTrailingLines; }
};

// The lines of a side from its picture: picture column x is the line that the engine turns
// into image column x. The picture needs the mode's channels, LineWidth(dpi) rows and a
// whole number of colour cycles of columns; throws std::invalid_argument otherwise.
NativeScan ToNativeScan(const SidePicture& picture, Side side, int colourMode, uint32_t dpi, bool reversed = false);
// The same from a plane already taken one light per column (RenderSideInLights with
// ChannelOfColumn), `columns` wide and LineWidth(dpi) rows high, or `sensorPixels` rows for a
// sensor of another width.
NativeScan ToNativeScan(const std::vector<uint8_t>& taken, uint32_t columns, Side side, int colourMode, uint32_t dpi,
                        bool reversed = false, uint32_t sensorPixels = 0);

// The packed 8-bit DIB (header, grey palette, rows from row 0) that the engine makes of a
// side's lines, its trailing lines dropped.
std::vector<uint8_t> NativeScanToDib(const NativeScan& scan, Side side);

}  // namespace documents
