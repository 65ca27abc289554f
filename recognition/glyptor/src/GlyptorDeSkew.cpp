// The three skew measures and the turn of the code-line band.
#include "glyptor/GlyptorDeSkew.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <string>

#include <opencv2/imgproc.hpp>

#include "common/EventLogger.h"
#include "glyptor/GlyptorUtilities.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453289;

void LogAngle(CGlyptorLogger& log, float angle, const char* method, const char* operation) {
    const std::string message = "Image skew detected, Angle = " + std::to_string(angle);
    log.Log({1, message.c_str()}, operation);
    log.Log({1, method}, operation);
}

// The spread of the mean grey values of the rows of `pixels` turned by `degrees`.
bool ProfileScore(const std::vector<uint8_t>& pixels, int rows, int cols, float degrees, std::vector<uint8_t>& turned,
                  std::vector<int>& profile, float* score) {
    return CGlyptorUtilities::RotateImage(pixels.data(), rows, cols, degrees, turned.data()) == Glyptor_SUCCESS &&
           CGlyptorUtilities::GetVertProfile(turned.data(), rows, cols, profile.data()) == Glyptor_SUCCESS &&
           CGlyptorUtilities::GetStandardDeviation(profile.data(), rows, score) == Glyptor_SUCCESS;
}

}  // namespace

Glyptor_Status CGlyptorDeSkew::GetSkew(int method, const Glyptor_SImageData* image, float* angle, CGlyptorLogger& log) {
    switch (method) {
        case 0: return GetSkew_HoughTransformEdge(image, angle, log);
        case 1: return GetSkew_HoughTransformCentroid(image, angle, log);
        case 2: return GetSkew_RowProfile(image, angle, log);
        default: return Glyptor_SUCCESS;
    }
}

Glyptor_Status CGlyptorDeSkew::GetSkew_HoughTransformEdge(const Glyptor_SImageData* image, float* angle,
                                                          CGlyptorLogger& log) {
    if (!CGlyptorUtilities::HasPixels(image) || !angle) return Glyptor_FAILURE;
    cv::Mat grey(static_cast<int>(image->height), static_cast<int>(image->width), CV_8UC1);
    if (CGlyptorUtilities::CopyIntoIplImage(image, grey) != Glyptor_SUCCESS) {
        log.Log({3, "memory allocation failure for iplInImg"}, "GetSkew_HoughTransformEdge");
        LOG_LINE(0, LOG_WARN,
                 "--TMICR  CGlyptorDeSkew ::GetSkew_HoughTransformEdge: memory allocation failure for iplInImg");
        return Glyptor_FAILURE;
    }
    cv::Mat edges;
    cv::Canny(grey, edges, 50, 200, 3);
    std::vector<cv::Vec2f> lines;
    cv::HoughLines(edges, lines, 1, std::numbers::pi / 180, 100);
    const size_t used = std::min<size_t>(lines.size(), 6);
    if (used == 0) {
        log.Log({3, "Divided by Zero is not possible (Line count)"}, "GetSkew_HoughTransformEdge");
        return Glyptor_FAILURE;
    }
    double sum = 0;
    for (size_t i = 0; i < used; ++i) sum += lines[i][1];
    *angle = static_cast<float>(sum / static_cast<double>(used) * 180 / std::numbers::pi - 90);
    LogAngle(log, *angle, "Skew is detected by Hough Transform Edge Method", "GetSkew_HoughTransformEdge");
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorDeSkew::GetSkew_HoughTransformCentroid(const Glyptor_SImageData* image, float* angle,
                                                              CGlyptorLogger& log) {
    if (!CGlyptorUtilities::HasPixels(image) || !angle) return Glyptor_FAILURE;
    const int height = static_cast<int>(image->height), width = static_cast<int>(image->width);
    const int top = static_cast<int>(0.3 * height), bottom = static_cast<int>(0.9 * height);
    const int left = static_cast<int>(0.1 * width), right = static_cast<int>(0.9 * width);
    if (bottom - top < 2 || right - left < 2) {
        log.Log({3, "memory allocation failure for iplSkewROIImg"}, "GetSkew_HoughTransformCentroid");
        LOG_LINE(
            0, LOG_WARN,
            "--TMICR  CGlyptorDeSkew ::GetSkew_HoughTransformCentroid: memory allocation failure for iplSkewROIImg");
        return Glyptor_FAILURE;
    }
    cv::Mat part = cv::Mat::zeros(bottom - top, right - left, CV_8UC1);
    for (int y = top; y < bottom; ++y)
        std::memcpy(part.ptr(y - top), image->puchImageData + static_cast<size_t>(y) * image->stride + left,
                    static_cast<size_t>(right - left));
    // Dark ink below three quarters of the mean; four erosions join each blob's strokes.
    cv::threshold(part, part, 0.75 * cv::mean(part)[0], 255, cv::THRESH_BINARY);
    cv::erode(part, part, cv::Mat(), cv::Point(-1, -1), 4);
    std::vector<SGlyptorRegions> regions;
    if (CGlyptorUtilities::DoScanLineFloodFill(part, {0, 0, part.rows - 1, part.cols - 1}, regions) != Glyptor_SUCCESS)
        return Glyptor_FAILURE;
    std::vector<cv::Point2f> centres;
    for (const SGlyptorRegions& region : regions) {
        cv::Point2f centre;
        if (CGlyptorUtilities::FindCentroid(part, {region.nXpos, region.nYpos, region.nHeight, region.nWidth}, centre,
                                            log) == Glyptor_SUCCESS)
            centres.push_back(centre);
    }
    float winner = 0;
    if (GetAngleFromCentriodPoints(centres, &winner) != Glyptor_SUCCESS) return Glyptor_FAILURE;
    *angle = -winner;
    LogAngle(log, *angle, "Skew detected by Hough Centroid method", "GetSkew_HoughTransformCentroid");
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorDeSkew::GetAngleFromCentriodPoints(const std::vector<cv::Point2f>& points, float* angle) {
    if (!angle || points.empty()) return Glyptor_FAILURE;
    double bestSpread = std::numeric_limits<double>::max();
    int best = -5;
    for (int candidate = -5; candidate <= 5; ++candidate) {
        const double radians = candidate * kRadiansPerDegree;
        double lowest = std::numeric_limits<double>::max(), highest = std::numeric_limits<double>::lowest();
        for (const cv::Point2f& point : points) {
            const double projection = std::cos(radians) * point.x + std::sin(radians) * point.y;
            lowest = std::min(lowest, projection);
            highest = std::max(highest, projection);
        }
        if (highest - lowest < bestSpread) {
            bestSpread = highest - lowest;
            best = candidate;
        }
    }
    *angle = static_cast<float>(best);
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorDeSkew::GetSkew_RowProfile(const Glyptor_SImageData* image, float* angle, CGlyptorLogger& log) {
    if (!CGlyptorUtilities::HasPixels(image) || !angle) return Glyptor_FAILURE;
    const int rows = static_cast<int>(image->height);
    const int cols = static_cast<int>(static_cast<unsigned>(0.3 * image->width));
    if (cols < 1) {
        log.Log({3, "Memory allocation failure for pstSkewROIImgData"}, "GetSkew");
        LOG_LINE(0, LOG_WARN, "--TMICR  CGlyptorDeSkew ::GetSkew: memory allocation failure for pstSkewROIImgData");
        return Glyptor_FAILURE;
    }
    std::vector<uint8_t> left(static_cast<size_t>(rows) * cols), turned(left.size());
    for (int y = 0; y < rows; ++y)
        std::memcpy(&left[static_cast<size_t>(y) * cols], image->puchImageData + static_cast<size_t>(y) * image->stride,
                    static_cast<size_t>(cols));
    std::vector<int> profile(static_cast<size_t>(rows));
    const auto score = [&](float degrees, float* value) {
        return ProfileScore(left, rows, cols, degrees, turned, profile, value);
    };
    float s0 = 0, sm = 0, sp = 0;
    if (!score(0, &s0) || !score(-0.5f, &sm) || !score(0.5f, &sp)) return Glyptor_FAILURE;
    // Walk from the better half-degree side while the score grows; the turn lies half a
    // degree before the first drop.
    float result = 0;
    if (sp > s0 || sm > s0) {
        const int direction = sp > s0 ? 1 : -1;
        float previous = sp > s0 ? sp : sm;
        result = 4.0f * direction;
        for (int k = 1; k <= 4; ++k) {
            float current = 0;
            if (!score(static_cast<float>(k * direction), &current)) return Glyptor_FAILURE;
            if (previous > current) {
                result = static_cast<float>(k * direction) - 0.5f * direction;
                break;
            }
            previous = current;
        }
    }
    *angle = -result;
    LogAngle(log, *angle, "Skew Detection is completed by Row Profile Method", "GetSkew_RowProfile");
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorDeSkew::DeSkew(const Glyptor_SImageData* in, float angle, Glyptor_SImageData* out,
                                      CGlyptorLogger& log) {
    if (!CGlyptorUtilities::HasPixels(in) || in->bitsPerPixel != 8 || !CGlyptorUtilities::HasPixels(out) ||
        out->height < in->height || out->stride < in->width)
        return Glyptor_FAILURE;
    auto* turned = new (std::nothrow) uint8_t[static_cast<size_t>(in->height) * in->stride];
    if (!turned) {
        log.Log({3, "memory allocation failure for pcRotatedImgData"}, "DeSkew");
        LOG_LINE(0, LOG_WARN, "--TMICR  CGlyptorDeSkew ::DeSkew: memory allocation failure for pcRotatedImgData");
        return Glyptor_FAILURE;
    }
    const Glyptor_Status status = CGlyptorUtilities::RotateImage(in->puchImageData, static_cast<int>(in->height),
                                                                 static_cast<int>(in->stride), angle, turned);
    if (status == Glyptor_SUCCESS)
        for (uint32_t y = 0; y < in->height; ++y)
            std::memcpy(out->puchImageData + static_cast<size_t>(y) * out->stride,
                        turned + static_cast<size_t>(y) * in->stride, in->width);
    delete[] turned;
    return status;
}
