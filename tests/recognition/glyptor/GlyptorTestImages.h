// Images for the code-line reader's tests: an owning image record, and code-line bands drawn
// from the code-line glyph model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "codeline/CodelineGlyphs.h"
#include "glyptor/GlyptorTypes.h"

namespace glyptor_test {

// A Glyptor_SImageData that owns its pixels.
class TestImage {
public:
    TestImage(uint32_t rows, uint32_t cols, uint8_t fill = 255);
    explicit TestImage(const cv::Mat& grey);
    ~TestImage();
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;

    Glyptor_SImageData* rec() { return &rec_; }
    const Glyptor_SImageData* rec() const { return &rec_; }
    uint8_t& at(uint32_t row, uint32_t col) { return rec_.puchImageData[static_cast<size_t>(row) * rec_.stride + col]; }
    uint8_t at(uint32_t row, uint32_t col) const {
        return rec_.puchImageData[static_cast<size_t>(row) * rec_.stride + col];
    }
    cv::Mat mat() const;  // a copy

private:
    Glyptor_SImageData rec_;
};

// Sets the pixels of a rectangle (black by default).
void Block(TestImage& image, int x, int y, int width, int height, uint8_t value = 0);

// A white band `rows` high with `text` printed in the font at `dpi`, characters at the
// font's pitch from column `left`, their bottom edge on row `bottom`; paper 235, ink 20.
cv::Mat CodelineBand(codeline::Font font, const std::string& text, double dpi, int rows, int left, int bottom);

// `band` turned by `degrees` about its centre (counter-clockwise on screen for positive
// values), the corners filled with paper.
cv::Mat Turned(const cv::Mat& band, double degrees);

}  // namespace glyptor_test
