// Image kinds, the document's localisation, the rectangles and units of the tests.
#include "ImageRegions.h"

#include <cmath>

namespace nimbro {

namespace {

// Finds where the document lies in a scanned image and supplies the geometry and unit conversions
// that the tests build on. The localisation copies the image into an OpenCV matrix and strips dark
// lines from each side; the rectangle helpers then shrink the image or a found document by a
// border, and fall back to the unshrunk rectangle when the border does not fit. Rectangles have
// inclusive bounds throughout, so a width is right - left + 1.
constexpr uint8_t kDark = 35;
constexpr int kBackgroundPercent = 99;

// Whether a line of `length` pixels with `dark` dark ones is background.
bool Background(uint32_t dark, uint32_t length) {
    // The percentage is cut to a whole number before the comparison, so 989 dark pixels of 1000
    // give 98 and the line is not background, while 990 give 99 and it is.
    return static_cast<int>(static_cast<double>(dark) * 100.0 / length) >= kBackgroundPercent;
}

}  // namespace

ImageType ClassifyImage(const SIQA_ImageData& image) {
    // This must come before the loop, which reads one byte per pixel and looks at the first width
    // bytes of a row only.
    if (image.bitsPerPixel == 24) return ImageType::Colour;
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.data + static_cast<size_t>(y) * image.stride;
        for (uint32_t x = 0; x < image.width; ++x)
            if (row[x] != 0 && row[x] != 255) return ImageType::Grey;
    }
    return ImageType::Bitonal;
}

IQA_Status GetLocalizedRect(const SIQA_ImageData& image, SIQA_Rect& rect, const CIQALogger& logger) {
    cv::Mat copy;
    try {
        copy = CopyToOpenCvImage(image);
    } catch (...) {
        logger.Write("Localize", IQA_LOG_ERROR, "Memory allocation failure(FramingError)");
        return IQA_FAILURE;
    }
    const uint32_t width = image.width, height = image.height;
    const auto darkInRow = [&](uint32_t y) {
        const uint8_t* row = copy.ptr<uint8_t>(static_cast<int>(y));
        uint32_t dark = 0;
        for (uint32_t x = 0; x < width; ++x) dark += row[x] < kDark;
        return dark;
    };
    const auto darkInColumn = [&](uint32_t x) {
        uint32_t dark = 0;
        for (uint32_t y = 0; y < height; ++y) dark += copy.ptr<uint8_t>(static_cast<int>(y))[x] < kDark;
        return dark;
    };
    // Background lines counted from one end until the first line that is not; a side whose
    // lines are all background keeps the margin 0.
    const auto margin = [](uint32_t count, auto isBackground) {
        for (uint32_t i = 0; i < count; ++i)
            if (!isBackground(i)) return i;
        return 0u;
    };
    const uint32_t top = margin(height, [&](uint32_t i) { return Background(darkInRow(i), width); });
    // The index counts inwards from the far edge, so the result is a number of lines and not a
    // coordinate.
    const uint32_t right = margin(width, [&](uint32_t i) { return Background(darkInColumn(width - 1 - i), height); });
    const uint32_t bottom = margin(height, [&](uint32_t i) { return Background(darkInRow(height - 1 - i), width); });
    const uint32_t left = margin(width, [&](uint32_t i) { return Background(darkInColumn(i), height); });
    // The extra 1 keeps the far bounds inclusive: width 1000 with a right margin of 20 gives 979.
    // An entirely dark image has four margins of 0 and so yields the whole image.
    rect = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(width - right - 1),
            static_cast<int32_t>(height - bottom - 1)};
    logger.Write("Localize", IQA_LOG_DEBUG, "Document framing error evaluated");
    return IQA_SUCCESS;
}

// The fraction is dropped: 200 dpi gives 50 pixels and 250 dpi gives 62.
uint32_t CalculateBorderPixelsToExclude(uint32_t dpi) { return static_cast<uint32_t>(static_cast<float>(dpi) * 0.25f); }

SIQA_Rect BorderRect(const SIQA_ImageData& image, uint32_t border) {
    // Signed 64-bit arithmetic lets an oversized border go negative instead of wrapping. Width 100
    // with border 60 gives right 39, which is less than 60, so the whole image is returned.
    const int64_t right = int64_t{image.width} - border - 1, bottom = int64_t{image.height} - border - 1;
    if (right < border || bottom < border)
        return {0, 0, static_cast<int32_t>(image.width) - 1, static_cast<int32_t>(image.height) - 1};
    const auto b = static_cast<int32_t>(border);
    return {b, b, static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
}

SIQA_Rect InnerRect(const SIQA_Rect& document, uint32_t border, const SIQA_ImageData& image) {
    // Comparing as unsigned lets one test per side catch both directions: a right bound of 10 less
    // a border of 50 wraps to a huge number, fails the comparison and leaves the document
    // unshrunk.
    const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    if (u(document.left) + border < image.width && u(document.top) + border < image.height &&
        u(document.right) - border < image.width && u(document.bottom) - border < image.height) {
        const auto b = static_cast<int32_t>(border);
        return {document.left + b, document.top + b, document.right - b, document.bottom - b};
    }
    return document;
}

int32_t RoundHalfUp(float x) {
    const float floor = std::floor(x);
    // Working from the floor keeps negative halves going up: -2.5 has floor -3 and fraction 0.5,
    // giving -2.
    return static_cast<int32_t>(x - floor < 0.5f ? floor : floor + 1);
}

uint32_t TenthsOfInch(uint32_t pixels, uint32_t dpi) {
    if (dpi == 0) return 0;
    // At 200 dpi, 25 pixels are 1.25 tenths and give 1, while 30 pixels are 1.5 and give 2.
    return static_cast<uint32_t>(RoundHalfUp(static_cast<float>(pixels) * 10.0f / static_cast<float>(dpi)));
}

cv::Mat CopyToOpenCvImage(const SIQA_ImageData& image) {
    cv::Mat copy(static_cast<int>(image.height), static_cast<int>(image.width), CV_8UC1);
    // Rows are copied one at a time because the source stride may be larger than the width; the
    // matrix has its own row layout.
    for (uint32_t y = 0; y < image.height; ++y)
        std::copy_n(image.data + static_cast<size_t>(y) * image.stride, image.width,
                    copy.ptr<uint8_t>(static_cast<int>(y)));
    return copy;
}

}  // namespace nimbro
