// The tests of a document image's tone: image too light (test 8) and too dark (9) on the
// front, with the measures they share, and the carbon strip (17) across the rear.
#pragma once

#include <cstdint>

#include "ImageRegions.h"
#include "nimbro/IQALogger.h"
#include "nimbro/IQATypes.h"

namespace nimbro {

// The share of pixels equal to 0 inside `rect` (bounds inclusive), tenths of a percent.
uint32_t MeasureBitonalBlack(const SIQA_ImageData& image, const SIQA_Rect& rect);
// Brightness (the mean of the brightest `brightShare` percent of the pixels) and contrast
// (that less the mean of the darkest `darkShare` percent), tenths of a percent of 255.
void MeasureGreyTone(const SIQA_ImageData& image, uint32_t& brightness, uint32_t& contrast, uint32_t brightShare,
                     uint32_t darkShare, const SIQA_Rect& rect);
// The mean of the `count` brightest, or darkest, pixels of a 256-bin histogram, truncated;
// 255 (brightest) or 0 (darkest) for no pixels.
uint32_t MeanOfBrightestPixels(uint64_t count, const uint64_t (&histogram)[256]);
uint32_t MeanOfDarkestPixels(uint64_t count, const uint64_t (&histogram)[256]);

// The verdicts on measures already in the records.
IQA_Status EvaluateImageTooLight(ImageType type, uint32_t minBlack, uint32_t maxBrightness, uint32_t minContrast,
                                 decltype(SIQA_Vals::tooLight)& result, const CIQALogger& logger);
IQA_Status EvaluateImageTooDark(ImageType type, uint32_t maxBlack, uint32_t minBrightness,
                                decltype(SIQA_Vals::tooDark)& result, const CIQALogger& logger);

// A dark band (40 and below) at least 0.3125 inch high in every column of the middle 40 % of
// the rear, between the rows of its document rectangle; binarises those pixels in place.
IQA_Status EvaluateCarbonStrip(SIQA_ImageData& rear, uint32_t minHeight, decltype(SIQA_Vals::carbon)& result,
                               SIQA_Rect& display, const SIQA_Rect& document, const CIQALogger& logger);

}  // namespace nimbro
