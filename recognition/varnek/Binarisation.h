// Sauvola's local thresholding and the morphological clean-up of binary regions. Both work in
// place on an 8-bit one-channel matrix (a view of a region of a larger image).
#pragma once

#include <opencv2/core/mat.hpp>

namespace varnek {

// The readers' thresholding of a region: window 40, R 128, k 0.7 for E-13B and OCR-B; for
// CMC-7 k follows the region's mean grey level.
inline constexpr int kReadWindow = 40;
inline constexpr double kReadR = 128;
inline constexpr double kReadK = 0.7;
// 0.1 below a mean of 100, 0.2 below 120, 0.25 below 140, else 0.3.
double AdaptiveK(double meanGrey);

// Every pixel becomes 0 (ink) where the local threshold M (1 + k (D / R - 1)) over a w x w
// window (mean M, standard deviation D, image borders replicated) is above it, else 255. A
// window below 1 has no pixels: the threshold is 0 and every pixel becomes 255.
void SauvolaThreshold(cv::Mat& image, int window, double k, double r);
// Closes background gaps of up to `closedGap` pixels along the rows (3 at 200 dpi: the bars of
// a CMC-7 character; 5 at 300 dpi), then thins every ink run by one column and by a row at its
// top and bottom.
inline constexpr int kCleanGap200 = 3;
inline constexpr int kCleanGap300 = 5;
void MorphClean(cv::Mat& image, int closedGap = kCleanGap200);

}  // namespace varnek
