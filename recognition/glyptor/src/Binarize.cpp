// Otsu and local adaptive binarisation of the code-line band.
#include "glyptor/Binarize.h"

#include <opencv2/imgproc.hpp>

#include "glyptor/GlyptorUtilities.h"

namespace {

// Gives the caller a private 8-bit copy to threshold, so the input's pixels are not written here.
// A null or empty input is refused before any allocation.
bool LoadInto(const Glyptor_SImageData* in, cv::Mat& image) {
    if (!in || !in->puchImageData || in->height == 0 || in->width == 0) return false;
    image.create(static_cast<int>(in->height), static_cast<int>(in->width), CV_8UC1);
    return CGlyptorUtilities::CopyIntoIplImage(in, image) == Glyptor_SUCCESS;
}

}  // namespace

// Any method other than 0 selects Otsu, which ignores factor; only the local adaptive path uses
// it.
Glyptor_Status CBinarize::Binarize(int method, const Glyptor_SImageData* in, SGlyptorRect region, float factor,
                                   Glyptor_SImageData* out, CGlyptorLogger& log) {
    return method != 0 ? Binarize_Otsu(in, region, out, log) : Binarize_LocalAdaptive(in, region, factor, out, log);
}

Glyptor_Status CBinarize::Binarize_Otsu(const Glyptor_SImageData* in, SGlyptorRect region, Glyptor_SImageData* out,
                                        CGlyptorLogger& log) {
    cv::Mat image;
    if (!out || !LoadInto(in, image)) return Glyptor_FAILURE;
    // A region that lies within the image restricts the threshold to it; any other means all.
    cv::Mat work = image;
    const bool valid = region.nXpos >= 0 && region.nYpos >= 0 && region.nXpos <= image.cols - 1 &&
                       region.nYpos <= image.rows - 1 && image.cols >= region.nWidth && image.rows >= region.nHeight;
    if (valid && CGlyptorUtilities::SetROI(image, {region.nXpos, region.nYpos, region.nWidth, region.nHeight}, work) !=
                     Glyptor_SUCCESS)
        work = image;
    // Otsu's method derives the threshold from the histogram of work, so the 0 passed here has no
    // effect. When work is the whole image it shares image's pixels, and the in-place result is
    // what gets copied out below.
    cv::threshold(work, work, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    if (CGlyptorUtilities::CopyFromIplImage(image, out) != Glyptor_SUCCESS) return Glyptor_FAILURE;
    log.Log({1, "Image Binarization completed"}, "Binarize_Otsu");
    return Glyptor_SUCCESS;
}

Glyptor_Status CBinarize::Binarize_LocalAdaptive(const Glyptor_SImageData* in, SGlyptorRect region, float factor,
                                                 Glyptor_SImageData* out, CGlyptorLogger& log) {
    cv::Mat image;
    if (!out || !LoadInto(in, image)) return Glyptor_FAILURE;
    // The region's height sets the tile size and its top the row of tiles; its x position and
    // width are not read, so the full image width is processed and rows outside the band keep
    // their grey values.
    const int side = region.nHeight;
    if (side <= 0 || region.nYpos < 0 || region.nYpos + side > image.rows) return Glyptor_FAILURE;
    // The image is padded on the right with black to whole tiles.
    cv::Mat padded;
    if (CGlyptorUtilities::PerformPadding(image, {side, side}, padded, true, false) != Glyptor_SUCCESS)
        return Glyptor_FAILURE;
    // With 100 columns and side 30, padding gives 120 columns and four tiles; the last holds 10
    // image columns and 20 black ones, which count in its mean and deviation.
    for (int x = 0; x < padded.cols; x += side) {
        cv::Mat tile = padded(cv::Rect(x, region.nYpos, side, side));
        double lowest = 0, highest = 0;
        cv::minMaxLoc(tile, &lowest, &highest);
        // A tile of one single value is left as it is, so a uniform 200 stays 200.
        if (lowest == highest) continue;
        cv::Scalar mean, deviation;
        cv::meanStdDev(tile, mean, deviation);
        // Sauvola's formula: low contrast pulls the threshold below the mean for a positive
        // factor. Mean 200, deviation 64 and factor 0.5 give 200 x (1 - 0.25) = 150.
        const double threshold = mean[0] * (1 + factor * (deviation[0] / 128 - 1));
        for (int y = 0; y < tile.rows; ++y) {
            uint8_t* row = tile.ptr(y);
            for (int i = 0; i < tile.cols; ++i) row[i] = row[i] > threshold ? 255 : 0;
        }
    }
    // Cuts the padding off again, so the output has the input's size.
    if (CGlyptorUtilities::CopyFromIplImage(padded(cv::Rect(0, 0, image.cols, image.rows)).clone(), out) !=
        Glyptor_SUCCESS)
        return Glyptor_FAILURE;
    log.Log({1, "Image Binarization completed"}, "Binarize_LocalAdaptive");
    return Glyptor_SUCCESS;
}
