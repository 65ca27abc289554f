// Edges, their angles and the document's proportions, scored.
#include "PiggyBackTest.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ImageRegions.h"

namespace nimbro {

namespace {

// Scores how far the front's straight edges and the document's proportions depart from those of a
// single document, and compares the total with a threshold. The line measurement finds segments,
// derives the long-line score and passes the angle ranges on to the angle scoring, which also
// leaves a provisional aspect value. The aspect scoring must run after that, since it reads the
// provisional value before replacing it. Only then are the sub-scores combined, and copied to both
// the result and the display record.
constexpr const char* kTag = "Evaluate";
// A marker outside the 0 to 100 range of real aspect scores. It has to be resolved by
// PiggyBackAspectScore before the total is formed, or it would swamp the sum.
constexpr uint32_t kAspectPending = 9999;
constexpr uint32_t kFixedThreshold = 200;
constexpr uint32_t kMaxTotal = 1000;
constexpr uint32_t kMaxScore = 100;

// Negative scores are raised to 0 before the cast, because converting a negative double to an
// unsigned integer is undefined.
uint32_t Limited(double score) { return std::min(kMaxScore, static_cast<uint32_t>(std::max(0.0, score))); }

// The range of angles seen, empty until the first.
struct AngleRange {
    float low, high;
    bool any = false;
    void Widen(float angle) {
        low = any ? std::min(low, angle) : angle;
        high = any ? std::max(high, angle) : angle;
        any = true;
    }
};

}  // namespace

IQA_Status MeasurePiggyBackLines(const cv::Mat& front, bool& angleDefect, uint32_t mode, uint32_t dpi,
                                 PiggyBackScores& scores) {
    const int width = front.cols, height = front.rows;
    const bool half = mode == kPiggyBackHalf;
    // Pixels per inch in the working image, so the length limits below mean the same physical
    // length at half size: 200 dpi becomes 100.
    const float d = static_cast<float>(half ? dpi / 2 : dpi);
    cv::Mat work;
    try {
        if (half) cv::resize(front, work, {width / 2, height / 2}, 0, 0, cv::INTER_LINEAR);
        else work = front.clone();
    } catch (...) {
        return IQA_FAILURE;
    }
    if (work.empty()) return IQA_FAILURE;
    cv::Canny(work, work, 750, 6250, 5);
    // An empty kernel means a 3 by 3 one; two passes thicken the thin Canny edges, so slightly
    // broken or slanted lines gather enough Hough votes.
    cv::dilate(work, work, cv::Mat(), {-1, -1}, 2);
    if (mode != kPiggyBackHalf && mode != kPiggyBackWhole) {
        const float margin = static_cast<float>(dpi) * 0.5f;
        const int m = static_cast<int>(margin);
        const int innerWidth = static_cast<int>(static_cast<float>(width) - 2 * margin);
        const int innerHeight = static_cast<int>(static_cast<float>(height) - 2 * margin);
        if (innerWidth < 1 || innerHeight < 1) return IQA_FAILURE;
        // Only the outer half inch on every side keeps its edges.
        work(cv::Rect(m, m, innerWidth, innerHeight) & cv::Rect(0, 0, width, height)).setTo(0);
    }
    std::vector<cv::Vec4i> segments;
    // The minimum length of 100 and the gap of 5 are working-image pixels and do not follow the
    // resolution; the limits in the loop do.
    cv::HoughLinesP(work, segments, 0.5, std::numbers::pi / 180, 60, 100, 5);

    float longest = 0;
    AngleRange horizontal{0, 0}, vertical{90, 90};
    const int insideFrom = static_cast<int>(d) / 2, insideTo = work.cols - static_cast<int>(d) / 2;
    for (const cv::Vec4i& s : segments) {
        const float dx = static_cast<float>(s[0] - s[2]), dy = static_cast<float>(s[1] - s[3]);
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length <= std::trunc(0.75f * d)) continue;
        const float angle =
            s[0] == s[2] ? 90.0f : static_cast<float>(std::atan(std::fabs(dy / dx)) * 180 / std::numbers::pi);
        // Segments between 20 and 70 degrees count for neither range. Near-horizontal ones need
        // 1.5 inches to count, while near-vertical ones widen their range from just over 0.75
        // inch.
        if (angle <= 20) {
            if (length >= 1.5f * d) horizontal.Widen(angle);
        } else if (angle >= 70) {
            // Both ends must lie more than half an inch from the left and right edges, which keeps
            // the document's own side edges out of the long-line score.
            const bool inside = s[0] > insideFrom && s[0] < insideTo && s[2] > insideFrom && s[2] < insideTo;
            if (inside && length >= 1.75f * d) longest = std::max(longest, length);
            vertical.Widen(angle);
        }
    }
    // The score grows from 0 at 1.75 inches to 100 at 2.75 inches. With d = 200 and a longest line
    // of 450 pixels, (450 - 350) / 200 gives 50.
    scores.longLine = longest <= 1.75f * d ? 0 : Limited(std::trunc((longest - 1.75f * d) / d * 100));
    PiggyBackAngleScores(horizontal.any ? horizontal.low : 0, horizontal.any ? horizontal.high : 0,
                         vertical.any ? vertical.low : 90, vertical.any ? vertical.high : 90, angleDefect, scores);
    return IQA_SUCCESS;
}

void PiggyBackAngleScores(float hmin, float hmax, float vmin, float vmax, bool& angleDefect, PiggyBackScores& scores) {
    // Without horizontal lines, the vertical ones stand for them.
    if (hmax == 0 && vmin != 90) {
        hmax = 90 - vmin;
        hmin = 90 - vmax;
    }
    // Three independent causes: verticals that spread while one is exactly upright, horizontals
    // that spread, or lines out of square. The last case holds for vmin 86, vmax 87 and hmin 1,
    // where 90 - 87 = 3 exceeds 2.5.
    angleDefect = (vmax - vmin > 1.2f && vmax == 90) || hmax - hmin > 2.4f ||
                  (90 - (vmin + hmin) > 2.5f && hmin != 0 && vmax != 90);
    scores.verticalAngle = scores.horizontalAngle = 0;
    // Spreads score only when the flag is set, and the flag may be set by squareness alone with
    // both scores staying 0. Verticals from 87.5 to 90 give (2.5 - 1.2) / 1.5, hence 86; a
    // horizontal spread of 4.5 gives 2.1 * 0.25, hence 52.
    if (angleDefect) {
        const double verticalSpread = static_cast<double>(vmax - vmin - 1.2f);
        const double horizontalSpread = static_cast<double>(hmax - hmin - 2.4f);
        if (verticalSpread > 0) scores.verticalAngle = Limited(std::trunc(verticalSpread / 1.5 * 100));
        if (horizontalSpread > 0) scores.horizontalAngle = Limited(std::trunc(horizontalSpread * 0.25 * 100));
    }
    const float verticalRange = vmax - vmin, horizontalRange = hmax - hmin;
    scores.aspect =
        verticalRange > 0 && verticalRange < 1.2f && horizontalRange > 0 && horizontalRange < 2.4f ? kAspectPending : 0;
}

void PiggyBackAspectScore(PiggyBackScores& scores, const SIQA_Rect& document) {
    const float across = static_cast<float>(document.bottom - document.top);
    // A rectangle without height gets ratio 0, which ends as the largest deviation.
    const float ratio = across == 0 ? 0 : static_cast<float>(document.right - document.left) / across;
    float d = 0;
    if (ratio < 2.15f) d = std::min(0.2f, 2.15f - ratio);
    else if (ratio > 2.85f) d = std::min(0.2f, ratio - 2.85f);
    // Ratios from 2.15 to 2.85 score 0 and a deviation of 0.2 or more scores 100; ratio 2.0 is
    // 0.15 away and scores 75. A pending marker becomes 0 whatever the ratio.
    scores.aspect = scores.aspect == kAspectPending ? 0 : static_cast<uint32_t>(d / 0.2f * 100);
}

IQA_Status EvaluatePiggyBack(const SIQA_ImageData& front, const decltype(SIQA_Params::piggyback)& params,
                             decltype(SIQA_Vals::piggyback)& result, SIQA_Display& display, const SIQA_Rect& document,
                             const CIQALogger& logger) {
    // Clearing first means a failed measurement leaves zeros and not an earlier image's scores;
    // the display record is left alone in that case.
    result = {};
    PiggyBackScores scores;
    bool angleDefect = false;
    IQA_Status status = IQA_FAILURE;
    try {
        const cv::Mat image = CopyToOpenCvImage(front);
        status = MeasurePiggyBackLines(image, angleDefect, params.mode, front.dpi, scores);
    } catch (...) {
        status = IQA_FAILURE;
    }
    if (status != IQA_SUCCESS) {
        logger.Write(kTag, IQA_LOG_ERROR, "Memory allocation failure(piggyBack)");
        logger.Write(kTag, IQA_LOG_DEBUG, "PiggyBack defect Not Evaluated");
        return IQA_FAILURE;
    }
    PiggyBackAspectScore(scores, document);
    const uint32_t angles = scores.horizontalAngle + scores.verticalAngle;
    // Without a long line the other scores weigh more, so either formula can reach 1000. Aspect 50
    // and angles 100 give (50 + 200) * 2 = 500; adding a long line of 50 gives 3 * 150 + 50 = 500
    // as well.
    scores.total = scores.longLine == 0 ? std::min(kMaxTotal, (scores.aspect + 2 * angles) * 2)
                                        : std::min(kMaxTotal, 3 * (angles + scores.longLine) + scores.aspect);
    display.piggybackLongLine = result.longLine = scores.longLine;
    display.piggybackTotal = result.total = scores.total;
    display.piggybackAspect = result.aspect = scores.aspect;
    display.piggybackVerticalAngle = result.verticalAngle = scores.verticalAngle;
    display.piggybackHorizontalAngle = result.horizontalAngle = scores.horizontalAngle;
    const uint32_t threshold = params.customThreshold == 0 ? kFixedThreshold : params.threshold;
    // A total equal to the threshold already counts as a defect.
    const bool present = scores.total >= threshold;
    result.result = Verdict(present);
    logger.Write(kTag, IQA_LOG_INFO, present ? "Piggy Back defect present" : "Piggy Back defect not present");
    logger.Write(kTag, IQA_LOG_DEBUG, "PiggyBack defect Evaluated");
    return IQA_SUCCESS;
}

}  // namespace nimbro
