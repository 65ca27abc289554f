// Black share, brightness and contrast; too light, too dark; the carbon strip.
#include "ToneTests.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace nimbro {

namespace {

// Measures how dark, bright and contrasted an image is, judges those measures against limits, and
// looks for a black strip across the middle of the rear. Bitonal images are judged by their share
// of black, others by means taken from the two ends of a grey histogram. The too-light and
// too-dark evaluations do no measuring: the caller must have put the measured values into the
// result record first. The carbon test stands alone, and rewrites part of the rear image while it
// works.
constexpr const char* kTag = "Evaluate";
constexpr uint8_t kCarbonLevel = 40;
constexpr float kCarbonRunInches = 0.3125f;
constexpr float kCarbonCapInches = 0.4f;
// Rows above the strip's bottom at which the neighbouring columns must be black too.
constexpr uint32_t kCarbonCheckRows = 5;

// Both bounds are included, and the rectangle must lie inside the image because the sample access
// does no range check.
void Histogram(const SIQA_ImageData& image, const SIQA_Rect& rect, uint64_t (&histogram)[256]) {
    std::fill(std::begin(histogram), std::end(histogram), 0);
    for (int32_t y = rect.top; y <= rect.bottom; ++y)
        for (int32_t x = rect.left; x <= rect.right; ++x)
            ++histogram[At(image, static_cast<uint32_t>(x), static_cast<uint32_t>(y))];
}

}  // namespace

uint32_t MeasureBitonalBlack(const SIQA_ImageData& image, const SIQA_Rect& rect) {
    uint64_t black = 0, pixels = 0;
    for (int32_t y = rect.top; y <= rect.bottom; ++y)
        for (int32_t x = rect.left; x <= rect.right; ++x) {
            black += At(image, static_cast<uint32_t>(x), static_cast<uint32_t>(y)) == 0;
            ++pixels;
        }
    if (pixels == 0) return 0;
    // The unit is tenths of a percent: 50 black pixels out of 1000 give 50, meaning 5.0 %.
    return static_cast<uint32_t>(RoundHalfUp(static_cast<float>(black) * 100 * 10 / static_cast<float>(pixels)));
}

uint32_t MeanOfBrightestPixels(uint64_t count, const uint64_t (&histogram)[256]) {
    // A share too small to cover one pixel counts as full white here and as full black in
    // MeanOfDarkestPixels, which also avoids dividing by 0.
    if (count == 0) return 255;
    uint64_t taken = 0;
    double sum = 0;
    // Value 0 can be left out because it adds nothing to the sum, and the division is by count,
    // not by the pixels taken. With count 10, four pixels of 200 and the rest 0, the mean is 80.
    for (int value = 255; value >= 1 && taken < count; --value) {
        const uint64_t used = std::min(histogram[value], count - taken);
        sum += static_cast<double>(value) * static_cast<double>(used);
        taken += used;
    }
    return static_cast<uint32_t>(static_cast<float>(sum) / static_cast<float>(count));
}

uint32_t MeanOfDarkestPixels(uint64_t count, const uint64_t (&histogram)[256]) {
    if (count == 0) return 0;
    uint64_t taken = 0, sum = 0;
    // Here the loop has to start at 0: black pixels add nothing to the sum but use up the count,
    // and skipping them would let brighter pixels in.
    for (int value = 0; value <= 255 && taken < count; ++value) {
        const uint64_t used = std::min(histogram[value], count - taken);
        sum += static_cast<uint64_t>(value) * used;
        taken += used;
    }
    return static_cast<uint32_t>(static_cast<float>(sum) / static_cast<float>(count));
}

void MeasureGreyTone(const SIQA_ImageData& image, uint32_t& brightness, uint32_t& contrast, uint32_t brightShare,
                     uint32_t darkShare, const SIQA_Rect& rect) {
    uint64_t histogram[256];
    Histogram(image, rect, histogram);
    const uint64_t pixels =
        static_cast<uint64_t>(rect.right - rect.left + 1) * static_cast<uint64_t>(rect.bottom - rect.top + 1);
    // The share is a percentage and the pixel count is rounded down: 20 % of 1004 pixels takes
    // 200.
    const uint32_t bright = MeanOfBrightestPixels(pixels * brightShare / 100, histogram);
    const uint32_t dark = MeanOfDarkestPixels(pixels * darkShare / 100, histogram);
    brightness = bright * 1000 / 255;
    // Both measures run from 0 to 1000: bright 204 and dark 51 give brightness 800 and contrast
    // 600. The guard stops the unsigned difference from wrapping when large shares overlap and the
    // dark mean reaches the bright one.
    contrast = bright > dark ? (bright - dark) * 1000 / 255 : 0;
}

IQA_Status EvaluateImageTooLight(ImageType type, uint32_t minBlack, uint32_t maxBrightness, uint32_t minContrast,
                                 decltype(SIQA_Vals::tooLight)& result, const CIQALogger& logger) {
    // A grey image must be both too bright and too flat, so a bright page with strong print
    // passes. Values equal to a limit are not defects.
    const bool present = type == ImageType::Bitonal
                             ? result.black < minBlack
                             : result.brightness > maxBrightness && result.contrast < minContrast;
    result.result = Verdict(present);
    logger.Write(kTag, IQA_LOG_INFO, present ? "Image Too light defect Present" : "Image Too light defect not Present");
    logger.Write(kTag, IQA_LOG_DEBUG, "Image Too light defect evaluated");
    return IQA_SUCCESS;
}

IQA_Status EvaluateImageTooDark(ImageType type, uint32_t maxBlack, uint32_t minBrightness,
                                decltype(SIQA_Vals::tooDark)& result, const CIQALogger& logger) {
    // Contrast plays no part here; for grey images low brightness alone decides.
    const bool present = type == ImageType::Bitonal ? result.black > maxBlack : result.brightness < minBrightness;
    result.result = Verdict(present);
    logger.Write(kTag, IQA_LOG_INFO, present ? "Image Too Dark defect Present" : "Image Too Dark defect not Present");
    logger.Write(kTag, IQA_LOG_DEBUG, "Image too dark defect evaluated");
    return IQA_SUCCESS;
}

IQA_Status EvaluateCarbonStrip(SIQA_ImageData& rear, uint32_t minHeight, decltype(SIQA_Vals::carbon)& result,
                               SIQA_Rect& display, const SIQA_Rect& document, const CIQALogger& logger) {
    const uint32_t width = rear.width;
    // Only the middle 40 % of the columns is searched; a width of 1000 gives columns 300 to 699.
    const auto xs = static_cast<uint32_t>(static_cast<float>(width) * 0.3f);
    const auto xe = static_cast<uint32_t>(static_cast<float>(width) * 0.7f);
    // At 200 dpi a run needs 62 rows (62.5 cut down), and the cap below is 80 rows.
    const auto minRun = static_cast<uint32_t>(static_cast<float>(rear.dpi) * kCarbonRunInches);
    const auto cap = static_cast<uint32_t>(static_cast<float>(rear.dpi) * kCarbonCapInches);
    const auto y0 = static_cast<uint32_t>(std::max(document.top, 0));
    // Stopping at the last row at the latest keeps the y + 1 read in the run search inside the
    // image.
    const auto y1 = std::min(static_cast<uint32_t>(std::max(document.bottom, 0)), rear.height - 1);
    std::vector<uint32_t> runs;
    try {
        runs.assign(xe > xs ? xe - xs : 0, 0);
    } catch (...) {
        logger.Write(kTag, IQA_LOG_ERROR, "Memory allocation failure(carbon strip)");
        return IQA_FAILURE;
    }
    const auto pixel = [&](uint32_t x, uint32_t y) -> uint8_t& {
        return rear.data[static_cast<size_t>(y) * rear.stride + x];
    };
    // The thresholding happens in the caller's pixels, so whatever reads the rear image afterwards
    // sees 0 or 255 in this area. A sample of exactly 40 becomes black.
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = xs; x < xe; ++x) pixel(x, y) = pixel(x, y) > kCarbonLevel ? 255 : 0;

    // Per column, the first run of rows whose pixel and the one below are black; a run too
    // short starts again, a long enough one ends the column. The strip's bottom is the row
    // that ends the first long enough run, when the two columns on either side are black
    // five rows above it (rows and columns outside the image are never read).
    bool haveBottom = false;
    uint32_t bottom = 0;
    bool everyColumn = true;
    for (uint32_t x = xs; x < xe; ++x) {
        uint32_t run = 0;
        for (uint32_t y = y0; y < y1; ++y) {
            // The run counts pairs of black rows, one fewer than the rows themselves. For black
            // rows 100 to 170 it reaches 70 and stops at y = 170, the last black row, which is why
            // y can serve as the strip's bottom.
            if (pixel(x, y) == 0 && pixel(x, y + 1) == 0) {
                ++run;
                continue;
            }
            if (run < minRun) {
                run = 0;
                continue;
            }
            // These conditions keep the unsigned row and column subtractions from wrapping. If the
            // check fails, the column's run still counts and a later column may supply the bottom.
            if (!haveBottom && y >= kCarbonCheckRows && x >= 2 && x + 2 < width) {
                const uint32_t above = y - kCarbonCheckRows;
                if (pixel(x - 2, above) == 0 && pixel(x - 1, above) == 0 && pixel(x + 1, above) == 0 &&
                    pixel(x + 2, above) == 0) {
                    haveBottom = true;
                    bottom = y;
                }
            }
            break;
        }
        runs[x - xs] = run;
        // One column without a long enough run rules out the strip, so the remaining columns need
        // not be searched. This also catches a short run that reaches the end of the rows.
        if (run < minRun) {
            everyColumn = false;
            break;
        }
    }
    // An image too narrow to have middle columns also ends here, before the average would divide
    // by 0. The display rectangle is left as it was.
    if (!everyColumn || runs.empty()) {
        result.height = 0;
        result.result = IQA_NOT_PRESENT;
        logger.Write(kTag, IQA_LOG_DEBUG, "Carbon strip defect not Present");
        logger.Write(kTag, IQA_LOG_DEBUG, "Carbon Strip defect evaluated");
        return IQA_SUCCESS;
    }
    uint64_t sum = 0;
    // Capping each run keeps a few columns with tall black areas from inflating the average.
    for (const uint32_t run : runs) sum += std::min(run, cap);
    const auto height = static_cast<uint32_t>(static_cast<float>(sum) / static_cast<float>(runs.size()));
    // The strip is shown across the full image width although only the middle was examined. With
    // bottom 170 and height 70 the top is 101, both rows included.
    display = {0, static_cast<int32_t>(bottom) - static_cast<int32_t>(height) + 1, static_cast<int32_t>(width) - 1,
               static_cast<int32_t>(bottom)};
    // An average of 70 rows at 200 dpi is 3.5 tenths of an inch and rounds to 4. The cap of 0.4
    // inch keeps this value at 4 or below, which bounds the useful range of minHeight.
    result.height = static_cast<uint32_t>(RoundHalfUp(static_cast<float>(height) * 10 / static_cast<float>(rear.dpi)));
    const bool present = result.height >= minHeight;
    result.result = Verdict(present);
    logger.Write(kTag, IQA_LOG_DEBUG, present ? "Carbon strip defect Present" : "Carbon strip defect not Present");
    logger.Write(kTag, IQA_LOG_DEBUG, "Carbon Strip defect evaluated");
    return IQA_SUCCESS;
}

}  // namespace nimbro
