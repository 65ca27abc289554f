// Undersize, oversize, framing, front/rear mismatch and skew.
#include "GeometryTests.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>

#include <opencv2/imgproc.hpp>

#include "ImageRegions.h"

namespace nimbro {

namespace {

// Turns one image's measurements into verdicts: sizes and margins are converted by TenthsOfInch,
// compared strictly with the caller's limits, and stored with a Verdict in the matching part of
// SIQA_Vals. Skew is a chain of calls: HasDarkBorder tells whether a background shows, FindROI
// cuts the bottom strip into its own buffer, GetSkew_HoughTransformEdge turns that strip into an
// angle, and EvaluateSkew judges the angle. Nothing is kept between calls; all data passes through
// the arguments.
constexpr const char* kTag = "Evaluate";
constexpr uint8_t kDarkBorder = 30;
constexpr uint32_t kBorderLines = 5;
constexpr double kDarkShare = 0.4;
constexpr double kRoiInches = 0.7;
constexpr size_t kMaxSkewLines = 6;

}  // namespace

// A size equal to the minimum passes, and one short side is enough for the defect. With 500 rows
// at 200 dpi the height is 25 tenths, so a minHeight of 25 is met and one of 26 is not.
IQA_Status EvaluateUndersize(const SIQA_ImageData& front, uint32_t minHeight, uint32_t minWidth,
                             decltype(SIQA_Vals::undersize)& result, const CIQALogger& logger) {
    result.height = TenthsOfInch(front.height, front.dpi);
    result.width = TenthsOfInch(front.width, front.dpi);
    const bool present = result.height < minHeight || result.width < minWidth;
    result.result = Verdict(present);
    logger.Write(kTag, IQA_LOG_INFO,
                 present ? "Undersized Image defect Present" : "Undersized Image defect not Present");
    logger.Write(kTag, IQA_LOG_DEBUG, "Undersized Image defect evaluated");
    return IQA_SUCCESS;
}

IQA_Status EvaluateOverSize(const SIQA_ImageData& front, uint32_t maxHeight, uint32_t maxWidth,
                            decltype(SIQA_Vals::oversize)& result, const CIQALogger& logger) {
    result.height = TenthsOfInch(front.height, front.dpi);
    result.width = TenthsOfInch(front.width, front.dpi);
    const bool present = result.height > maxHeight || result.width > maxWidth;
    result.result = Verdict(present);
    if (!present) logger.Write(kTag, IQA_LOG_INFO, "Oversize Image defect not Present");
    logger.Write(kTag, IQA_LOG_DEBUG, "Oversize image defect defect evaluated");
    return IQA_SUCCESS;
}

IQA_Status EvaluateFramingError(const SIQA_ImageData& front, const SIQA_Rect& document, uint32_t maxBottom,
                                uint32_t maxLeft, uint32_t maxTop, uint32_t maxRight,
                                decltype(SIQA_Vals::framing)& result, SIQA_Display& display, const CIQALogger& logger) {
    const auto left = static_cast<uint32_t>(document.left), top = static_cast<uint32_t>(document.top);
    // The rectangle's corners are inclusive, hence the extra 1: width 1200 and right 1179 leave 20
    // columns, which is 1 tenth at 200 dpi. The rectangle must lie inside the image, because these
    // unsigned subtractions would otherwise wrap to huge margins.
    const uint32_t right = front.width - 1 - static_cast<uint32_t>(document.right);
    const uint32_t bottom = front.height - 1 - static_cast<uint32_t>(document.bottom);
    display.marginTop = top;
    display.marginRight = right;
    display.marginBottom = bottom;
    display.marginLeft = left;
    result.bottom = TenthsOfInch(bottom, front.dpi);
    result.left = TenthsOfInch(left, front.dpi);
    result.top = TenthsOfInch(top, front.dpi);
    result.right = TenthsOfInch(right, front.dpi);
    const bool present =
        result.left > maxLeft || result.top > maxTop || result.right > maxRight || result.bottom > maxBottom;
    result.result = Verdict(present);
    logger.Write(kTag, IQA_LOG_INFO, present ? "Framing Error Defect Present" : "Framing Error Defect not Present");
    logger.Write(kTag, IQA_LOG_DEBUG, "Framing Error Defect evaluated");
    return IQA_SUCCESS;
}

IQA_Status EvaluateFrontRearDimMismatch(const SIQA_ImageData& front, const SIQA_ImageData& rear,
                                        uint32_t maxWidthDifference, uint32_t maxHeightDifference,
                                        decltype(SIQA_Vals::mismatch)& result, const CIQALogger& logger) {
    // Signed values let a rear larger than the front give a negative difference for llabs instead
    // of an unsigned wrap. A front of 1200 pixels at 200 dpi and a rear of 620 at 100 dpi are 60
    // and 62 tenths, so the difference is 2.
    const auto tenths = [](uint32_t pixels, uint32_t dpi) { return static_cast<int64_t>(TenthsOfInch(pixels, dpi)); };
    result.widthDifference =
        static_cast<uint32_t>(std::llabs(tenths(front.width, front.dpi) - tenths(rear.width, rear.dpi)));
    result.heightDifference =
        static_cast<uint32_t>(std::llabs(tenths(front.height, front.dpi) - tenths(rear.height, rear.dpi)));
    const bool present = result.widthDifference > maxWidthDifference || result.heightDifference > maxHeightDifference;
    result.result = Verdict(present);
    logger.Write(
        kTag, IQA_LOG_INFO,
        present ? "Front rear dimension mismatch defect Present" : "Front rear dimension mismatch defect not Present");
    logger.Write(kTag, IQA_LOG_DEBUG, "Front rear dimension mismatch defect evaluated");
    return IQA_SUCCESS;
}

// Averages the dark pixels over a band of five lines, so they need not form one run. For a side of
// 1000 the average must exceed 400: 2004 dark pixels give 400 and fail, 2005 give 401 and qualify.
bool HasDarkBorder(const SIQA_ImageData& front) {
    const uint32_t width = front.width, height = front.height;
    const auto rows = [&](uint32_t first) {
        uint64_t dark = 0;
        for (uint32_t y = first; y < std::min(height, first + kBorderLines); ++y)
            for (uint32_t x = 0; x < width; ++x) dark += At(front, x, y) < kDarkBorder;
        return dark;
    };
    const auto columns = [&](uint32_t first) {
        uint64_t dark = 0;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = first; x < std::min(width, first + kBorderLines); ++x)
                dark += At(front, x, y) < kDarkBorder;
        return dark;
    };
    const auto qualifies = [](uint64_t dark, uint32_t length) {
        return dark / kBorderLines > static_cast<uint64_t>(std::trunc(kDarkShare * length));
    };
    // The size checks come before the subtractions, which would wrap on an image with fewer than
    // five rows or columns.
    return qualifies(rows(0), width) || (height >= kBorderLines && qualifies(rows(height - kBorderLines), width)) ||
           qualifies(columns(0), height) || (width >= kBorderLines && qualifies(columns(width - kBorderLines), height));
}

void FindROI(uint32_t dpi, const SIQA_ImageData& front, SIQA_ImageData& roi, std::vector<uint8_t>& pixels,
             const CIQALogger& logger) {
    // At 200 dpi this is 140 rows; a front of 500 rows then supplies its rows 360 to 499.
    const uint32_t rows = std::min(front.height, static_cast<uint32_t>(std::trunc(dpi * kRoiInches)));
    pixels.assign(static_cast<size_t>(rows) * front.stride, 0);
    // Width, stride and resolution are taken over from the front. The strip's data points into
    // `pixels`, so that vector must outlive `roi` and must not be resized meanwhile.
    roi = front;
    roi.height = rows;
    roi.data = pixels.data();
    for (uint32_t y = 0; y < rows; ++y)
        std::copy_n(front.data + static_cast<size_t>(front.height - rows + y) * front.stride, front.width,
                    pixels.data() + static_cast<size_t>(y) * front.stride);
    logger.Write("FindROI", IQA_LOG_DEBUG, "ROI of the Image found ");
}

IQA_Status GetSkew_HoughTransformEdge(const SIQA_ImageData& roi, float& angle, const CIQALogger& logger) {
    const cv::Mat image = CopyToOpenCvImage(roi);
    cv::Mat edges;
    cv::Canny(image, edges, 50, 200, 3);
    std::vector<cv::Vec2f> lines;
    cv::HoughLines(edges, lines, 1, std::numbers::pi / 180, 100, 0, 0);
    // Without lines the mean below would divide by zero; `angle` keeps the caller's value on this
    // path.
    if (lines.empty()) {
        logger.Write("GetSkew_HoughTransformEdge", IQA_LOG_ERROR, "Divided by Zero is not possible");
        return IQA_FAILURE;
    }
    const size_t count = std::min(lines.size(), kMaxSkewLines);
    float sum = 0;
    // Element 1 is the direction of the line's normal in radians. A level edge has its normal at
    // 90 degrees, so the later subtraction makes it 0; normals at 91 and 92 degrees give 1.5.
    for (size_t i = 0; i < count; ++i) sum += lines[i][1];
    const float mean = sum / static_cast<float>(count);
    angle = static_cast<float>(mean * 180 / std::numbers::pi) - 90;
    if (logger.Wants(IQA_LOG_DEBUG)) {
        std::ostringstream text;
        text << "Image skew detected, Angle = " << angle;
        logger.Write("SKHuEdg", IQA_LOG_DEBUG, text.str());
    }
    return IQA_SUCCESS;
}

IQA_Status EvaluateSkew(int32_t positiveLimit, int32_t negativeLimit, float angle, decltype(SIQA_Vals::skew)& result,
                        const CIQALogger& logger) {
    result.angle = RoundHalfUp(angle * 10.0f);
    const int64_t magnitude = std::llabs(result.angle);
    // The sign of the angle plays no part, so the smaller limit decides. With limits 20 and -30,
    // an angle of -2.5 degrees becomes -25 and is a defect, since 25 exceeds 20.
    const bool present = magnitude > std::llabs(negativeLimit) || magnitude > std::llabs(positiveLimit);
    result.result = Verdict(present);
    logger.Write("Evaluate:", IQA_LOG_DEBUG, "Skew Defect evaluated");
    return IQA_SUCCESS;
}

}  // namespace nimbro
