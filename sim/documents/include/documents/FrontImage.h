// The sides of a simulated document as the engine hands them to the code-line readers and the
// image-quality tests: the document cut out of the track in white light, grey, one byte per
// pixel, and the same as an 8-bit grey BMP file in memory. The code-line recognisers' tests and accuracy tools read
// their lines from here, so that they all read the same lines.
#pragma once

#include <cstdint>
#include <vector>

#include "documents/DocumentDescription.h"
#include "documents/SideRenderer.h"

namespace documents {

struct GreyImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t dpi = 0;
    std::vector<uint8_t> pixels;  // width x height, top row first, 0 black and 255 white
};

// A side at `dpi` (a resolution of the scanner), with the sensor's noise: the whole pixels of
// the bounding rectangle of what the side shows of the document on the track (a tilted
// document stays tilted, with the track's dark corners around it; a rear sensor that stopped
// early shows less), widened by the track the scanner kept around it (the framing defect) on
// each side as the side is looked at, within the rendered track. Throws
// std::invalid_argument for a resolution the scanner does not have or a document off the track.
GreyImage ScanSideImage(const DocumentDescription& document, Side side, uint32_t dpi);
// The front: ScanSideImage of the front.
GreyImage FrontImage(const DocumentDescription& document, uint32_t dpi);

// An 8-bit grey BMP file: file header, information header, grey palette, rows bottom-up and
// padded to 4 bytes, and the resolution as pixels per metre.
std::vector<uint8_t> GreyBmpFile(const GreyImage& image);

}  // namespace documents
