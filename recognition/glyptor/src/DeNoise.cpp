// The three smoothing filters of the code-line band.
#include "glyptor/DeNoise.h"

#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "glyptor/GlyptorUtilities.h"

namespace {

// Both images usable and `out` at least as large as `in`.
bool Matching(const Glyptor_SImageData* in, const Glyptor_SImageData* out) {
    return CGlyptorUtilities::HasPixels(in) && CGlyptorUtilities::HasPixels(out) && out->height >= in->height &&
           out->width >= in->width;
}

}  // namespace

Glyptor_Status CDeNoise::RemoveNoise(int type, const Glyptor_SImageData* in, Glyptor_SImageData* out,
                                     CGlyptorLogger& log) {
    switch (type) {
        case 0: return RemoveNoise_Mean(in, out, log);
        case 1: return RemoveNoise_Median(in, out, log);
        case 2: return RemoveNoise_ThresholdedBlur(in, out, log);
        default: return Glyptor_SUCCESS;
    }
}

Glyptor_Status CDeNoise::RemoveNoise_Median(const Glyptor_SImageData* in, Glyptor_SImageData* out, CGlyptorLogger&) {
    if (!CGlyptorUtilities::HasPixels(in) || !out) return Glyptor_FAILURE;
    cv::Mat image(static_cast<int>(in->height), static_cast<int>(in->width), CV_8UC1);
    if (CGlyptorUtilities::CopyIntoIplImage(in, image) != Glyptor_SUCCESS) return Glyptor_FAILURE;
    cv::medianBlur(image, image, 3);
    return CGlyptorUtilities::CopyFromIplImage(image, out);
}

Glyptor_Status CDeNoise::RemoveNoise_Mean(const Glyptor_SImageData* in, Glyptor_SImageData* out, CGlyptorLogger& log) {
    if (!Matching(in, out)) return Glyptor_FAILURE;
    const int rows = static_cast<int>(in->height), cols = static_cast<int>(in->width);
    for (int y = 1; y < rows - 1; ++y)
        for (int x = 1; x < cols - 1; ++x) {
            float sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += in->puchImageData[static_cast<size_t>(y + dy) * in->stride + x + dx];
            out->puchImageData[static_cast<size_t>(y) * out->stride + x] = static_cast<uint8_t>(sum / 9.0f);
        }
    log.Log({1, "Image De-noising completed using Mean Filter"}, "RemoveNoise_Mean");
    return Glyptor_SUCCESS;
}

Glyptor_Status CDeNoise::RemoveNoise_ThresholdedBlur(const Glyptor_SImageData* in, Glyptor_SImageData* out,
                                                     CGlyptorLogger& log) {
    if (!Matching(in, out)) return Glyptor_FAILURE;
    const int rows = static_cast<int>(in->height), cols = static_cast<int>(in->width);
    for (int y = 1; y < rows - 1; ++y)
        for (int x = 1; x < cols - 1; ++x) {
            const int centre = in->puchImageData[static_cast<size_t>(y) * in->stride + x];
            int sum = 0, count = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int value = in->puchImageData[static_cast<size_t>(y + dy) * in->stride + x + dx];
                    if (std::abs(value - centre) < 10) {
                        sum += value;
                        ++count;
                    }
                }
            out->puchImageData[static_cast<size_t>(y) * out->stride + x] = static_cast<uint8_t>(sum / count);
        }
    log.Log({1, "Image De-noising completed by ThresholdedBlur filter"}, "RemoveNoise_ThresholdedBlur");
    return Glyptor_SUCCESS;
}
