// The piggyback test (test 7): straight edges of the front that suggest a second document
// riding on the first (a long vertical edge inside the image, edges out of parallel or out of
// square) and a document rectangle of unusual proportions, scored 0 to 1000.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "nimbro/IQALogger.h"
#include "nimbro/IQATypes.h"

namespace nimbro {

// The five sub-scores, in the order of the result record.
struct PiggyBackScores {
    uint32_t longLine = 0, total = 0, aspect = 0, verticalAngle = 0, horizontalAngle = 0;
};

// Modes: 100 (and any other value) the whole image with all but its outer half inch
// cleared, 101 the image at half size, 102 the whole image.
inline constexpr uint32_t kPiggyBackMasked = 100;
inline constexpr uint32_t kPiggyBackHalf = 101;
inline constexpr uint32_t kPiggyBackWhole = 102;

// The long-line score, the angle scores and a first aspect score from the segments the
// probabilistic Hough transform finds among the image's strong edges; 1 when the working
// image cannot be made, or in the masked mode for an image less than an inch high or wide.
IQA_Status MeasurePiggyBackLines(const cv::Mat& front, bool& angleDefect, uint32_t mode, uint32_t dpi,
                                 PiggyBackScores& scores);
// The angle-defect flag, the vertical- and horizontal-angle scores and the first aspect score
// (9999 when both angle spreads are small but present) from the angles of the horizontal and
// vertical lines, in degrees (0 and 90 when there were none).
void PiggyBackAngleScores(float hmin, float hmax, float vmin, float vmax, bool& angleDefect, PiggyBackScores& scores);
// Finishes the aspect score from the document rectangle's width to height.
void PiggyBackAspectScore(PiggyBackScores& scores, const SIQA_Rect& document);

IQA_Status EvaluatePiggyBack(const SIQA_ImageData& front, const decltype(SIQA_Params::piggyback)& params,
                             decltype(SIQA_Vals::piggyback)& result, SIQA_Display& display, const SIQA_Rect& document,
                             const CIQALogger& logger);

}  // namespace nimbro
