// Sauvola thresholding and morphological clean-up over OpenCV.
#include "Binarisation.h"

#include "NetworkLayers.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

namespace varnek {

double AdaptiveK(double meanGrey) {
    if (meanGrey < 100) return 0.1;
    if (meanGrey < 120) return 0.2;
    if (meanGrey < 140) return 0.25;
    return 0.3;
}

namespace {

// One row of the threshold against its local means; the regions of every reading pass here, so
// processors with AVX2 get a build of their own.
VARNEK_VECTOR_CLONES void ThresholdRow(uint8_t* pixels, const double* m, const double* p, int count, double k,
                                       double r) {
    for (int x = 0; x < count; ++x) {
        const double deviation = std::sqrt(std::abs(p[x] - m[x] * m[x]));
        const double threshold = ((deviation / r - 1) * k + 1) * m[x];
        pixels[x] = threshold > pixels[x] ? 0 : 255;
    }
}

}  // namespace

void SauvolaThreshold(cv::Mat& image, int window, double k, double r) {
    if (image.empty()) return;
    if (window < 1) {
        image.setTo(255);
        return;
    }
    cv::Mat grey, squares, mean, meanOfSquares;
    image.convertTo(grey, CV_64F);
    cv::multiply(grey, grey, squares);
    // A normalised box filter is the correlation with a window of ones divided by its size; a
    // region view stands alone: pixels outside it never take part.
    const cv::Size size(window, window);
    cv::boxFilter(grey, mean, CV_64F, size, cv::Point(-1, -1), true, cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
    cv::boxFilter(squares, meanOfSquares, CV_64F, size, cv::Point(-1, -1), true,
                  cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
    for (int y = 0; y < image.rows; ++y)
        ThresholdRow(image.ptr<uint8_t>(y), mean.ptr<double>(y), meanOfSquares.ptr<double>(y), image.cols, k, r);
}

void MorphClean(cv::Mat& image, int closedGap) {
    if (image.empty()) return;
    const auto apply = [&](bool erode, int rows, int cols) {
        const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(cols, rows));
        if (erode)
            cv::erode(image, image, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED,
                      cv::morphologyDefaultBorderValue());
        else
            cv::dilate(image, image, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED,
                       cv::morphologyDefaultBorderValue());
    };
    apply(true, 1, closedGap);
    apply(true, 1, 2);
    apply(false, 1, closedGap + 1);
    apply(false, 1, 2);
    apply(false, 3, 1);
}

}  // namespace varnek
