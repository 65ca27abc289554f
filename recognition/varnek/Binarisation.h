// Sauvola's local thresholding and the morphological clean-up of binary regions. Both work in
// place on an 8-bit one-channel matrix (a view of a region of a larger image).
#pragma once

#include <opencv2/core/mat.hpp>

namespace varnek {

// Every pixel becomes 0 (ink) where the local threshold M (1 + k (D / R - 1)) over a w x w
// window (mean M, standard deviation D, image borders replicated) is above it, else 255. A
// window below 1 has no pixels: the threshold is 0 and every pixel becomes 255.
void SauvolaThreshold(cv::Mat& image, int window, double k, double r);
// Closes background gaps of up to 3 pixels along the rows, then thins every ink run by one
// column and by a row at its top and bottom.
void MorphClean(cv::Mat& image);

}  // namespace varnek
