// The image library's working description of a DIB's pixels.
#pragma once

#include <cstdint>

struct ImageView {
    int32_t width = 0;     // pixels
    int32_t height = 0;    // rows
    int32_t rowBytes = 0;  // from one row to the next
    int32_t channels = 0;  // bytes per pixel: 1 grey, 3 or 4 colour (blue, green, red first)
    uint8_t* pixels = nullptr;
    int32_t reserved[2] = {0, 0};
};
