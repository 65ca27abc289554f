// Test images of the code-line reader.
#include "GlyptorTestImages.h"

#include <cstring>

#include <opencv2/imgproc.hpp>

namespace glyptor_test {

TestImage::TestImage(uint32_t rows, uint32_t cols, uint8_t fill) {
    rec_.height = rows;
    rec_.width = cols;
    rec_.stride = cols;
    rec_.bitsPerPixel = 8;
    rec_.resolution = 200;
    rec_.puchImageData = new uint8_t[static_cast<size_t>(rows) * cols];
    std::memset(rec_.puchImageData, fill, static_cast<size_t>(rows) * cols);
}

TestImage::TestImage(const cv::Mat& grey)
    : TestImage(static_cast<uint32_t>(grey.rows), static_cast<uint32_t>(grey.cols)) {
    for (int y = 0; y < grey.rows; ++y)
        std::memcpy(&at(static_cast<uint32_t>(y), 0), grey.ptr(y), static_cast<size_t>(grey.cols));
}

TestImage::~TestImage() { delete[] rec_.puchImageData; }

cv::Mat TestImage::mat() const {
    cv::Mat out(static_cast<int>(rec_.height), static_cast<int>(rec_.width), CV_8UC1);
    for (int y = 0; y < out.rows; ++y)
        std::memcpy(out.ptr(y), rec_.puchImageData + static_cast<size_t>(y) * rec_.stride, rec_.width);
    return out;
}

void Block(TestImage& image, int x, int y, int width, int height, uint8_t value) {
    for (int r = y; r < y + height; ++r)
        for (int c = x; c < x + width; ++c) image.at(static_cast<uint32_t>(r), static_cast<uint32_t>(c)) = value;
}

cv::Mat CodelineBand(codeline::Font font, const std::string& text, double dpi, int rows, int left, int bottom) {
    constexpr int kPaper = 235, kInk = 20;
    const codeline::FontGeometry& geometry = codeline::Geometry(font);
    const int cell = static_cast<int>(geometry.pitch * dpi + 0.5);
    cv::Mat band(rows, left * 2 + cell * static_cast<int>(text.size()), CV_8UC1, cv::Scalar(kPaper));
    for (size_t i = 0; i < text.size(); ++i) {
        if (!codeline::HasGlyph(font, text[i])) continue;
        const codeline::GlyphBitmap glyph = codeline::RenderGlyph(font, text[i], dpi);
        const int x0 = left + static_cast<int>(i) * cell, y0 = bottom - glyph.height;
        for (int gy = 0; gy < glyph.height; ++gy)
            for (int gx = 0; gx < glyph.width; ++gx) {
                const int y = y0 + gy, x = x0 + gx;
                if (y < 0 || y >= rows || x < 0 || x >= band.cols) continue;
                const int coverage = glyph.coverage[static_cast<size_t>(gy) * glyph.width + gx];
                band.at<uint8_t>(y, x) = static_cast<uint8_t>(kPaper - (kPaper - kInk) * coverage / 255);
            }
    }
    return band;
}

cv::Mat Turned(const cv::Mat& band, double degrees) {
    const cv::Mat turn =
        cv::getRotationMatrix2D(cv::Point2f((band.cols - 1) / 2.0f, (band.rows - 1) / 2.0f), degrees, 1.0);
    cv::Mat out;
    cv::warpAffine(band, out, turn, band.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(235));
    return out;
}

}  // namespace glyptor_test
