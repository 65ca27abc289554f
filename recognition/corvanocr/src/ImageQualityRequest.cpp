// A document's image-quality block turned into the image-quality session's parameters, and its
// results into the result record.
#include "ImageQualityRequest.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "DocumentImages.h"

namespace {

// A word of the block by its field.
#define WORD(field) static_cast<uint32_t>(offsetof(ImageQualityBlock, field) / 4)

// Each test: its enable word and, per parameter number, the word sent.
struct TestWords {
    uint32_t test;
    uint32_t enable;
    // Slots a test does not list are zero-initialised, and number 0 ends the list. That number is
    // free for this because parameter 0 is the enable switch, sent separately. Corners and edges
    // fill all eight slots, so their lists end with the array.
    struct Parameter {
        uint32_t number, word;
    } parameters[8];
};

// Parameter numbers do not follow the order of the block. For undersizeImage, which starts at word
// 3, parameter 1 is the height at word 5 (22 by default) and parameter 2 the width at word 4 (57).
// Piggyback and out-of-focus list no parameters because their float settings need converting,
// which ConfigureImageQuality does after the loop. The two rear compressed-size blocks have no
// row, so their words are not sent.
constexpr TestWords kTests[] = {
    {IQA_UNDERSIZE,
     WORD(undersizeImage.enable),
     {{1, WORD(undersizeImage.minimumImageHeightThreshold)}, {2, WORD(undersizeImage.minimumImageWidthThreshold)}}},
    {IQA_CORNERS,
     WORD(foldedOrTornDocumentCorners.enable),
     {{1, WORD(foldedOrTornDocumentCorners.maximumBottomLeftCornerFoldTearHeightThreshold)},
      {2, WORD(foldedOrTornDocumentCorners.maximumBottomLeftCornerFoldTearWidthThreshold)},
      {3, WORD(foldedOrTornDocumentCorners.maximumBottomRightCornerFoldTearHeightThreshold)},
      {4, WORD(foldedOrTornDocumentCorners.maximumBottomRightCornerFoldTearWidthThreshold)},
      {5, WORD(foldedOrTornDocumentCorners.maximumTopLeftCornerFoldTearHeightThreshold)},
      {6, WORD(foldedOrTornDocumentCorners.maximumTopLeftCornerFoldTearWidthThreshold)},
      {7, WORD(foldedOrTornDocumentCorners.maximumTopRightCornerFoldTearHeightThreshold)},
      {8, WORD(foldedOrTornDocumentCorners.maximumTopRightCornerFoldTearWidthThreshold)}}},
    {IQA_EDGES,
     WORD(foldedOrTornDocumentEdges.enable),
     {{1, WORD(foldedOrTornDocumentEdges.maximumBottomEdgeHeight)},
      {2, WORD(foldedOrTornDocumentEdges.maximumBottomEdgeWidth)},
      {3, WORD(foldedOrTornDocumentEdges.maximumLeftEdgeHeight)},
      {4, WORD(foldedOrTornDocumentEdges.maximumLeftEdgeWidth)},
      {5, WORD(foldedOrTornDocumentEdges.maximumRightEdgeHeight)},
      {6, WORD(foldedOrTornDocumentEdges.maximumRightEdgeWidth)},
      {7, WORD(foldedOrTornDocumentEdges.maximumTopEdgeHeight)},
      {8, WORD(foldedOrTornDocumentEdges.maximumTopEdgeWidth)}}},
    {IQA_FRAMING,
     WORD(documentFramingError.enable),
     {{1, WORD(documentFramingError.maximumAdditionalBottomScanLinesHeight)},
      {2, WORD(documentFramingError.maximumAdditionalLeftScanLinesWidth)},
      {3, WORD(documentFramingError.maximumAdditionalRightScanLinesWidth)},
      {4, WORD(documentFramingError.maximumAdditionalTopScanLinesHeight)}}},
    {IQA_SKEW,
     WORD(documentSkew.enable),
     {{1, WORD(documentSkew.negativeDocumentSkewAngle)}, {2, WORD(documentSkew.positiveDocumentSkewAngle)}}},
    {IQA_OVERSIZE,
     WORD(oversizeImage.enable),
     {{1, WORD(oversizeImage.maximumImageHeightThreshold)}, {2, WORD(oversizeImage.maximumImageWidthThreshold)}}},
    {IQA_PIGGYBACK, WORD(piggybackDocument.enable), {}},
    {IQA_TOO_LIGHT,
     WORD(imageTooLight.enable),
     {{1, WORD(imageTooLight.maximumPercentBrightness)},
      {2, WORD(imageTooLight.minimumPercentBlackPixels)},
      {3, WORD(imageTooLight.minimumPercentContrast)}}},
    {IQA_TOO_DARK,
     WORD(imageTooDark.enable),
     {{1, WORD(imageTooDark.maximumPercentBlackPixels)}, {2, WORD(imageTooDark.minimumPercentBrightness)}}},
    {IQA_STREAKS,
     WORD(horizontalStreaks.enable),
     {{1, WORD(horizontalStreaks.maxGrayLevelStreakCount)},
      {2, WORD(horizontalStreaks.maxGrayLevelStreakMaxHeight)},
      {3, WORD(horizontalStreaks.streakContrastThreshold)},
      {4, WORD(horizontalStreaks.maxBlackStreakCount)},
      {5, WORD(horizontalStreaks.maxBlackStreakMaxHeight)},
      {6, WORD(horizontalStreaks.blackStreakPercentageThreshold)},
      {7, WORD(horizontalStreaks.maximumStreakHeightToBeDetectedThreshold)}}},
    {IQA_BELOW_MIN_SIZE,
     WORD(belowMinimumCompressedFrontImageSize.enable),
     {{1, WORD(belowMinimumCompressedFrontImageSize.minimumBitonalCompressedImageSize)},
      {2, WORD(belowMinimumCompressedFrontImageSize.minimumGrayLevelCompressedImageSize)}}},
    {IQA_ABOVE_MAX_SIZE,
     WORD(aboveMaximumCompressedFrontImageSize.enable),
     {{1, WORD(aboveMaximumCompressedFrontImageSize.maximumBitonalCompressedImageSize)},
      {2, WORD(aboveMaximumCompressedFrontImageSize.maximumGrayLevelCompressedImageSize)}}},
    {IQA_SPOT_NOISE, WORD(spotNoise.enable), {{1, WORD(spotNoise.maximumAverageSpotNoiseGroupingsPerSquareInch)}}},
    {IQA_DIMENSION_MISMATCH,
     WORD(frontRearImageDimensionMismatch.enable),
     {{1, WORD(frontRearImageDimensionMismatch.frontRearWidthDifference)},
      {2, WORD(frontRearImageDimensionMismatch.frontRearHeightDifference)}}},
    {IQA_CARBON_STRIP, WORD(carbonStrip.enable), {{1, WORD(carbonStrip.minimumCarbonStripHeight)}}},
    {IQA_OUT_OF_FOCUS, WORD(outOfFocus.enable), {}},
};

#undef WORD

// Copies the raw bits, whatever type the field has: a skew angle of -30 arrives as 0xFFFFFFE2 and
// is still -30 when read as signed. A float would arrive as its bit pattern and not as its number,
// so float settings go through Whole instead. The index must stay below the block's 74 words.
uint32_t Word(const ImageQualityBlock& block, uint32_t index) {
    uint32_t word;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(&block) + 4 * size_t{index}, sizeof word);
    return word;
}

// A float setting as a whole number: truncated, 0 for what is below 0 or not a number.
uint32_t Whole(float value) {
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // also gives 0.
    if (!(value > 0)) return 0;
    // As a float this constant rounds up to 4294967296, so whatever passes the test fits in 32
    // bits and the cast below is defined. Infinity gives the maximum too.
    if (value >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

}  // namespace

// The front resolution acts as the gate: if the engine refuses it, nothing else is sent. The
// statuses of the later calls are not looked at.
bool ConfigureImageQuality(CIQAMain& iqa, uint32_t session, const RecognitionDocument& document) {
    const uint32_t frontDpi = document.frontImage.resolution;
    if (iqa.SetIQAProcessingParameter(session, IQA_CONFIGURATION, 1, &frontDpi) != IQA_SUCCESS) return false;
    if (const ImageDescriptor* rear = RearImage(document))
        iqa.SetIQAProcessingParameter(session, IQA_CONFIGURATION, 2, &rear->resolution);
    else iqa.SetIQAProcessingParameter(session, IQA_CONFIGURATION, 1, &frontDpi);
    const ImageQualityBlock& block = document.imageQuality;
    for (const TestWords& t : kTests) {
        // The block's 1 for on and 2 for off become a byte of 1 or 0. The parameters below are
        // sent for a switched-off test as well.
        const uint8_t enable = Word(block, t.enable) == kKetraOn ? 1 : 0;
        iqa.SetIQAProcessingParameter(session, t.test, 0, &enable);
        for (const TestWords::Parameter& p : t.parameters) {
            if (p.number == 0) break;
            const uint32_t value = Word(block, p.word);
            iqa.SetIQAProcessingParameter(session, t.test, p.number, &value);
        }
    }
    // The piggyback test looks at the image with its centre masked; an option value, when
    // switched on, is its threshold.
    const uint32_t masked = 100;
    iqa.SetIQAProcessingParameter(session, IQA_PIGGYBACK, 1, &masked);
    const auto& piggyback = block.piggybackDocument;
    // The option switch follows the enable words' convention, so its default of 2 gives 0 and no
    // threshold is sent.
    const uint8_t custom = piggyback.optionSwitch == kKetraOn ? 1 : 0;
    if (custom) {
        // The engine is given a whole number here, so an option value of 12.7 becomes a threshold
        // of 12.
        const uint32_t threshold = Whole(piggyback.optionValue);
        iqa.SetIQAProcessingParameter(session, IQA_PIGGYBACK, 3, &threshold);
    }
    // Sent in both cases, so that the flag does not depend on what an earlier document set in this
    // session.
    iqa.SetIQAProcessingParameter(session, IQA_PIGGYBACK, 2, &custom);
    const uint32_t focus = Whole(block.outOfFocus.minimumImageFocusScore);
    iqa.SetIQAProcessingParameter(session, IQA_OUT_OF_FOCUS, 1, &focus);
    return true;
}

// Both images are checked before the engine sees either. A rear image that is announced but not
// usable fails the whole evaluation; it does not fall back to the front alone.
bool EvaluateImageQuality(CIQAMain& iqa, uint32_t session, const RecognitionDocument& document) {
    // Without a rear image, `rear` keeps its defaults, and the engine is handed a null image with
    // size 0.
    ImageSource front, rear;
    if (!UsableImage(document.frontImage, &front)) return false;
    const ImageDescriptor* rearDescriptor = RearImage(document);
    if (rearDescriptor && !UsableImage(*rearDescriptor, &rear)) return false;
    return iqa.EvaluateIQAMetrics(session, front.image, rear.image, front.kind, rearDescriptor ? rear.kind : 0,
                                  front.size, rear.size) == IQA_SUCCESS;
}

bool CollectImageQuality(CIQAMain& iqa, uint32_t session, RecognitionResult& result) {
    // The first test's result is read into a local to find out whether there are results at all.
    // If that fails, the caller's record is left untouched.
    int32_t first = 0;
    if (iqa.GetIQAResults(session, IQA_UNDERSIZE, &first) != IQA_SUCCESS) return false;
    result.iqaResults[0] = first;
    // Array slots start at the first test they hold: test 2 goes to iqaResults[1] and test 11 to
    // iqaResults[10], while below test 15 goes to iqaResults15[0]. Tests 12 and 14 are not asked
    // for, and their words are zeroed further down.
    for (uint32_t test = 2; test <= 11; ++test) iqa.GetIQAResults(session, test, &result.iqaResults[test - 1]);
    iqa.GetIQAResults(session, IQA_ABOVE_MAX_SIZE, &result.iqaResult13);
    for (uint32_t test = 15; test <= 18; ++test) iqa.GetIQAResults(session, test, &result.iqaResults15[test - 15]);
    // The local starts at 0 on each call, so a value the engine does not write is stored as 0 and
    // not as a leftover from a reused record.
    const auto value = [&](uint32_t index) {
        int32_t v = 0;
        iqa.GetIQAValue(session, index, &v);
        return static_cast<uint32_t>(v);
    };
    for (uint32_t index = 0; index < 30; ++index) result.iqaValues[index] = value(index);
    // The values are split in two runs because two reserved words lie between value 29 and value
    // 30 in the record.
    for (uint32_t index = 30; index < 34; ++index) result.iqaValues30[index - 30] = value(index);
    // The cast back to signed must come before the one to float: a value of -3 would otherwise
    // turn into about 4294967296.
    result.iqaValue34 = static_cast<float>(static_cast<int32_t>(value(34)));
    result.iqaValue35 = value(35);
    result.iqaValue36 = value(36);
    // The caller may reuse the record, so the reserved words are cleared here too.
    result.reserved3276[0] = result.reserved3276[1] = 0;
    result.reserved3360[0] = result.reserved3360[1] = 0;
    return true;
}
