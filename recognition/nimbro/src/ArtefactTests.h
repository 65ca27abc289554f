// The tests of scanner artefacts on the front: horizontal streaks (test 10), spot noise (15,
// bitonal images) and out of focus (18, grey and colour images).
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "ImageRegions.h"
#include "nimbro/IQALogger.h"
#include "nimbro/IQATypes.h"

namespace nimbro {

// Rows that are black (bitonal) or that differ in mean from the rows around them (grey),
// counted as streaks when no higher than the highest counted; inside the inner rectangle.
IQA_Status EvaluateHorizontalStreaks(const SIQA_ImageData& front, ImageType type,
                                     const decltype(SIQA_Params::streaks)& limits, decltype(SIQA_Vals::streaks)& result,
                                     const SIQA_Rect& inner, const CIQALogger& logger);
// Runs of rows holding at least the black row threshold of black pixels; 1 without memory.
IQA_Status CountBlackStreaks(const SIQA_ImageData& front, uint32_t blackRowThreshold, uint32_t highestCounted,
                             uint32_t& count, uint32_t& height, const SIQA_Rect& rect);
// Runs of rows between steps of the row mean of at least the contrast threshold, whose first
// row is flat; 1 without memory.
IQA_Status CountGreyStreaks(const SIQA_ImageData& front, uint32_t contrastThreshold, uint32_t highestCounted,
                            uint32_t& count, uint32_t& height, const SIQA_Rect& rect);

// Black components no larger than 3 x 3 pixels and of fewer than 9, per square inch of the
// whole image, counted inside the border rectangle.
// The spots among the black components reached from the rectangle: no larger than 3 x 3 and
// of fewer than 9 pixels.
uint64_t CountSpots(const cv::Mat& image, const SIQA_Rect& rect);
IQA_Status EvaluateSpotNoise(const SIQA_ImageData& front, uint32_t maxSpots, decltype(SIQA_Vals::spotNoise)& result,
                             const SIQA_Rect& border, const CIQALogger& logger);

// The steepest step between neighbouring pixels, relative to the tonal range, per inch, at
// most 100, inside the border rectangle.
IQA_Status EvaluateImageOutOfFocus(const SIQA_ImageData& front, uint32_t minScore, decltype(SIQA_Vals::focus)& result,
                                   const SIQA_Rect& border, const CIQALogger& logger);
// The largest difference between a pixel and its right or lower neighbour in the rectangle.
uint32_t MaxNeighbourDifference(const SIQA_ImageData& front, const SIQA_Rect& rect);

}  // namespace nimbro
