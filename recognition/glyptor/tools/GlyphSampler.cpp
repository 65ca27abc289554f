// Drawing degraded code-line characters from the glyph model.
#include "GlyphSampler.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <opencv2/imgproc.hpp>

namespace {

// Glyphs are drawn eight times finer than the 200-dpi working resolution.
constexpr double kFine = 8;
constexpr double kDpi = 200;
constexpr int kMargin = 6;  // pixels of paper around the character at 200 dpi

}  // namespace

std::string SampleSettings::Describe() const {
    std::ostringstream text;
    text << "tilt +-" << maxTiltDegrees << " deg, scale +-" << maxScale * 100 << " %, stroke +-" << maxStrokeChange
         << " px, horizontal strokes heavier by 0.." << maxInkGain << " px, blur sigma 0.." << maxBlur << " px, paper "
         << minPaper << ".." << maxPaper << ", ink " << minInk << ".." << maxInk << ", noise sigma 0.." << maxNoise
         << ", voids " << voidChance * 100 << " %, light print (outlines) " << lightChance * 100 << " %, specks "
         << specChance * 100 << " %, pen strokes or text touching " << strokeChance * 100
         << " %, scanned at 300 dpi or at 140..300 dpi (half each) and resampled " << resampleChance * 100
         << " %, thresholded by the scanner " << bitonalChance * 100 << " %, box jitter +-" << maxBoxJitter
         << " px, E-13B boxes cut as the segmenter cuts a character with an inner gap " << segmenterCutChance * 100
         << " %, CMC-7 round strokes of exponent " << roundness[0] << ".." << roundness[1] << ", bent by up to "
         << maxWarp << " and bars' ends moved by up to " << maxShapeShift << " of the height";
    return text.str();
}

cv::Rect GlyphSampler::SegmenterCut(const cv::Mat& ink, cv::Rect bounds) {
    // White columns inside the character; the segmenter drops runs of up to 3 of them, and
    // reads the piece before the first other run alone when it is wider than 8 columns.
    const cv::Mat part = ink(bounds);
    std::vector<bool> white(static_cast<size_t>(part.cols));
    for (int x = 0; x < part.cols; ++x) white[static_cast<size_t>(x)] = cv::countNonZero(part.col(x)) == 0;
    for (int x = 0; x < part.cols;) {
        if (!white[static_cast<size_t>(x)]) {
            ++x;
            continue;
        }
        const int first = x;
        while (x < part.cols && white[static_cast<size_t>(x)]) ++x;
        if (x - first <= 3) continue;
        if (first <= 8) return bounds;
        const cv::Rect piece = cv::boundingRect(part.colRange(0, first));
        return {bounds.x + piece.x, bounds.y + piece.y, piece.width, piece.height};
    }
    return bounds;
}

double GlyphSampler::Uniform(double low, double high) {
    return low + (high - low) * static_cast<double>(random_() >> 8) / static_cast<double>(1u << 24);
}

GlyphSample GlyphSampler::Sample(codeline::Font font, char symbol) {
    // Only CMC-7 draws its shape, so that E-13B's draws stay those of earlier settings.
    const codeline::GlyphBitmap glyph =
        font == codeline::Font::CMC7
            ? codeline::RenderOutline(
                  font,
                  codeline::VariedGlyphOutline(
                      font, symbol,
                      {Uniform(0, settings_.maxShapeShift), Uniform(settings_.roundness[0], settings_.roundness[1]),
                       static_cast<uint32_t>(random_()), Uniform(0, settings_.maxWarp)}),
                  kDpi * kFine)
            : codeline::RenderGlyph(font, symbol, kDpi * kFine);
    const int margin = static_cast<int>(kMargin * kFine);
    cv::Mat fine(glyph.height + 2 * margin, glyph.width + 2 * margin, CV_32F, cv::Scalar(0));
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x)
            fine.at<float>(y + margin, x + margin) = glyph.coverage[static_cast<size_t>(y) * glyph.width + x] / 255.0f;

    // Ink spread or thinning, then the character's tilt, size and place on the paper.
    const int stroke =
        static_cast<int>(std::lround(Uniform(-settings_.maxStrokeChange, settings_.maxStrokeChange) * kFine));
    if (stroke != 0) {
        const cv::Mat element =
            cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * std::abs(stroke) + 1, 2 * std::abs(stroke) + 1));
        if (stroke > 0) cv::dilate(fine, fine, element);
        else cv::erode(fine, fine, element);
    }
    // Printed magnetic ink spreads most along the paper's feed: horizontal strokes heavier.
    const double gain = Uniform(0, settings_.maxInkGain);
    const int gainY = static_cast<int>(std::lround(gain / 2 * kFine)),
              gainX = static_cast<int>(std::lround(Uniform(0, 0.5) * gain / 2 * kFine));
    if (gainX > 0 || gainY > 0)
        cv::dilate(fine, fine, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * gainX + 1, 2 * gainY + 1)));
    // Light print: the strokes' insides mostly lost, their outlines kept.
    if (Uniform(0, 1) < settings_.lightChance) {
        cv::Mat inside;
        const int keep = static_cast<int>(std::lround(Uniform(0.8, 1.4) * kFine));
        cv::erode(fine, inside, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * keep + 1, 2 * keep + 1)));
        fine -= inside * Uniform(0.6, 1.0);
    }
    const double scale = 1 + Uniform(-settings_.maxScale, settings_.maxScale);
    cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(fine.cols / 2.0f, fine.rows / 2.0f),
                                           Uniform(-settings_.maxTiltDegrees, settings_.maxTiltDegrees), scale);
    turn.at<double>(0, 2) += Uniform(0, kFine);
    turn.at<double>(1, 2) += Uniform(0, kFine);
    cv::warpAffine(fine, fine, turn, fine.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));

    // What the sensor sees: the share of ink per pixel, at 200 dpi, or scanned at another
    // resolution and resampled to 200: half of those at 300 dpi, the scanners' other
    // resolution, which the reader scales down so.
    cv::Mat coverage;
    const cv::Size working(static_cast<int>(fine.cols / kFine), static_cast<int>(fine.rows / kFine));
    if (Uniform(0, 1) < settings_.resampleChance) {
        const double dpi = Uniform(0, 1) < 0.5 ? 300 : Uniform(140, 300);
        cv::Mat scanned;
        cv::resize(fine, scanned, cv::Size(), dpi / (kDpi * kFine), dpi / (kDpi * kFine), cv::INTER_AREA);
        cv::resize(scanned, coverage, working, 0, 0, cv::INTER_LINEAR);
    } else {
        cv::resize(fine, coverage, working, 0, 0, cv::INTER_AREA);
    }
    if (Uniform(0, 1) < settings_.voidChance) {
        const int voids = 1 + static_cast<int>(Uniform(0, 3));
        for (int i = 0; i < voids; ++i) {
            const cv::Point at(static_cast<int>(Uniform(kMargin, coverage.cols - kMargin)),
                               static_cast<int>(Uniform(kMargin, coverage.rows - kMargin)));
            cv::circle(coverage, at, 0, cv::Scalar(Uniform(0, 0.4)), -1);
        }
    }
    if (Uniform(0, 1) < settings_.specChance) {
        const bool left = Uniform(0, 1) < 0.5;
        const cv::Point at(left ? static_cast<int>(Uniform(0, 2)) : coverage.cols - 1 - static_cast<int>(Uniform(0, 2)),
                           static_cast<int>(Uniform(0, coverage.rows)));
        cv::circle(coverage, at, 0, cv::Scalar(1), -1);
    }
    // A line of ink touching the top or the bottom of the character, slightly slanted; the box
    // is the character's own (the segmenter boxes the character between such lines).
    cv::Mat stray = cv::Mat::zeros(coverage.size(), CV_8UC1);
    if (Uniform(0, 1) < settings_.strokeChance) {
        const double y = Uniform(0, 1) < 0.5 ? kMargin - Uniform(0.5, 2) : coverage.rows - kMargin + Uniform(0.5, 2);
        const double slope = Uniform(-0.08, 0.08);
        cv::line(stray, cv::Point(0, static_cast<int>(y)),
                 cv::Point(coverage.cols - 1, static_cast<int>(y + slope * coverage.cols)), cv::Scalar(255),
                 Uniform(0, 1) < 0.5 ? 1 : 2);
        coverage.setTo(cv::Scalar(1), stray);
    }
    const double blur = Uniform(0, settings_.maxBlur);
    if (blur > 0.2) cv::GaussianBlur(coverage, coverage, cv::Size(0, 0), blur);
    if (Uniform(0, 1) < settings_.bitonalChance)
        cv::threshold(coverage, coverage, Uniform(0.35, 0.65), 1, cv::THRESH_BINARY);

    const double paper = Uniform(settings_.minPaper, settings_.maxPaper),
                 ink = Uniform(settings_.minInk, settings_.maxInk);
    const double noise = Uniform(0, settings_.maxNoise);
    cv::Mat grey(coverage.size(), CV_8UC1);
    std::normal_distribution<double> normal(0, 1);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) {
            const double value =
                paper - (paper - ink) * std::clamp<double>(coverage.at<float>(y, x), 0, 1) + noise * normal(random_);
            grey.at<uint8_t>(y, x) = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
        }

    // The box: the ink darker than a third of the way from paper to ink, about where the band's
    // adaptive threshold lies. E-13B boxes leave out pieces below a fifth of the largest, as
    // the segmenter's noise rule does; CMC-7 boxes hold every piece of two pixels or more (the
    // bars' pieces), as the CMC-7 segmenter takes all the regions between its white spaces.
    cv::Mat inkMask;
    cv::threshold(grey, inkMask, paper - 0.35 * (paper - ink), 255, cv::THRESH_BINARY_INV);
    inkMask.setTo(cv::Scalar(0), stray);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(inkMask, labels, stats, centroids, 4);
    int largest = 0;
    for (int i = 1; i < count; ++i) largest = std::max(largest, stats.at<int>(i, cv::CC_STAT_AREA));
    const double smallest = font == codeline::Font::E13B ? 0.2 * largest : 2;
    cv::Rect bounds;
    for (int i = 1; i < count; ++i) {
        if (stats.at<int>(i, cv::CC_STAT_AREA) < smallest) continue;
        const cv::Rect part(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                            stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        bounds = bounds.area() == 0 ? part : (bounds | part);
    }
    if (bounds.area() == 0) bounds = cv::Rect(kMargin, kMargin, grey.cols - 2 * kMargin, grey.rows - 2 * kMargin);
    if (font == codeline::Font::E13B && Uniform(0, 1) < settings_.segmenterCutChance)
        bounds = SegmenterCut(inkMask, bounds);
    const auto jitter = [&] {
        return static_cast<int>(std::lround(Uniform(-settings_.maxBoxJitter, settings_.maxBoxJitter)));
    };
    const int left = std::clamp(bounds.x + jitter(), 0, grey.cols - 2);
    const int top = std::clamp(bounds.y + jitter(), 0, grey.rows - 2);
    const int right = std::clamp(bounds.x + bounds.width + jitter(), left + 1, grey.cols);
    const int bottom = std::clamp(bounds.y + bounds.height + jitter(), top + 1, grey.rows);
    return {grey, SGlyptorRect{left, top, bottom - top, right - left}};
}
