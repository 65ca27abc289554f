// Small images drawn for the image-quality tests' unit tests: a record over owned pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "nimbro/IQATypes.h"

struct PixelImage {
    std::vector<uint8_t> pixels;
    SIQA_ImageData record;

    PixelImage(uint32_t width, uint32_t height, uint8_t value, uint32_t dpi = 200)
        : pixels(static_cast<size_t>(width) * height, value) {
        record = {height, width, 8, dpi, width, pixels.data()};
    }
    PixelImage(const PixelImage&) = delete;

    uint8_t& At(uint32_t x, uint32_t y) { return pixels[static_cast<size_t>(y) * record.stride + x]; }
    // Fills [x0, x1) x [y0, y1).
    void Fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t value) {
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) At(x, y) = value;
    }
};
