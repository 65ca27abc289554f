// What the image-quality tests share: the kind of an image, where the document lies in it,
// the border and inner rectangles, lengths in tenths of an inch and OpenCV copies.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "nimbro/IQALogger.h"
#include "nimbro/IQATypes.h"

namespace nimbro {

enum class ImageType { Bitonal = 1, Grey = 2, Colour = 3 };

// Colour for 24 bits per pixel; otherwise bitonal when every sample is 0 or 255, else grey.
ImageType ClassifyImage(const SIQA_ImageData& image);

// The document inside the image: the rows and columns of dark background (99 % or more of
// their pixels below 35) at each side are left out. Bounds inclusive. 1 when the OpenCV image
// cannot be made (the rectangle is then untouched).
IQA_Status GetLocalizedRect(const SIQA_ImageData& image, SIQA_Rect& rect, const CIQALogger& logger);

// A quarter inch.
uint32_t CalculateBorderPixelsToExclude(uint32_t dpi);
// The image less `border` pixels on every side; the whole image when that leaves nothing.
SIQA_Rect BorderRect(const SIQA_ImageData& image, uint32_t border);
// The document rectangle less `border` on every side, when that stays inside the image.
SIQA_Rect InnerRect(const SIQA_Rect& document, uint32_t border, const SIQA_ImageData& image);

// A test's result for a defect found or not.
inline int32_t Verdict(bool present) { return present ? IQA_PRESENT : IQA_NOT_PRESENT; }

// x rounded half up: a fraction of 0.5 or more goes to the ceiling, also below 0.
int32_t RoundHalfUp(float x);
// Pixels to tenths of an inch at `dpi`, rounded half up.
uint32_t TenthsOfInch(uint32_t pixels, uint32_t dpi);

// An 8-bit single-channel OpenCV image holding a copy of every pixel.
cv::Mat CopyToOpenCvImage(const SIQA_ImageData& image);
// Sample (x, y).
inline uint8_t At(const SIQA_ImageData& image, uint32_t x, uint32_t y) {
    return image.data[static_cast<size_t>(y) * image.stride + x];
}

}  // namespace nimbro
