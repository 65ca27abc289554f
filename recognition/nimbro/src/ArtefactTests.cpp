// Streaks, spots and focus.
#include "ArtefactTests.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ToneTests.h"

namespace nimbro {

namespace {

// Measures scanner artefacts on a front image and judges each measure against a limit. The three
// Evaluate functions are the entry points: they gather raw figures from the pixels, store them in
// the caller's result, turn the comparison into a verdict and log it. Streaks rest on one figure
// per row, spots on connected black components, focus on neighbour differences set against a
// histogram. No state is kept between calls. The rectangles for spots and focus must lie inside
// the image, because those loops do not clip them.
constexpr const char* kTag = "Evaluate";
constexpr int kFlatStep = 30;
constexpr int kMaxSpotSide = 3;
constexpr double kMaxSpotArea = 9;
constexpr uint64_t kFocusPixels = 64;
constexpr uint32_t kMaxFocusScore = 100;

// A run of rows ending: counted when no higher than the highest counted.
void Count(uint32_t run, uint32_t highestCounted, uint32_t& count, uint32_t& height) {
    // A run above the limit is dropped whole and adds to neither figure: with a limit of 5, runs
    // of 3, 5 and 8 rows give count 2 and height 5.
    if (run > highestCounted) return;
    ++count;
    height = std::max(height, run);
}

// Compares neighbours only, so a slow ramp across the row still passes, however far apart its ends
// are. The x + 1 bound keeps the last read inside the row and makes a one-pixel row flat.
bool FlatRow(const SIQA_ImageData& image, uint32_t y) {
    for (uint32_t x = 0; x + 1 < image.width; ++x)
        if (std::abs(int{At(image, x, y)} - int{At(image, x + 1, y)}) > kFlatStep) return false;
    return true;
}

}  // namespace

IQA_Status CountBlackStreaks(const SIQA_ImageData& front, uint32_t blackRowThreshold, uint32_t highestCounted,
                             uint32_t& count, uint32_t& height, const SIQA_Rect& rect) {
    count = height = 0;
    // The threshold is in thousandths of the width: 1700 pixels and a threshold of 500 need 850
    // black pixels. With c at 0 no row falls below it, so no run ever closes and the count stays
    // 0.
    const auto c = static_cast<int64_t>(static_cast<float>(front.width * blackRowThreshold) / 1000.0f);
    std::vector<int64_t> black;
    try {
        black.assign(front.height, 0);
    } catch (...) {
        return IQA_FAILURE;
    }
    for (uint32_t y = 0; y < front.height; ++y)
        for (uint32_t x = 0; x < front.width; ++x) black[y] += At(front, x, y) == 0;
    uint32_t run = 0;
    // The bottom row is included, and the row after it is still read to see whether a run ends
    // there. A run that goes on below the rectangle therefore stays open and is not counted.
    for (int64_t a = rect.top; a <= rect.bottom && a < int64_t{front.height}; ++a) {
        if (a < 0 || black[static_cast<size_t>(a)] < c) continue;
        ++run;
        // A run still open at the image's last row is not counted.
        if (a + 1 < int64_t{front.height} && black[static_cast<size_t>(a + 1)] < c) {
            Count(run, highestCounted, count, height);
            run = 0;
        }
    }
    return IQA_SUCCESS;
}

IQA_Status CountGreyStreaks(const SIQA_ImageData& front, uint32_t contrastThreshold, uint32_t highestCounted,
                            uint32_t& count, uint32_t& height, const SIQA_Rect& rect) {
    count = height = 0;
    std::vector<uint32_t> means;
    try {
        means.assign(front.height, 0);
    } catch (...) {
        return IQA_FAILURE;
    }
    for (uint32_t y = 0; y < front.height; ++y) {
        uint64_t sum = 0;
        for (uint32_t x = 0; x < front.width; ++x) sum += At(front, x, y);
        means[y] = static_cast<uint32_t>(sum / front.width);
    }
    // The loop below reads rows a and a + 1, so it stops one short of the last row of the
    // rectangle or of the image, whichever comes first.
    const int64_t last = std::min<int64_t>(rect.bottom, int64_t{front.height} - 1);
    uint32_t run = 0;
    int64_t start = std::max(rect.top, 0);
    // Cuts the rows into stretches at each step of the mean, up or down. The first stretch starts
    // at the rectangle's top without a step before it; the one after the last step is never closed
    // and so not counted.
    for (int64_t a = start; a < last; ++a) {
        ++run;
        const uint32_t step = static_cast<uint32_t>(
            std::abs(int64_t{means[static_cast<size_t>(a)]} - int64_t{means[static_cast<size_t>(a + 1)]}));
        // Integer division makes this a multiple of ten: a step of 25 gives 9 and then 90, a step
        // of 26 gives 10 and then 100. A threshold of 95 thus acts like 100.
        if ((step * 100 / 255) * 10 < contrastThreshold) continue;
        // Only the first row of the stretch is tested for flatness, which keeps out stretches that
        // begin in a row with strong detail such as print.
        if (FlatRow(front, static_cast<uint32_t>(start))) Count(run, highestCounted, count, height);
        run = 0;
        start = a + 1;
    }
    return IQA_SUCCESS;
}

IQA_Status EvaluateHorizontalStreaks(const SIQA_ImageData& front, ImageType type,
                                     const decltype(SIQA_Params::streaks)& limits, decltype(SIQA_Vals::streaks)& result,
                                     const SIQA_Rect& inner, const CIQALogger& logger) {
    const bool bitonal = type == ImageType::Bitonal;
    uint32_t count = 0, height = 0;
    const IQA_Status status =
        bitonal ? CountBlackStreaks(front, limits.blackRowThreshold, limits.highestCounted, count, height, inner)
                : CountGreyStreaks(front, limits.contrastThreshold, limits.highestCounted, count, height, inner);
    if (status != IQA_SUCCESS) {
        logger.Write(kTag, IQA_LOG_ERROR, "Memory allocation failure (Horizontal Streaks Evaluation)");
        return IQA_FAILURE;
    }
    // Reached only after a successful count, so a failed allocation leaves the caller's result as
    // it was.
    result.count = count;
    result.height = height;
    const bool present = bitonal ? count > limits.maxBlackCount || height > limits.maxBlackHeight
                                 : count > limits.maxGreyCount || height > limits.maxGreyHeight;
    result.result = Verdict(present);
    if (present) logger.Write(kTag, IQA_LOG_INFO, "Horizontal Streaks defect Present");
    else
        logger.Write(kTag, IQA_LOG_INFO,
                     bitonal ? "Horizontal Streaks  defect not Present" : "Horizontal Streaks defect not Present");
    logger.Write(kTag, IQA_LOG_DEBUG, "Horizontal straks defect evaluated");
    return IQA_SUCCESS;
}

uint64_t CountSpots(const cv::Mat& image, const SIQA_Rect& rect) {
    // The 8-connected black components, each with its box and area over the whole image; one
    // is reached when a pixel of it lies in [left, right) x [top, bottom) of the rectangle.
    cv::Mat black, labels, stats, centres;
    // The comparison turns black into 255, because the component search takes non-zero pixels as
    // foreground.
    cv::compare(image, 0, black, cv::CMP_EQ);
    const int count = cv::connectedComponentsWithStats(black, labels, stats, centres, 8, CV_32S);
    // One flag per label, so a component that covers several pixels of the rectangle is still
    // counted once.
    std::vector<uint8_t> reached(static_cast<size_t>(count), 0);
    for (int y = rect.top; y < rect.bottom; ++y) {
        const int32_t* row = labels.ptr<int32_t>(y);
        for (int x = rect.left; x < rect.right; ++x) reached[static_cast<size_t>(row[x])] = 1;
    }
    uint64_t spots = 0;
    // Label 0 is the background, so the components start at 1.
    for (int label = 1; label < count; ++label) {
        if (!reached[static_cast<size_t>(label)]) continue;
        const int* s = stats.ptr<int>(label);
        // The comparison adds 0 or 1. A solid 3 x 3 block has area 9 and is refused, while the
        // same block with one pixel missing counts.
        spots += s[cv::CC_STAT_WIDTH] <= kMaxSpotSide && s[cv::CC_STAT_HEIGHT] <= kMaxSpotSide &&
                 s[cv::CC_STAT_AREA] < kMaxSpotArea;
    }
    return spots;
}

IQA_Status EvaluateSpotNoise(const SIQA_ImageData& front, uint32_t maxSpots, decltype(SIQA_Vals::spotNoise)& result,
                             const SIQA_Rect& border, const CIQALogger& logger) {
    // Equal sides pass this check and give an empty rectangle, hence no spots.
    if (border.right < border.left || border.bottom < border.top) return IQA_FAILURE;
    cv::Mat image;
    try {
        image = CopyToOpenCvImage(front);
    } catch (...) {
        logger.Write(kTag, IQA_LOG_ERROR, "Memory allocation failure(SpotNoise)");
        return IQA_FAILURE;
    }
    const uint64_t spots = CountSpots(image, border);
    // Spots per square inch of the whole image, without the 32-bit overflow of many spots.
    const uint64_t pixels = uint64_t{front.width} * front.height;
    // Rounds down. At 200 dpi, 68 spots on 1700 x 800 pixels give 40000 * 68 / 1360000 = 2. The
    // lower bound of 1 avoids dividing by zero on an empty image.
    result.spots = static_cast<uint32_t>(uint64_t{front.dpi} * front.dpi * spots / std::max<uint64_t>(pixels, 1));
    const bool present = result.spots > maxSpots;
    result.result = Verdict(present);
    if (present) logger.Write(kTag, IQA_LOG_ERROR, "Spot Noise defect Present");
    logger.Write(kTag, IQA_LOG_DEBUG, "Spot noise defect evaluated");
    return IQA_SUCCESS;
}

// The rectangle's right and bottom are not visited as p but are read as neighbours, so both must
// be valid pixel positions.
uint32_t MaxNeighbourDifference(const SIQA_ImageData& front, const SIQA_Rect& rect) {
    uint32_t steepest = 0;
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x) {
            const int p = At(front, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            const int right = At(front, static_cast<uint32_t>(x + 1), static_cast<uint32_t>(y));
            const int below = At(front, static_cast<uint32_t>(x), static_cast<uint32_t>(y + 1));
            steepest = std::max(
                {steepest, static_cast<uint32_t>(std::abs(p - right)), static_cast<uint32_t>(std::abs(p - below))});
            // No 8-bit difference can exceed 255, so the search can end here.
            if (steepest >= 255) return steepest;
        }
    return steepest;
}

IQA_Status EvaluateImageOutOfFocus(const SIQA_ImageData& front, uint32_t minScore, decltype(SIQA_Vals::focus)& result,
                                   const SIQA_Rect& border, const CIQALogger& logger) {
    uint64_t histogram[256] = {};
    // Both ends are included here, matching the pixels that MaxNeighbourDifference reads.
    for (int32_t y = border.top; y <= border.bottom; ++y)
        for (int32_t x = border.left; x <= border.right; ++x)
            ++histogram[At(front, static_cast<uint32_t>(x), static_cast<uint32_t>(y))];
    const uint32_t steepest = MaxNeighbourDifference(front, border);
    const uint32_t bright = MeanOfBrightestPixels(kFocusPixels, histogram);
    const uint32_t dark = MeanOfDarkestPixels(kFocusPixels, histogram);
    uint32_t score = 0;
    // Guards the unsigned subtraction and both divisions. An image without tonal range keeps score
    // 0 and is out of focus for any minimum above 0.
    if (bright > dark && front.dpi > 0) {
        const float perPixel = static_cast<float>(bright - dark) * (1.0f / static_cast<float>(front.dpi));
        // Equals steepest * dpi / (bright - dark): at 200 dpi with tones 220 and 20, a steepest
        // step of 60 scores 60, and one of 150 is capped at 100.
        score = std::min(kMaxFocusScore, static_cast<uint32_t>(static_cast<float>(steepest) / perPixel));
    }
    result.score = score;
    const bool present = score < minScore;
    result.result = Verdict(present);
    logger.Write(kTag, IQA_LOG_DEBUG,
                 present ? "Image Out of focus defect present" : "Image Out of focus defect not present");
    logger.Write(kTag, IQA_LOG_DEBUG, "Image Out of focus defect evaluated");
    return IQA_SUCCESS;
}

}  // namespace nimbro
