// Cutting a document's sides out of the track and writing them as grey BMP files.
#include "documents/FrontImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "DocumentOutline.h"
#include "documents/DocumentScan.h"
#include "documents/NativeLayout.h"
#include "documents/SideRenderer.h"

namespace documents {

namespace {

// Cuts one side out of a rendered track and writes grey images as 8-bit BMP files. ScanSideImage
// finds the rectangle around the visible face from the document's placement, renders the side in
// white light and copies that rectangle out, turned so that its first row is the top. Placement
// and rendering must share the same document, side and track, since the corners are used as pixel
// positions in the picture. GreyBmpFile builds the whole file in one buffer, writing its fields
// byte by byte so that they are little-endian on any host.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

GreyImage ScanSideImage(const DocumentDescription& document, Side side, uint32_t dpi) {
    const TrackGeometry track = TrackFor(SideSettings{dpi, 1, kTrackFloorMm});
    const Placement placement = PlaceDocument(document, side, track);
    // The face is laid on the track by a turn and a shift: a face point is the bottom-left
    // corner plus its shares of the bottom and left edges.
    const PicturePoint& bottomLeft = placement.corners[0];
    const PicturePoint& bottomRight = placement.corners[1];
    const PicturePoint& topLeft = placement.corners[3];
    const DocumentOutline outline(document, side);
    const double width = document.widthMm / kMillimetresPerInch;
    // Starting values beyond any real position, so the first corner replaces all four.
    double left = 1e18, right = -1e18, bottom = 1e18, top = -1e18;
    for (const double u : {outline.VisibleLeft(), outline.VisibleRight()})
        for (const double v : {0.0, 1.0}) {
            // The visible end as a share of the bottom edge: a rear 6 inches wide that misses 0.5
            // gives 5.5 / 6, about 0.917, and the box shrinks with it.
            const double a = u / width;
            const double column = bottomLeft.column + a * (bottomRight.column - bottomLeft.column) +
                                  v * (topLeft.column - bottomLeft.column);
            const double row =
                bottomLeft.row + a * (bottomRight.row - bottomLeft.row) + v * (topLeft.row - bottomLeft.row);
            left = std::min(left, column);
            right = std::max(right, column);
            bottom = std::min(bottom, row);
            top = std::max(top, row);
        }
    const ImageDefects& frame = document.defects;
    const double perMm = dpi / kMillimetresPerInch;
    // The frame is added before rounding, so fractions of a pixel count: 2 mm at 200 dpi is about
    // 15.7 pixels.
    left -= frame.frameLeftMm * perMm;
    right += frame.frameRightMm * perMm;
    bottom -= frame.frameBottomMm * perMm;
    top += frame.frameTopMm * perMm;

    const SidePicture picture = RenderSide(document, side, track, {Channel::White});
    // Whole pixels inside the rectangle; picture rows run upwards, image rows downwards.
    const int firstColumn = std::max(0, static_cast<int>(std::ceil(left)));
    // The last column is exclusive. A box from 10.2 to 50.9 gives 11 and 50, so 39 columns, and
    // the clamps keep the copy inside the picture.
    const int lastColumn = std::min(static_cast<int>(picture.columns), static_cast<int>(std::floor(right)));
    const int firstRow = std::max(0, static_cast<int>(std::ceil(bottom)));
    const int lastRow = std::min(static_cast<int>(picture.rows), static_cast<int>(std::floor(top)));
    // Must come before the casts below, where a negative size would wrap to a huge one.
    if (lastColumn <= firstColumn || lastRow <= firstRow) throw std::invalid_argument("the document is off the track");
    GreyImage image;
    image.width = static_cast<uint32_t>(lastColumn - firstColumn);
    image.height = static_cast<uint32_t>(lastRow - firstRow);
    image.dpi = dpi;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    const std::vector<uint8_t>& plane = picture.Plane(Channel::White);
    for (uint32_t y = 0; y < image.height; ++y) {
        const size_t pictureRow = static_cast<size_t>(lastRow - 1 - static_cast<int>(y));
        std::memcpy(&image.pixels[static_cast<size_t>(y) * image.width],
                    &plane[pictureRow * picture.columns + static_cast<size_t>(firstColumn)], image.width);
    }
    return image;
}

GreyImage FrontImage(const DocumentDescription& document, uint32_t dpi) {
    return ScanSideImage(document, Side::Front, dpi);
}

std::vector<uint8_t> GreyBmpFile(const GreyImage& image) {
    constexpr size_t kHeaders = 14 + 40, kPalette = 256 * 4;
    // BMP rows are padded to a multiple of four bytes: 1201 pixels take 1204.
    const size_t rowBytes = (image.width + 3u) / 4u * 4u;
    // The zero fill supplies the row padding, the fourth byte of each palette entry and the header
    // fields not written below, among them the compression, where 0 means uncompressed.
    std::vector<uint8_t> file(kHeaders + kPalette + rowBytes * image.height, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, static_cast<uint32_t>(file.size()));
    Put32(file, 10, static_cast<uint32_t>(kHeaders + kPalette));
    Put32(file, 14, 40);
    Put32(file, 18, image.width);
    // A positive height declares the rows bottom-up, which is why the copy at the end reverses
    // them.
    Put32(file, 22, image.height);
    Put16(file, 26, 1);
    Put16(file, 28, 8);
    Put32(file, 34, static_cast<uint32_t>(rowBytes * image.height));
    Put32(file, 38, static_cast<uint32_t>(PelsPerMetre(image.dpi)));
    Put32(file, 42, static_cast<uint32_t>(PelsPerMetre(image.dpi)));
    Put32(file, 46, 256);
    for (uint32_t i = 0; i < 256; ++i) {
        uint8_t* entry = &file[kHeaders + 4 * i];
        entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
    }
    for (uint32_t y = 0; y < image.height; ++y)
        std::memcpy(&file[kHeaders + kPalette + (image.height - 1 - y) * rowBytes],
                    &image.pixels[static_cast<size_t>(y) * image.width], image.width);
    return file;
}

}  // namespace documents
