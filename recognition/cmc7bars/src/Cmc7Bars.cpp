// CMC-7 bars fitted to a character's column ink: for each code, the seven bars it places across
// the span the ink's outer edges give, at the bar widths print makes; the best correlation wins.
#include "cmc7bars/Cmc7Bars.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace cmc7bars {

namespace {

// Bar widths printed bars come out at, millimetres: light print to heavy ink spread (about
// 1.5 px at 200 dpi on each bar).
constexpr std::array<double, 6> kInkWidths{0.08, 0.12, 0.16, 0.21, 0.26, 0.32};
// The span found from the edges, moved and stretched by up to a pixel's error at each edge.
constexpr std::array<double, 5> kShifts{-1.0, -0.5, 0, 0.5, 1.0};     // pixels
constexpr std::array<double, 5> kStretches{-1.0, -0.5, 0, 0.5, 1.0};  // pixels over the span
// The codes whose first fit to a span is best, searched further.
constexpr size_t kSearched = 4;
// The size a scanner gives a line once its scale is estimated.
constexpr double kSmallest = 0.9, kLargest = 1.1;

// A stretch of columns at or above the edge level: its outer edges, pixels, found between the
// columns' centres where the profile crosses that level.
struct Run {
    double left;
    double right;
};
constexpr double kEdgeLevel = 0.4;

std::vector<Run> Runs(const std::vector<double>& v) {
    const auto crossing = [&](size_t below, size_t above) {
        const double a = v[below], b = v[above];
        const double t = b > a ? (kEdgeLevel - a) / (b - a) : 0.5;
        return static_cast<double>(below) + 0.5 + (above > below ? t : -t);
    };
    std::vector<Run> runs;
    const size_t n = v.size();
    for (size_t c = 0; c < n;) {
        if (v[c] < kEdgeLevel) {
            ++c;
            continue;
        }
        size_t end = c;
        while (end + 1 < n && v[end + 1] >= kEdgeLevel) ++end;
        // A stretch the columns' ends cut has no edge there.
        if (c > 0 && end + 1 < n) runs.push_back({crossing(c - 1, c), crossing(end + 1, end)});
        c = end + 1;
    }
    return runs;
}

std::array<double, 7> AxesOf(const Code& code) {
    std::array<double, 7> axes{};
    for (int i = 1; i < 7; ++i)
        axes[static_cast<size_t>(i)] =
            axes[static_cast<size_t>(i) - 1] + (i == code.first || i == code.second ? kLongInterval : kShortInterval);
    return axes;
}

// The correlation of `v` (its mean taken off, `norm` its length) with the bars at `axes` (pixels)
// of width `width`.
double Correlation(const std::vector<double>& v, double norm, const std::array<double, 7>& axes, double width) {
    const size_t n = v.size();
    double sum = 0, sumSquares = 0, product = 0;
    size_t bar = 0;
    for (size_t c = 0; c < n; ++c) {
        const double left = static_cast<double>(c), right = left + 1;
        while (bar < 7 && axes[bar] + width / 2 <= left) ++bar;
        double m = 0;
        for (size_t k = bar; k < 7 && axes[k] - width / 2 < right; ++k)
            m += std::max(0.0, std::min(right, axes[k] + width / 2) - std::max(left, axes[k] - width / 2));
        m = std::min(m, 1.0);
        sum += m;
        sumSquares += m * m;
        product += m * v[c];
    }
    const double variance = sumSquares - sum * sum / static_cast<double>(n);
    if (variance <= 1e-12 || norm <= 0) return 0;
    return product / (std::sqrt(variance) * norm);  // v's mean is zero
}

bool Usable(const GreyImage& grey) {
    return grey.pixels && grey.width > 0 && grey.height > 0 && grey.stride >= static_cast<size_t>(grey.width);
}

// The grey level at column `x`, row `y` of the image, or with `withoutSpecks` the median of it
// and the pixels above and below it (the image's first and last rows as they are): an isolated
// speck, black in an interval or white in a bar, is no bar and goes, while the bars, vertical
// strokes, keep every column.
uint8_t Level(const GreyImage& grey, int x, int y, bool withoutSpecks) {
    const uint8_t* pixel = grey.pixels + static_cast<size_t>(y) * grey.stride + static_cast<size_t>(x);
    if (!withoutSpecks || y == 0 || y + 1 >= grey.height) return *pixel;
    const uint8_t above = *(pixel - grey.stride), below = *(pixel + grey.stride);
    return std::max(std::min(above, *pixel), std::min(std::max(above, *pixel), below));
}

// The darkness of each column from `from` to `to` over rows `rowFrom` to `rowTo` (all within
// the image), from its darkest sixth: their mean, or the least dark of them (`leastOfDarkest`).
// The mean is taken without isolated specks (Level): one black speck in an interval at 200 dpi
// darkens its column as much as a third of a bar. The least dark of the sixth leaves a speck out
// on its own.
std::vector<double> ColumnDarkness(const GreyImage& grey, int from, int to, int rowFrom, int rowTo,
                                   bool leastOfDarkest) {
    const int rows = rowTo - rowFrom + 1, darkest = std::max(1, rows / 6);
    std::vector<uint8_t> column(static_cast<size_t>(rows));
    std::vector<double> ink;
    ink.reserve(static_cast<size_t>(to - from + 1));
    for (int x = from; x <= to; ++x) {
        for (int y = rowFrom; y <= rowTo; ++y)
            column[static_cast<size_t>(y - rowFrom)] = Level(grey, x, y, !leastOfDarkest);
        std::partial_sort(column.begin(), column.begin() + darkest, column.end());
        if (leastOfDarkest) {
            ink.push_back(255 - column[static_cast<size_t>(darkest) - 1]);
            continue;
        }
        double sum = 0;
        for (int k = 0; k < darkest; ++k) sum += 255 - column[static_cast<size_t>(k)];
        ink.push_back(sum / darkest);
    }
    return ink;
}

}  // namespace

BarReading ReadBars(const std::vector<double>& ink, double pixelsPerMm, double middleFrom, double middleTo) {
    BarReading reading;
    if (ink.size() < 3 || !(pixelsPerMm > 0)) return reading;
    const auto [low, high] = std::minmax_element(ink.begin(), ink.end());
    if (!(*high > *low)) return reading;
    std::vector<double> v(ink.size());
    for (size_t c = 0; c < ink.size(); ++c) v[c] = (ink[c] - *low) / (*high - *low);
    const std::vector<Run> runs = Runs(v);

    // Every pair of a run's left edge and a later run's right edge as far apart as a character's
    // bars may stand, whose middle lies where the caller asks, is a candidate span; each code is
    // fitted to it over the span and a short interval of paper either side, first with the span
    // as found, then, for the codes that fit best, moved and stretched too. The best fit of all
    // codes over all candidates is the reading.
    const double shortest = kSmallest * kAxisSpan * pixelsPerMm + kInkWidths.front() * pixelsPerMm - 1;
    const double longest = kLargest * kAxisSpan * pixelsPerMm + kInkWidths.back() * pixelsPerMm + 1;
    // Each candidate span and each code's best fit to it.
    struct Span {
        double left;
        double right;
        std::array<double, std::size(kCodes)> fits;
    };
    std::vector<Span> spans;
    std::vector<double> window;
    for (size_t i = 0; i < runs.size(); ++i)
        for (size_t j = i; j < runs.size(); ++j) {
            const double left = runs[i].left, right = runs[j].right, middle = (left + right) / 2;
            if (right - left < shortest || right - left > longest || middle < middleFrom || middle > middleTo) continue;
            const double paper = kShortInterval * pixelsPerMm;
            const size_t from = static_cast<size_t>(std::max(0.0, std::floor(left - paper)));
            const size_t to = std::min(v.size(), static_cast<size_t>(std::ceil(right + paper)));
            if (to < from + 3) continue;
            window.assign(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to));
            double mean = 0;
            for (const double x : window) mean += x;
            mean /= static_cast<double>(window.size());
            double norm = 0;
            for (double& x : window) {
                x -= mean;
                norm += x * x;
            }
            norm = std::sqrt(norm);
            const double start = left - static_cast<double>(from);
            // A code's fit at the span as found, at each bar width, gives the width it fits best
            // at; the search moves and stretches it at that width and the two beside it.
            const auto fit = [&](const Code& code, bool searched, size_t& bestWidth) {
                const std::array<double, 7> axes = AxesOf(code);
                double most = -1;
                const size_t widthFrom = searched && bestWidth > 0 ? bestWidth - 1 : 0,
                             widthTo = searched ? std::min(bestWidth + 2, kInkWidths.size()) : kInkWidths.size();
                for (size_t w = widthFrom; w < widthTo; ++w) {
                    const double width = kInkWidths[w] * pixelsPerMm;
                    const double before = most;
                    for (const double stretch : kStretches) {
                        if (!searched && stretch != 0) continue;
                        const double span = right - left - width + stretch;
                        const double scale = span / (kAxisSpan * pixelsPerMm);
                        if (scale < kSmallest || scale > kLargest) continue;
                        for (const double shift : kShifts) {
                            if (!searched && shift != 0) continue;
                            std::array<double, 7> placed{};
                            for (size_t k = 0; k < 7; ++k)
                                placed[k] = start + width / 2 + shift + axes[k] * span / kAxisSpan;
                            most = std::max(most, Correlation(window, norm, placed, width));
                        }
                    }
                    if (!searched && most > before) bestWidth = w;
                }
                return most;
            };
            std::array<std::pair<double, size_t>, std::size(kCodes)> found{};
            std::array<size_t, std::size(kCodes)> widths{};
            for (size_t c = 0; c < std::size(kCodes); ++c) found[c] = {fit(kCodes[c], false, widths[c]), c};
            std::partial_sort(found.begin(), found.begin() + kSearched, found.end(), std::greater<>());
            Span& span = spans.emplace_back(Span{left, right, {}});
            for (size_t k = 0; k < std::size(kCodes); ++k) {
                const size_t c = found[k].second;
                span.fits[c] =
                    k < kSearched ? std::max(found[k].first, fit(kCodes[c], true, widths[c])) : found[k].first;
            }
        }
    // The best fit of all; its margin is over the other codes fitted to bars that overlap it (a
    // neighbour's bars that the columns take in are no doubt about this character).
    const Span* bestSpan = nullptr;
    size_t bestCode = 0;
    for (const Span& span : spans)
        for (size_t c = 0; c < std::size(kCodes); ++c)
            if (!bestSpan || span.fits[c] > bestSpan->fits[bestCode]) bestSpan = &span, bestCode = c;
    if (!bestSpan || bestSpan->fits[bestCode] <= 0) return {};
    double second = 0;
    for (const Span& span : spans) {
        if (span.right <= bestSpan->left || span.left >= bestSpan->right) continue;
        for (size_t c = 0; c < std::size(kCodes); ++c)
            if (c != bestCode) second = std::max(second, span.fits[c]);
    }
    reading.character = kCodes[bestCode].character;
    reading.fit = bestSpan->fits[bestCode];
    reading.margin = reading.fit - second;
    reading.left = bestSpan->left;
    reading.right = bestSpan->right;
    return reading;
}

BarReading ReadBarsInBox(const GreyImage& grey, int left, int top, int right, int bottom, double pixelsPerMm,
                         double beyondMm) {
    if (!Usable(grey) || !(pixelsPerMm > 0) || !(beyondMm >= 0)) return {};
    const int beyond = static_cast<int>(std::lround(beyondMm * pixelsPerMm));
    const int rowFrom = std::max(top, 0), rowTo = std::min(bottom, grey.height - 1);
    const int from = std::max(left - beyond, 0), to = std::min(right + beyond, grey.width - 1);
    if (rowTo < rowFrom || to < from || right < left) return {};
    BarReading reading =
        ReadBars(ColumnDarkness(grey, from, to, rowFrom, rowTo, false), pixelsPerMm, left - from, right + 1 - from);
    reading.left += from;
    reading.right += from;
    return reading;
}

ColumnInk ColumnInkIn(const GreyImage& grey, int left, int top, int right, int bottom) {
    if (!Usable(grey)) return {};
    const int rowFrom = std::max(top, 0), rowTo = std::min(bottom, grey.height - 1);
    const int from = std::max(left, 0), to = std::min(right, grey.width - 1);
    if (rowTo < rowFrom || to < from) return {};
    const std::vector<double> ink = ColumnDarkness(grey, from, to, rowFrom, rowTo, true);
    const auto [lightest, darkest] = std::minmax_element(ink.begin(), ink.end());
    return {*darkest, *lightest};
}

}  // namespace cmc7bars
