// The colour modes' line cycles and the conversion of a side's picture into scan lines.
#include "documents/NativeLayout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "imaging/Dib.h"

namespace documents {

namespace {

using C = Channel;

// The lights of one cycle of lines, in the order taken, per side. The front's lines end up in
// its image from right to left, so its fast-colour cycle runs the other way round (green,
// blue, green, red) for both images to read green, red, green, blue from the left.
struct ModeLayout {
    // How many scan lines make one image pixel; TrackFor multiplies the track's lines per inch by
    // it.
    uint32_t linesPerPixel;
    // The number of leading entries of front and rear in use; the arrays always hold four, and the
    // rest must not be read.
    uint32_t cycle;
    std::array<Channel, 4> front;
    std::array<Channel, 4> rear;
    // Whether the lowest bit of each line's first pixel tells the lines apart: clear on lines
    // taken in the marker light, set on the others.
    bool marked;
    Channel marker;
};

constexpr ModeLayout kGrey{1, 1, {C::White}, {C::White}, false, C::White};
// The colour mode is the index into this table, so the order of the rows is fixed, and
// IsColourMode takes its upper limit from their number.
constexpr ModeLayout kLayouts[] = {
    kGrey,                                                                                                // 0
    kGrey,                                                                                                // 1
    {1, 4, {C::Green, C::Blue, C::Green, C::Red}, {C::Green, C::Red, C::Green, C::Blue}, true, C::Blue},  // 2
    {1, 2, {C::Red, C::White}, {C::Red, C::White}, true, C::White},                                       // 3
    {1, 2, {C::Green, C::White}, {C::Green, C::White}, true, C::White},                                   // 4
    {1, 2, {C::Blue, C::White}, {C::Blue, C::White}, true, C::White},                                     // 5
    {3, 3, {C::Red, C::Green, C::Blue}, {C::Red, C::Green, C::Blue}, true, C::Blue},                      // 6
    {1, 1, {C::Infrared}, {C::Infrared}, false, C::Infrared},                                             // 7
    {1, 3, {C::White, C::White, C::Infrared}, {C::White, C::White, C::Infrared}, true, C::Infrared},      // 8
    {1, 2, {C::Infrared, C::White}, {C::Infrared, C::White}, true, C::White},                             // 9
    {1, 2, {C::Ultraviolet, C::White}, {C::Ultraviolet, C::White}, true, C::White},                       // 10
    {3, 3, {C::White, C::White, C::White}, {C::White, C::White, C::White}, false, C::White},              // 11
};

// The other functions reach the table through here, so an unknown mode throws before it can index
// past the end.
const ModeLayout& LayoutOf(int colourMode) {
    if (!IsColourMode(colourMode))
        throw std::invalid_argument("unknown acquisition colour mode " + std::to_string(colourMode));
    return kLayouts[colourMode];
}

struct Resolution {
    uint32_t dpi;
    uint32_t lineWidth;
};

// Several resolutions share a line width, so the width alone does not tell the dpi.
constexpr Resolution kResolutions[] = {{100, 426}, {120, 852}, {200, 852}, {240, 852}, {300, 1280}, {600, 1280}};

// The level of the lines a side sends after its image: the dark of the empty track.
constexpr uint8_t kTrailingLevel = 16;

}  // namespace

bool IsColourMode(int colourMode) { return colourMode >= 0 && colourMode < static_cast<int>(std::size(kLayouts)); }

uint32_t LinesPerPixel(int colourMode) { return LayoutOf(colourMode).linesPerPixel; }

// Lists each light once, in order of first use over both sides. Mode 8 gives white and infrared,
// although white comes twice in its cycle.
std::vector<Channel> ChannelsOf(int colourMode) {
    const ModeLayout& layout = LayoutOf(colourMode);
    std::vector<Channel> channels;
    for (uint32_t i = 0; i < layout.cycle; ++i)
        for (const Channel c : {layout.front[i], layout.rear[i]})
            if (std::find(channels.begin(), channels.end(), c) == channels.end()) channels.push_back(c);
    return channels;
}

Channel ChannelOfLine(int colourMode, Side side, uint32_t line) {
    const ModeLayout& layout = LayoutOf(colourMode);
    return (side == Side::Front ? layout.front : layout.rear)[line % layout.cycle];
}

// Returns 0 for a resolution that is not in the table; TrackFor and ToNativeScan turn that into an
// exception.
uint32_t LineWidth(uint32_t dpi) {
    for (const Resolution& r : kResolutions)
        if (r.dpi == dpi) return r.lineWidth;
    return 0;
}

// Uses 39.37 inches to the metre in whole numbers, multiplying first to keep the precision: 200
// dpi gives 7874.
int32_t PelsPerMetre(uint32_t dpi) { return static_cast<int32_t>(dpi * 3937 / 100); }

// The rear's lines go from the left, the front's from the right, the other way round for a
// document that passes the sensor reversed.
uint32_t LineOfColumn(Side side, uint32_t column, uint32_t columns, bool reversed) {
    // The comparison works as an exclusive or, so reversing swaps the direction of either side.
    // The mapping is its own inverse, which lets callers use it from line to column as well. The
    // column must be below the count, or the subtraction wraps.
    return (side == Side::Rear) != reversed ? column : columns - 1 - column;
}

Channel ChannelOfColumn(int colourMode, Side side, uint32_t column, uint32_t columns, bool reversed) {
    return ChannelOfLine(colourMode, side, LineOfColumn(side, column, columns, reversed));
}

// Picks every column out of the plane of its own light, which gives one interleaved picture, and
// leaves the layout to the other overload.
NativeScan ToNativeScan(const SidePicture& picture, Side side, int colourMode, uint32_t dpi, bool reversed) {
    const size_t samples = static_cast<size_t>(picture.columns) * picture.rows;
    // Checks the lights of both sides, so a picture must hold them all even if this side does
    // without one.
    for (const Channel c : ChannelsOf(colourMode))
        if (picture.Plane(c).size() != samples)
            throw std::invalid_argument("the picture lacks a light of the colour mode");
    std::vector<uint8_t> taken(samples);
    for (uint32_t column = 0; column < picture.columns; ++column) {
        const std::vector<uint8_t>& plane =
            picture.Plane(ChannelOfColumn(colourMode, side, column, picture.columns, reversed));
        // The planes are stored row by row, so a step of one row's length stays in the same
        // column.
        for (size_t i = column; i < samples; i += picture.columns) taken[i] = plane[i];
    }
    return ToNativeScan(taken, picture.columns, side, colourMode, dpi, reversed);
}

NativeScan ToNativeScan(const std::vector<uint8_t>& taken, uint32_t columns, Side side, int colourMode, uint32_t dpi,
                        bool reversed, uint32_t sensorPixels) {
    const ModeLayout& layout = LayoutOf(colourMode);
    // A given sensor width replaces the table's, but only for a known resolution; an unknown one
    // stays 0 and throws below.
    const uint32_t width = LineWidth(dpi) && sensorPixels ? sensorPixels : LineWidth(dpi);
    if (width == 0) throw std::invalid_argument("the scanner has no resolution of " + std::to_string(dpi) + " dpi");
    // Whole cycles keep the lights in step whichever end the lines are counted from, and the line
    // count with the trailing lines has to fit the 16-bit geometry field.
    if (columns == 0 || columns % layout.cycle != 0 || columns + kTrailingLines > std::numeric_limits<uint16_t>::max())
        throw std::invalid_argument("the picture's columns are not whole colour cycles of a side");
    if (taken.size() != static_cast<size_t>(columns) * width)
        throw std::invalid_argument("the picture's rows are not the sensor's line");

    NativeScan scan;
    scan.dpi = dpi;
    scan.reversed = reversed;
    scan.geometry = {static_cast<uint16_t>(width), static_cast<uint16_t>(columns + kTrailingLines),
                     static_cast<uint16_t>(width), static_cast<uint16_t>(colourMode)};
    // Filling everything with the trailing level first means the loop needs to write only the
    // image lines; the ones after them keep it.
    scan.lines.assign(static_cast<size_t>(columns + kTrailingLines) * width, kTrailingLevel);
    for (uint32_t line = 0; line < columns; ++line) {
        const uint32_t column = LineOfColumn(side, line, columns, reversed);
        const uint8_t* in = taken.data() + column;
        uint8_t* out = &scan.lines[static_cast<size_t>(line) * width];
        // Turns the picture on its side: one column becomes one line, and pixel n of the line
        // comes from row n.
        for (uint32_t pixel = 0; pixel < width; ++pixel) out[pixel] = in[static_cast<size_t>(pixel) * columns];
        // Costs the first pixel at most one grey level: in mode 6 a level of 200 becomes 201 on
        // red and green lines and stays 200 on blue ones.
        if (layout.marked)
            out[0] = ChannelOfLine(colourMode, side, line) == layout.marker ? (out[0] & 0xFE) : (out[0] | 1);
    }
    return scan;
}

std::vector<uint8_t> NativeScanToDib(const NativeScan& scan, Side side) {
    // The pixels along a scan line become the image's height, and the lines become its width.
    const uint32_t height = scan.geometry.pixelsPerLine;
    // Ensures that the copy below, which reads a full line for each image column, stays inside the
    // buffer.
    if (scan.geometry.lines < kTrailingLines || scan.lines.size() != static_cast<size_t>(scan.geometry.lines) * height)
        throw std::invalid_argument("the scan's lines do not match its geometry");
    const uint32_t width = scan.ImageLines();
    std::vector<uint8_t> dib(imaging::kGreyDibPixelOffset + static_cast<size_t>(width) * height);
    imaging::BitmapInfoHeader header;
    header.width = static_cast<int32_t>(width);
    header.height = static_cast<int32_t>(height);
    header.bitCount = 8;
    header.imageSize = width * height;
    header.xPelsPerMeter = header.yPelsPerMeter = PelsPerMetre(scan.dpi);
    imaging::WriteDibHeader(dib.data(), header);
    for (uint32_t i = 0; i < 256; ++i) {
        uint8_t* entry = &dib[imaging::kDibHeaderSize + 4 * i];
        entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
    }
    uint8_t* pixels = dib.data() + imaging::kGreyDibPixelOffset;
    // Uses the same mapping as the scan's making, so each line returns to the column it came from.
    // Pixel 0 lands in row 0, which is the bottom of the image because the height is positive, and
    // marker bits are copied along with it.
    for (uint32_t line = 0; line < width; ++line) {
        const uint32_t column = LineOfColumn(side, line, width, scan.reversed);
        const uint8_t* in = &scan.lines[static_cast<size_t>(line) * height];
        for (uint32_t row = 0; row < height; ++row) pixels[static_cast<size_t>(row) * width + column] = in[row];
    }
    return dib;
}

}  // namespace documents
