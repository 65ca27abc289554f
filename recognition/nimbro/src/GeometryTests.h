// The tests of a document image's geometry: undersize (test 1), oversize (6), framing error
// (4), front/rear dimension mismatch (16) and skew (5).
#pragma once

#include <vector>

#include "nimbro/IQALogger.h"
#include "nimbro/IQATypes.h"

namespace nimbro {

// The whole front image's height and width in tenths of an inch against the minima.
IQA_Status EvaluateUndersize(const SIQA_ImageData& front, uint32_t minHeight, uint32_t minWidth,
                             decltype(SIQA_Vals::undersize)& result, const CIQALogger& logger);
// ... and against the maxima.
IQA_Status EvaluateOverSize(const SIQA_ImageData& front, uint32_t maxHeight, uint32_t maxWidth,
                            decltype(SIQA_Vals::oversize)& result, const CIQALogger& logger);
// The rows and columns outside the document rectangle against the maximum margins; the
// margins in pixels go to the display record.
IQA_Status EvaluateFramingError(const SIQA_ImageData& front, const SIQA_Rect& document, uint32_t maxBottom,
                                uint32_t maxLeft, uint32_t maxTop, uint32_t maxRight,
                                decltype(SIQA_Vals::framing)& result, SIQA_Display& display, const CIQALogger& logger);
// Front and rear sizes, each at its own resolution, against the maximum differences.
IQA_Status EvaluateFrontRearDimMismatch(const SIQA_ImageData& front, const SIQA_ImageData& rear,
                                        uint32_t maxWidthDifference, uint32_t maxHeightDifference,
                                        decltype(SIQA_Vals::mismatch)& result, const CIQALogger& logger);

// True when one side of the image shows the dark background (below 30) along more than 40 %
// of its length in its five outermost lines, looked for at the top, bottom, left and right.
bool HasDarkBorder(const SIQA_ImageData& front);
// The bottom 0.7 inch of the image (at most its height), copied row by row into `roi`, whose
// pixels are `pixels`.
void FindROI(uint32_t dpi, const SIQA_ImageData& front, SIQA_ImageData& roi, std::vector<uint8_t>& pixels,
             const CIQALogger& logger);
// The mean angle in degrees of the strongest (at most six) straight edges of the image found
// by the Hough transform of its Canny edges, less 90; 1 when no line was found.
IQA_Status GetSkew_HoughTransformEdge(const SIQA_ImageData& roi, float& angle, const CIQALogger& logger);
// The angle in tenths of a degree against the magnitudes of both limits.
IQA_Status EvaluateSkew(int32_t positiveLimit, int32_t negativeLimit, float angle, decltype(SIQA_Vals::skew)& result,
                        const CIQALogger& logger);

}  // namespace nimbro
