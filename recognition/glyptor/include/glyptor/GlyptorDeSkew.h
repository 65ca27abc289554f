// Measuring how far the code-line band is tilted, and turning an image by an angle. Angles
// are degrees; a positive angle is a line that falls to the right, and DeSkew by minus the
// measured angle straightens it.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "glyptor/GlyptorLogger.h"
#include "glyptor/GlyptorTypes.h"

class SORVEL_EXPORT CGlyptorDeSkew {
public:
    // Method 0 Hough lines of the edges, 1 centroids of the ink blobs, 2 row profile of the
    // left 30 % of the image; any other method answers success and leaves *angle as it was.
    Glyptor_Status GetSkew(int method, const Glyptor_SImageData* image, float* angle, CGlyptorLogger& log);
    // Turns `in` by `angle` into `out`, which must have `in`'s size.
    Glyptor_Status DeSkew(const Glyptor_SImageData* in, float angle, Glyptor_SImageData* out, CGlyptorLogger& log);

private:
    // The mean angle of the six strongest straight edges (Canny 50/200, Hough threshold 100).
    Glyptor_Status GetSkew_HoughTransformEdge(const Glyptor_SImageData* image, float* angle, CGlyptorLogger& log);
    // The whole-degree angle from -5 to 5 at which the blobs' centroids line up best.
    Glyptor_Status GetSkew_HoughTransformCentroid(const Glyptor_SImageData* image, float* angle, CGlyptorLogger& log);
    // The turn, in half degrees up to 4, that makes the rows' mean grey values differ most.
    Glyptor_Status GetSkew_RowProfile(const Glyptor_SImageData* image, float* angle, CGlyptorLogger& log);
    Glyptor_Status GetAngleFromCentriodPoints(const std::vector<cv::Point2f>& points, float* angle);
};
