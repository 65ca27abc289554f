// What the scanner reports of an image buffer: its line count and geometry.
#pragma once

#include <cstdint>

// The lines of an image; for the progress selector (image 4) also its format and widths.
struct ImageLinesRecord {
    uint32_t lines = 0;
    uint32_t format = 0;
    uint32_t pixelsPerLine = 0;
    uint32_t validPixels = 0;
};

struct ImageSizeGeometry {
    uint32_t pixelsPerLine = 0;
    uint32_t validPixels = 0;
    uint32_t lines = 0;
    uint32_t format = 0;
};
