// The sensor's exposure, streaks, noise and blur.
#include "SensorResponse.h"

#include <algorithm>
#include <cmath>

namespace documents {

namespace {

// A stuck sensor pixel reads this level (a third of full scale) whatever it is shown.
constexpr float kStuckLevel = 80;

}  // namespace

// The normal row keeps black fixed and scales only the light above it: at exposure 0.5 and black
// 8, a level of 8 reads 8 and 248 reads 128.
SensorResponse::SensorResponse(const ImageDefects& defects, uint32_t dpi, uint32_t columnsPerInch, float blackLevel)
    : normal_{static_cast<float>(defects.exposure), blackLevel * static_cast<float>(1 - defects.exposure)},
      noise_(static_cast<float>(defects.noiseLevels)),
      black_(blackLevel),
      blurMm_(defects.blurMm) {
    // Specks per square inch over samples per square inch: 400 specks at 200 x 200 samples give a
    // share of 0.01, whose threshold is about -2.33.
    const double share = defects.specksPerSquareInch / (double(dpi) * columnsPerInch);
    if (share > 0) {
        // The standard normal value below which `share` of the values lie, by bisection.
        double low = -10, high = 10;
        for (int i = 0; i < 60; ++i) {
            const double middle = (low + high) / 2;
            (0.5 * std::erfc(-middle / std::sqrt(2.0)) < share ? low : high) = middle;
        }
        specks_ = true;
        speckThreshold_ = static_cast<float>(low);
    }
    for (const SensorStreak& streak : defects.streaks) {
        const double perMm = dpi / kMillimetresPerInch;
        const auto first = static_cast<size_t>(std::max(0.0, std::floor(streak.fromMm * perMm)));
        // Start is rounded down and end up, so a partly covered pixel counts as streaked: 10 to
        // 10.5 mm at 200 dpi marks rows 78 to 82.
        const auto last = static_cast<size_t>(std::max(0.0, std::ceil((streak.fromMm + streak.heightMm) * perMm)));
        // The table only grows, with new rows normal, so gaps between streaks still respond to
        // light. Where streaks overlap, the later one wins.
        if (last > rows_.size()) rows_.resize(last, normal_);
        for (size_t row = first; row < last; ++row)
            rows_[row] = streak.black ? Row{0, blackLevel} : Row{0, kStuckLevel};
    }
}

void SensorResponse::Blur(std::vector<float>& plane, int width, int height, double dpi) const {
    const double sigma = blurMm_ * dpi / kMillimetresPerInch;
    // Below a tenth of a pixel the neighbours' weights vanish, and a blur of 0 must not reach the
    // division by sigma.
    if (sigma < 0.1 || width <= 0 || height <= 0) return;
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[static_cast<size_t>(i + radius)] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)));
    // With weights summing to 1, an evenly lit area keeps its level.
    for (float& k : kernel) k /= sum;
    // Rows, then columns, the face's edge repeated beyond it.
    std::vector<float> line(static_cast<size_t>(std::max(width, height)));
    // `step` separates neighbours within a line, `lineStep` the starts of two lines; one lambda
    // thus serves both directions.
    const auto pass = [&](int count, int length, size_t step, size_t lineStep) {
        for (int n = 0; n < count; ++n) {
            float* start = &plane[static_cast<size_t>(n) * lineStep];
            for (int i = 0; i < length; ++i) {
                float value = 0;
                for (int k = -radius; k <= radius; ++k)
                    value += kernel[static_cast<size_t>(k + radius)] *
                             start[static_cast<size_t>(std::clamp(i + k, 0, length - 1)) * step];
                line[static_cast<size_t>(i)] = value;
            }
            // Copied back only once the line is complete, since later pixels still need their
            // neighbours' unblurred values.
            for (int i = 0; i < length; ++i) start[static_cast<size_t>(i) * step] = line[static_cast<size_t>(i)];
        }
    };
    pass(height, width, 1, static_cast<size_t>(width));
    pass(width, height, static_cast<size_t>(width), 1);
}

}  // namespace documents
