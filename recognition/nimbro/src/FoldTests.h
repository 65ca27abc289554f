// The folded or torn corners test (test 2) and edges test (test 3): dark background showing
// through near the corners and along the edges of the document rectangle, measured as the
// bounding boxes of the dark areas found there.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "ImageRegions.h"
#include "nimbro/IQALogger.h"
#include "nimbro/IQATypes.h"

namespace nimbro {

// A window of the image: [x start, x end) x [y start, y end).
struct Window {
    int32_t x0, y0, x1, y1;
};

// One filled component: its top-left pixel, its extents (the span plus one, at least 2) and
// its pixel count.
struct FillResult {
    int32_t left = 0, top = 0, heightExtent = 0, widthExtent = 0;
    uint32_t count = 0;
};

// Sets to 255 in `marker` every tile of a twentieth of an inch laid from the window's
// top-left corner whose mean grey value is below 30; `found` tells whether one was.
void MarkDarkTiles(const cv::Mat& grey, cv::Mat& marker, const Window& window, bool& found, uint32_t dpi);
// The mask: 0 where the image is dark (background, folds, tears), 255 elsewhere; the dark
// areas are closed over by one dilation and two erosions of a 5 x 5 square.
IQA_Status PrepareFoldMask(const cv::Mat& grey, cv::Mat& mask, ImageType type, const CIQALogger& logger);
// Fills with `value` the 4-connected 0-pixels reached from `seed` inside `region`.
void ScanLineFill(cv::Mat& image, uint8_t value, FillResult& result, const Window& region, cv::Point seed);
// The last dark component seeded by a marked pixel of the window, filled over the whole image.
void MeasureCornerFold(cv::Mat& mask, const cv::Mat& marker, const Window& window, FillResult& result);
// The largest dark component seeded in the window that touches the image border of its side
// (0 top, 1 right, 2 bottom, 3 left) and neither neighbouring border.
void MeasureEdgeFold(cv::Mat& mask, const cv::Mat& marker, const Window& window, FillResult& result, int side);

IQA_Status EvaluateFoldOrTornCorners(const SIQA_ImageData& front, const SIQA_Rect& document,
                                     const decltype(SIQA_Params::corners)& maxima, decltype(SIQA_Vals::corners)& result,
                                     SIQA_Rect (&display)[4], const CIQALogger& logger);
IQA_Status EvaluateFoldOrTornEdges(const SIQA_ImageData& front, const SIQA_Rect& document,
                                   const decltype(SIQA_Params::edges)& maxima, decltype(SIQA_Vals::edges)& result,
                                   SIQA_Rect (&display)[4], const CIQALogger& logger);

}  // namespace nimbro
