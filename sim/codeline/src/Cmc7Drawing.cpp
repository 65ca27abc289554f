// CMC-7 glyphs: a shape for each digit and symbol, cut into the seven bars of its code.
//
// Figures of the printed font (ISO 1004-2, as the published descriptions of the font give
// them): every character is seven vertical strokes with six intervals between them, four short
// and two long; the short interval is 0.30 mm and the long one 0.50 mm, taken here as the
// distance between the axes of neighbouring bars; digits are 2.85 mm (0.112 in) high and the
// symbols 2.70 mm (0.106 in); characters stand 0.125 in apart (8 an inch, as for every magnetic
// code-line font). Which two intervals are long is the character's code, the table the magnetic
// decoder reads (there counted from the right, as the head meets them; here from the left).
// What is ours: the bars' width (0.15 mm), the shapes themselves (a bold condensed digit whose
// strokes reach every bar, so that each bar reads magnetically; block shapes for the symbols),
// the symbols standing in the middle of the digits' height, and the character's seven bars
// standing in the middle of its pitch.
#include "Cmc7Drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace codeline::cmc7 {

namespace {

constexpr double kMillimetre = 1.0 / 25.4;
constexpr double kPitch = 0.125;  // inches

// A point of a shape: u across the seven bars' span (0 the first bar's left edge, 1 the
// seventh's right edge), v down the character's height (0 its top, 1 its bottom).
struct UV {
    double u;
    double v;
};
using Polygon = std::vector<UV>;

// The strokes' weight in the span's and the height's units: a vertical stroke covers about two
// bars, a horizontal one a sixth of the height.
constexpr double kStemU = 0.24;
constexpr double kStemV = 0.24;
constexpr double kEightStemV = 0.2;
constexpr double kRoundness = 4;  // exponent of the superellipses of the round strokes

Polygon Box(double u0, double v0, double u1, double v1) { return {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}; }

// A superellipse ring's stretch from `from` to `to` degrees (0 right, 90 top, counter-clockwise),
// its exponent `roundness`, centre (cu, cv), outer half-axes (a, b), the strokes' weight inside
// them (`stemV` across the horizontal strokes).
Polygon Ring(double roundness, double cu, double cv, double a, double b, double from, double to,
             double stemV = kStemV) {
    const auto point = [&](double degrees, double inset) {
        const double t = degrees * std::numbers::pi / 180, c = std::cos(t), s = std::sin(t);
        const double x = std::copysign(std::pow(std::abs(c), 2 / roundness), c);
        const double y = std::copysign(std::pow(std::abs(s), 2 / roundness), s);
        return UV{cu + (a - inset * kStemU) * x, cv - (b - inset * stemV) * y};
    };
    Polygon ring;
    const int steps = std::max(2, static_cast<int>(std::ceil(std::abs(to - from) / 4)));
    for (int k = 0; k <= steps; ++k) ring.push_back(point(from + (to - from) * k / steps, 0));
    for (int k = steps; k >= 0; --k) ring.push_back(point(from + (to - from) * k / steps, 1));
    return ring;
}

struct Glyph {
    char symbol;
    LongIntervals longIntervals;  // counted 1 to 6 from the left of the printed character
    std::vector<Polygon> shape;   // its ink is what any of them covers
};

// The shapes, their round strokes superellipses of exponent `r`.
std::array<Glyph, 15> MakeGlyphs(double r) {
    return {{
        {'0', {3, 4}, {Ring(r, 0.5, 0.5, 0.5, 0.5, 0, 180), Ring(r, 0.5, 0.5, 0.5, 0.5, 180, 360)}},
        {'1',
         {1, 5},
         {Box(0.5, 0, 0.8, 1), Box(0.5, 0, 1, 0.24), {{0, 0.26}, {0.5, 0}, {0.5, 0.3}, {0, 0.56}}, Box(0, 0.62, 1, 1)}},
        {'2',
         {2, 3},
         {Ring(r, 0.5, 0.31, 0.5, 0.31, -35, 190),
          {{0.74, 0.50}, {0.97, 0.56}, {0.27, 0.86}, {0.02, 0.86}},
          Box(0, 0.74, 1, 1)}},
        {'3',
         {1, 3},
         {Ring(r, 0.5, 0.27, 0.5, 0.27, -90, 205), Ring(r, 0.5, 0.73, 0.5, 0.27, -205, 90),
          Box(0.34, 0.45, 0.8, 0.55)}},
        {'4',
         {1, 4},
         {Box(0, 0, 0.26, 0.8),
          Box(0, 0.46, 1, 0.8),
          Box(0.6, 0.1, 1, 1),
          {{0.6, 0.1}, {0.86, 0.1}, {0.5, 0.46}, {0.24, 0.46}}}},
        {'5', {4, 5}, {Box(0, 0, 1, 0.24), Box(0, 0, 0.26, 0.5), Ring(r, 0.5, 0.66, 0.5, 0.34, -175, 125)}},
        {'6',
         {3, 5},
         {Ring(r, 0.5, 0.66, 0.5, 0.34, 0, 180), Ring(r, 0.5, 0.66, 0.5, 0.34, 180, 360), Box(0, 0.34, 0.24, 0.66),
          Ring(r, 0.5, 0.34, 0.5, 0.34, 40, 180), Box(0.76, 0.4, 1, 0.9)}},
        {'7',
         {1, 2},
         {Box(0, 0, 1, 0.24), Box(0, 0, 0.3, 0.44), {{0.7, 0.2}, {1, 0.2}, {1, 0.42}, {0.56, 1}, {0.27, 1}}}},
        // Two loops of the span's whole width (the outer bars, inked in both, read magnetically)
        // that share their middle stroke, lighter than the other digits' strokes so that both
        // counters stay open under ink spread.
        {'8',
         {2, 5},
         {Ring(r, 0.5, 0.3, 0.5, 0.3, 0, 180, kEightStemV), Ring(r, 0.5, 0.3, 0.5, 0.3, 180, 360, kEightStemV),
          Ring(r, 0.5, 0.7, 0.5, 0.3, 0, 180, kEightStemV), Ring(r, 0.5, 0.7, 0.5, 0.3, 180, 360, kEightStemV)}},
        {'9',
         {2, 4},
         {Ring(r, 0.5, 0.34, 0.5, 0.34, 0, 180), Ring(r, 0.5, 0.34, 0.5, 0.34, 180, 360), Box(0.76, 0.34, 1, 0.66),
          Ring(r, 0.5, 0.66, 0.5, 0.34, 220, 360)}},
        {':', {1, 6}, {Box(0, 0, 1, 0.38), Box(0, 0.62, 1, 1)}},
        {';', {2, 6}, {Box(0, 0, 0.6, 0.42), Box(0.4, 0.58, 1, 1), Box(0.4, 0.42, 0.6, 0.58)}},
        {'<', {3, 6}, {Box(0, 0, 1, 0.3), Box(0, 0.7, 1, 1), Box(0, 0.3, 0.3, 0.7), Box(0.7, 0.3, 1, 0.7)}},
        {'=', {4, 6}, {Box(0, 0, 0.5, 1), Box(0.5, 0.4, 1, 1)}},
        {'>', {5, 6}, {Box(0, 0, 1, 0.42), Box(0.5, 0.42, 1, 1)}},
    }};
}

const std::array<Glyph, 15>& Glyphs() {
    // Never destroyed: the simulator's render threads may still draw while the process exits.
    static const std::array<Glyph, 15>& glyphs = *new std::array<Glyph, 15>(MakeGlyphs(kRoundness));
    return glyphs;
}

const Glyph* Find(const std::array<Glyph, 15>& glyphs, char symbol) {
    for (const Glyph& glyph : glyphs)
        if (glyph.symbol == symbol) return &glyph;
    return nullptr;
}

// The stretches of v that the shape covers on the line u, joined where they touch.
std::vector<std::pair<double, double>> Covered(const std::vector<Polygon>& shape, double u) {
    std::vector<std::pair<double, double>> stretches;
    std::vector<double> crossings;
    for (const Polygon& polygon : shape) {
        crossings.clear();
        for (size_t i = 0; i < polygon.size(); ++i) {
            const UV& p = polygon[i];
            const UV& q = polygon[(i + 1) % polygon.size()];
            if ((p.u <= u) != (q.u <= u)) crossings.push_back(p.v + (u - p.u) * (q.v - p.v) / (q.u - p.u));
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) stretches.emplace_back(crossings[i], crossings[i + 1]);
    }
    std::sort(stretches.begin(), stretches.end());
    std::vector<std::pair<double, double>> joined;
    for (const auto& s : stretches) {
        if (!joined.empty() && s.first <= joined.back().second)
            joined.back().second = std::max(joined.back().second, s.second);
        else joined.push_back(s);
    }
    return joined;
}

// The shape's plane bent smoothly: each point moved by three waves across and three down, of
// at most `amount` together, slow enough that no outline crosses itself. Across, the bend fades
// out towards the span's ends, so that the outer bars keep the ink the shape gives them there.
std::vector<Polygon> Warped(const std::vector<Polygon>& shape, double amount, std::mt19937& random) {
    struct Wave {
        double weight, alongU, alongV, phase;
    };
    std::uniform_real_distribution<double> unit(0, 1);
    std::array<Wave, 6> waves;
    for (Wave& w : waves)
        w = {amount / 3 * (2 * unit(random) - 1), 1.5 * unit(random), 1.5 * unit(random),
             2 * std::numbers::pi * unit(random)};
    const auto moved = [&](size_t first, UV p) {
        double by = 0;
        for (size_t k = first; k < first + 3; ++k)
            by += waves[k].weight *
                  std::sin(std::numbers::pi * (waves[k].alongU * p.u + waves[k].alongV * p.v) + waves[k].phase);
        return by;
    };
    std::vector<Polygon> warped = shape;
    for (Polygon& polygon : warped)
        for (UV& p : polygon)
            p = {p.u + moved(0, p) * std::clamp(std::min(p.u, 1 - p.u) / 0.1, 0.0, 1.0), p.v + moved(3, p)};
    return warped;
}

}  // namespace

LongIntervals LongIntervalsOf(char symbol) {
    const Glyph* glyph = Find(Glyphs(), symbol);
    return glyph ? glyph->longIntervals : LongIntervals{0, 0};
}

std::vector<double> BarLefts(char symbol) {
    const LongIntervals code = LongIntervalsOf(symbol);
    std::vector<double> lefts{0};
    for (int interval = 1; interval < 7; ++interval) {
        const bool isLong = interval == code.first || interval == code.second;
        lefts.push_back(lefts.back() + (isLong ? kLongInterval : kShortInterval));
    }
    return lefts;
}

Extent HeightOf(char symbol) {
    const bool digit = symbol >= '0' && symbol <= '9';
    const double height = digit ? kDigitHeight : kSymbolHeight;
    return {(kDigitHeight - height) / 2, (kDigitHeight + height) / 2};
}

std::vector<Contour> Outline(char symbol, const GlyphVariation& variation) {
    const std::array<Glyph, 15> rounded =
        variation.roundness > 0 ? MakeGlyphs(variation.roundness) : std::array<Glyph, 15>{};
    const Glyph* glyph = Find(variation.roundness > 0 ? rounded : Glyphs(), symbol);
    if (!glyph) return {};
    std::mt19937 random(variation.seed);
    const std::vector<Polygon> shape = variation.warp > 0 ? Warped(glyph->shape, variation.warp, random) : glyph->shape;
    const Extent extent = HeightOf(symbol);
    const double height = extent.bottom - extent.top;
    const double left = (kPitch / kMillimetre - kWidth) / 2;  // the bars stand in the middle of the pitch
    const auto at = [&](double u) { return u / kWidth; };
    const auto toInches = [&](double x, double v) {
        return OutlinePoint{(left + x) * kMillimetre, (extent.top + v * height) * kMillimetre};
    };
    // A bar keeps its whole width wherever it is inked: its pieces are the shape's stretches
    // across the bar's axis, each running the bar's width, its top and bottom following the
    // outline across the bar (at each of a few points over the width, the end of the stretch
    // there that overlaps the piece most). An end that moves more than 0.1 mm over the bar's
    // width is a step of the outline inside the bar, not a slope: the piece keeps the axis's end
    // there.
    constexpr int kPoints = 6;
    constexpr double kInside = 1e-9;
    using Stretch = std::pair<double, double>;
    const double steepest = 0.1 / height;
    const auto matching = [&](const std::vector<Stretch>& across, Stretch piece) {
        Stretch best = piece;
        double most = 0;
        for (const Stretch& s : across) {
            const double overlap = std::min(s.second, piece.second) - std::max(s.first, piece.first);
            if (overlap > most) most = overlap, best = s;
        }
        if (std::abs(best.first - piece.first) > steepest) best.first = piece.first;
        if (std::abs(best.second - piece.second) > steepest) best.second = piece.second;
        return best;
    };
    // Another drawing's ends: each piece's top and bottom moved by its own amount, within the
    // character's height, no closer to the bar's next piece than 0.3 mm (or than they stood),
    // and a piece no shorter than a bar is wide (or than it was).
    std::uniform_real_distribution<double> shift(-variation.shift, variation.shift);
    const double apart = 0.3 / height, shortest = kBarWidth / height;
    std::vector<Contour> outline;
    for (const double barLeft : BarLefts(symbol)) {
        std::vector<std::vector<Stretch>> across;
        for (int k = 0; k <= kPoints; ++k) {
            const double x = barLeft + kBarWidth * k / kPoints;
            across.push_back(Covered(shape, at(x) + (k == 0 ? kInside : k == kPoints ? -kInside : 0)));
        }
        const std::vector<Stretch> axes = Covered(shape, at(barLeft + kBarWidth / 2));
        for (size_t i = 0; i < axes.size(); ++i) {
            const Stretch& axis = axes[i];
            double top = 0, bottom = 0;  // how far the ends move
            if (variation.shift > 0) {
                const double highest = i == 0 ? 0 : std::min(axis.first, (axes[i - 1].second + axis.first + apart) / 2);
                const double lowest =
                    i + 1 == axes.size() ? 1 : std::max(axis.second, (axis.second + axes[i + 1].first - apart) / 2);
                const double first = std::max(axis.first + shift(random), highest);
                const double second = std::min(axis.second + shift(random), lowest);
                if (second - first >= std::min(shortest, axis.second - axis.first)) {
                    top = first - axis.first;
                    bottom = second - axis.second;
                }
            }
            Contour piece;
            for (int k = 0; k <= kPoints; ++k)
                piece.push_back(
                    toInches(barLeft + kBarWidth * k / kPoints, matching(across[size_t(k)], axis).first + top));
            for (int k = kPoints; k >= 0; --k)
                piece.push_back(
                    toInches(barLeft + kBarWidth * k / kPoints, matching(across[size_t(k)], axis).second + bottom));
            outline.push_back(std::move(piece));
        }
    }
    return outline;
}

}  // namespace codeline::cmc7
