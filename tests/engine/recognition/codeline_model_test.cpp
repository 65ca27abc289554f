// The code-line model: glyph geometry of both fonts, bitmaps, and the read-head signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "codeline/CodelineGlyphs.h"
#include "codeline/HeldOutGlyphs.h"
#include "codeline/MagneticSignal.h"

namespace {

using namespace codeline;

constexpr double kMillimetre = 1 / 25.4;

// The E-13B characters as the font's published drawings give them on the 0.013 in grid (x to
// the right, y up from the character's lower left corner): width in squares and the outlines,
// a second or third a hole or another stroke. Every corner is rounded with half a square.
struct Drawing {
    char symbol;
    double width;
    const char* outlines;
};

const Drawing kE13bDrawings[] = {
    {'0', 7, "(7,0) (7,9) (0,9) (0,0); (1,1) (1,8) (6,8) (6,1)"},
    {'1', 4, "(4,0) (4,4) (2,4) (2,9) (0,9) (0,7.5) (1,7.5) (1,4) (0,4) (0,0)"},
    {'2', 4, "(0,0) (4,0) (4,1) (1,1) (1,4) (4,4) (4,9) (0,9) (0,8) (3,8) (3,5) (0,5)"},
    {'3', 5, "(5,0) (5,4.5) (4,4.5) (4,9) (0,9) (0,8) (3,8) (3,5) (0,5) (0,4) (3,4) (3,1) (0,1) (0,0)"},
    {'4', 6, "(6,0) (6,4) (4,4) (4,3) (2,3) (2,9) (0,9) (0,2) (4,2) (4,0)"},
    {'5', 5, "(5,0) (5,5) (1,5) (1,8) (5,8) (5,9) (0,9) (0,4) (4,4) (4,1) (0,1) (0,0)"},
    {'6', 6, "(6,0) (6,4) (1,4) (1,8) (3,8) (3,6.5) (4,6.5) (4,9) (0,9) (0,0); (1,1) (1,3) (5,3) (5,1)"},
    {'7', 5,
     "(3,0) (3,3.85) (3.31,4.31) (4.69,4.86) (5,5.32) (5,9) (0,9) (0,6) (1,6) (1,8) (4,8) (4,6) (3.69,5.54) "
     "(2.31,4.96) (2,4.5) (2,0)"},
    {'8', 7,
     "(7,0) (7,4.5) (6,4.5) (6,9) (1,9) (1,4.5) (0,4.5) (0,0); (2,1) (2,4) (5,4) (5,1); (2,5) (2,8) (5,8) (5,5)"},
    {'9', 6, "(6,0) (6,9) (0,9) (0,4) (4,4) (4,0); (1,5) (1,8) (5,8) (5,5)"},
    {':', 7, "(2,1.5) (2,7.5) (0,7.5) (0,1.5); (7,0) (7,3) (4,3) (4,0); (7,6) (7,9) (4,9) (4,6)"},
    {';', 7, "(2,0) (2,4) (0,4) (0,0); (4,2.26) (4,6.76) (3,6.76) (3,2.26); (7,5) (7,9) (5,9) (5,5)"},
    {'<', 7, "(1,1.5) (1,7.5) (0,7.5) (0,1.5); (3,1.5) (3,7.5) (2,7.5) (2,1.5); (7,4.5) (7,8.5) (4,8.5) (4,4.5)"},
    {'=', 7, "(2,2.5) (2,6.5) (0,6.5) (0,2.5); (5,2.5) (5,6.5) (3,6.5) (3,2.5); (7,2.5) (7,6.5) (6,6.5) (6,2.5)"},
};

struct Point {
    double x, y;
};
using Polygon = std::vector<Point>;

std::vector<Polygon> ParseOutlines(const std::string& text) {
    std::vector<Polygon> polygons(1);
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == ';') polygons.emplace_back();
        if (text[at] != '(') continue;
        Point p{};
        EXPECT_EQ(std::sscanf(text.c_str() + at, "(%lf,%lf)", &p.x, &p.y), 2) << text.substr(at);
        polygons.back().push_back(p);
    }
    return polygons;
}

// Inside the drawing, by the even-odd rule over its polygons.
bool Inked(const std::vector<Polygon>& drawing, Point p) {
    bool inside = false;
    for (const Polygon& polygon : drawing)
        for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
            if ((polygon[i].y > p.y) != (polygon[j].y > p.y) && p.x < polygon[j].x + (p.y - polygon[j].y) *
                                                                                         (polygon[i].x - polygon[j].x) /
                                                                                         (polygon[i].y - polygon[j].y))
                inside = !inside;
    return inside;
}

// Every E-13B glyph rendered finely lies where its drawing puts it, to a tenth of a square:
// its right edge 8.32 squares into the pitch cell, each edge of the drawing within a tenth of
// a square (ink a tenth inside it, paper a tenth outside), the ink of each square as drawn, and
// each right-angled corner rounded (the corner's tip, a tenth of a square in, taken away
// outside, filled inside).
TEST(CodelineModel, E13bGlyphsFollowTheirDrawingsToATenthOfASquare) {
    const FontGeometry& e13b = Geometry(Font::E13B);
    EXPECT_DOUBLE_EQ(e13b.pitch, 0.125);
    EXPECT_NEAR(e13b.height, 0.117, 1e-12);
    ASSERT_EQ(e13b.symbols.size(), std::size(kE13bDrawings));
    constexpr double kDpi = 1300, kSquare = 0.013 * kDpi, kTenth = 0.1;
    for (const Drawing& d : kE13bDrawings) {
        SCOPED_TRACE(std::string("glyph ") + d.symbol);
        const std::vector<Polygon> drawing = ParseOutlines(d.outlines);
        const GlyphBitmap bitmap = RenderGlyph(Font::E13B, d.symbol, kDpi);
        const double margin = 8.32 - d.width;
        // The rendered ink at a point of the drawing's grid.
        const auto rendered = [&](Point p) {
            const int x = static_cast<int>(std::floor((margin + p.x) * kSquare));
            const int y = static_cast<int>(std::floor((9 - p.y) * kSquare));
            if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return false;
            return bitmap.coverage[static_cast<size_t>(y) * bitmap.width + x] >= 128;
        };
        // Extent: the first and last inked columns.
        int first = bitmap.width, last = -1;
        for (int y = 0; y < bitmap.height; ++y)
            for (int x = 0; x < bitmap.width; ++x)
                if (bitmap.coverage[static_cast<size_t>(y) * bitmap.width + x] >= 128)
                    first = std::min(first, x), last = std::max(last, x);
        EXPECT_NEAR(first / kSquare, margin, kTenth);
        EXPECT_NEAR((last + 1) / kSquare, 8.32, kTenth);
        // Edges.
        for (const Polygon& polygon : drawing)
            for (size_t i = 0; i < polygon.size(); ++i) {
                const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
                const double length = std::hypot(b.x - a.x, b.y - a.y);
                const Point middle{(a.x + b.x) / 2, (a.y + b.y) / 2};
                const Point normal{-(b.y - a.y) / length * kTenth, (b.x - a.x) / length * kTenth};
                const Point left{middle.x + normal.x, middle.y + normal.y};
                const Point right{middle.x - normal.x, middle.y - normal.y};
                ASSERT_NE(Inked(drawing, left), Inked(drawing, right));
                EXPECT_EQ(rendered(left), Inked(drawing, left)) << "edge at " << middle.x << "," << middle.y;
                EXPECT_EQ(rendered(right), Inked(drawing, right)) << "edge at " << middle.x << "," << middle.y;
            }
        // Squares, away from the drawing's edges.
        for (double y = 0.25; y < 9; y += 0.5)
            for (double x = 0.25; x < d.width; x += 0.5) {
                bool nearEdge = false;
                for (const Polygon& polygon : drawing)
                    for (size_t i = 0; i < polygon.size(); ++i) {
                        const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
                        const double dx = b.x - a.x, dy = b.y - a.y;
                        const double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                        nearEdge |= std::hypot(a.x + t * dx - x, a.y + t * dy - y) < 0.2;
                    }
                if (nearEdge) continue;
                EXPECT_EQ(rendered({x, y}), Inked(drawing, {x, y})) << "square at " << x << "," << y;
            }
        // Right-angled corners whose edges are a square long or more: rounded.
        for (const Polygon& polygon : drawing)
            for (size_t i = 0; i < polygon.size(); ++i) {
                const Point a = polygon[(i + polygon.size() - 1) % polygon.size()], p = polygon[i],
                            b = polygon[(i + 1) % polygon.size()];
                const Point in{p.x - a.x, p.y - a.y}, out{b.x - p.x, b.y - p.y};
                const double inLength = std::hypot(in.x, in.y), outLength = std::hypot(out.x, out.y);
                if (std::abs(in.x * out.x + in.y * out.y) > 1e-9 || inLength < 1 || outLength < 1) continue;
                // Into the corner's right angle, between its two edges.
                const Point tip{p.x + (out.x / outLength - in.x / inLength) * kTenth,
                                p.y + (out.y / outLength - in.y / inLength) * kTenth};
                EXPECT_NE(rendered(tip), Inked(drawing, tip)) << "corner at " << p.x << "," << p.y;
            }
    }
    EXPECT_FALSE(HasGlyph(Font::E13B, '>'));
    EXPECT_FALSE(HasGlyph(Font::E13B, ' '));
    EXPECT_THROW(GlyphOutline(Font::E13B, '?'), std::invalid_argument);
}

// The held-out drawing is another drawing of the same glyphs: at 300 dpi its ink covers most of
// the model's glyph of the same symbol (a stroke put together wrongly would not), more than that
// of any other symbol, but not all of it (it is not the same drawing). Its CMC-7 shapes are
// drawn apart from the model's, so they share less of it than the E-13B strokes do, which both
// draw from the same figures.
TEST(CodelineModel, TheHeldOutDrawingIsAnotherDrawingOfTheSameGlyphs) {
    const auto overlap = [](const GlyphBitmap& a, const GlyphBitmap& b) {
        long both = 0, either = 0;
        for (size_t i = 0; i < a.coverage.size(); ++i) {
            both += a.coverage[i] >= 128 && b.coverage[i] >= 128;
            either += a.coverage[i] >= 128 || b.coverage[i] >= 128;
        }
        return double(both) / double(either);
    };
    for (const Font font : {Font::E13B, Font::CMC7})
        for (const char symbol : Geometry(font).symbols) {
            SCOPED_TRACE(std::string("glyph ") + symbol);
            const GlyphBitmap model = RenderGlyph(font, symbol, 300), heldOut = RenderHeldOutGlyph(font, symbol, 300);
            ASSERT_EQ(model.coverage.size(), heldOut.coverage.size());
            const double own = overlap(model, heldOut);
            EXPECT_GT(own, font == Font::E13B ? 0.85 : 0.6);
            long different = 0;
            for (size_t i = 0; i < model.coverage.size(); ++i) different += model.coverage[i] != heldOut.coverage[i];
            EXPECT_GT(different, 10);
            for (const char other : Geometry(font).symbols) {
                if (other == symbol) continue;
                EXPECT_GT(own, overlap(RenderGlyph(font, other, 300), heldOut) + 0.1) << other;
            }
        }
    EXPECT_THROW(RenderHeldOutGlyph(Font::E13B, '>', 200), std::invalid_argument);
}

// The CMC-7 figures: seven bars whose axes stand 0.30 mm apart at a short interval and 0.50 mm
// at a long one; digits 2.85 mm high, symbols 2.70 mm, standing in the middle of the digits'
// height. The code: which two intervals are long, counted in the order the magnetic head meets
// them (from the character's right), for each symbol.
TEST(CodelineModel, Cmc7GlyphsAreSevenBarsWithTheirCodesLongIntervals) {
    const std::map<char, std::pair<int, int>> readOrderCode = {
        {'1', {2, 6}}, {'2', {4, 5}}, {'3', {4, 6}}, {'4', {3, 6}}, {'5', {2, 3}},
        {'6', {2, 4}}, {'7', {5, 6}}, {'8', {2, 5}}, {'9', {3, 5}}, {'0', {3, 4}},
        {':', {1, 6}}, {';', {1, 5}}, {'<', {1, 4}}, {'=', {1, 3}}, {'>', {1, 2}}};
    ASSERT_EQ(Geometry(Font::CMC7).symbols.size(), readOrderCode.size());
    for (const char symbol : Geometry(Font::CMC7).symbols) {
        SCOPED_TRACE(std::string("glyph ") + symbol);
        // The model, the held-out drawing and drawings varied as the readers are trained on.
        for (const int drawing : {0, 1, 2, 3, 4}) {
            const bool heldOut = drawing == 1, varied = drawing > 1;
            SCOPED_TRACE(heldOut ? "held-out" : varied ? "varied " + std::to_string(drawing) : "model");
            // The bars as the 2400 dpi bitmap shows them: the columns holding ink, in runs.
            const double dpi = 2400;
            const GlyphBitmap bitmap =
                heldOut  ? RenderHeldOutGlyph(Font::CMC7, symbol, dpi)
                : varied ? RenderOutline(Font::CMC7,
                                         VariedGlyphOutline(Font::CMC7, symbol,
                                                            {0.1, 1.0 + drawing, static_cast<uint32_t>(drawing), 0.08}),
                                         dpi)
                         : RenderGlyph(Font::CMC7, symbol, dpi);
            std::vector<double> ink(size_t(bitmap.width), 0);
            int top = bitmap.height, bottom = -1;
            for (int y = 0; y < bitmap.height; ++y)
                for (int x = 0; x < bitmap.width; ++x) {
                    const uint8_t c = bitmap.coverage[size_t(y) * bitmap.width + x];
                    ink[size_t(x)] += c / 255.0;
                    if (c >= 128) top = std::min(top, y), bottom = std::max(bottom, y);
                }
            std::vector<double> axes;  // millimetres
            for (int x = 0; x < bitmap.width;) {
                if (ink[size_t(x)] < 1) {
                    ++x;
                    continue;
                }
                double sum = 0, weight = 0;
                for (; x < bitmap.width && ink[size_t(x)] >= 1; ++x)
                    sum += (x + 0.5) * ink[size_t(x)], weight += ink[size_t(x)];
                axes.push_back(sum / weight / dpi * 25.4);
            }
            ASSERT_EQ(axes.size(), 7u);
            std::set<int> longOnes;
            for (int interval = 1; interval <= 6; ++interval) {
                const double apart = axes[size_t(7 - interval)] - axes[size_t(6 - interval)];
                if (apart > 0.4) longOnes.insert(interval);
                EXPECT_NEAR(apart, apart > 0.4 ? 0.50 : 0.30, 0.02) << interval;
            }
            const auto code = readOrderCode.at(symbol);
            EXPECT_EQ(longOnes, (std::set<int>{code.first, code.second}));
            const bool digit = symbol >= '0' && symbol <= '9';
            const double height = (bottom - top + 1) / dpi * 25.4, middle = (top + bottom + 1) / 2.0 / dpi * 25.4;
            if (varied) {
                // Within the character's height still.
                EXPECT_LE(height, (digit ? 2.85 : 2.70) + 0.1);
                continue;
            }
            EXPECT_NEAR(height, digit ? 2.85 : 2.70, 0.03);
            EXPECT_NEAR(middle, 2.85 / 2, 0.03);
        }
        const LongIntervals fromLeft = Cmc7LongIntervals(symbol);
        const auto code = readOrderCode.at(symbol);
        EXPECT_EQ(std::set<int>({7 - fromLeft.first, 7 - fromLeft.second}), (std::set<int>{code.first, code.second}));
    }
    EXPECT_THROW(Cmc7LongIntervals('?'), std::invalid_argument);
}

// A varied CMC-7 drawing moves the ends of the bars' pieces, each by its own amount, and never
// lets two pieces of a bar overlap (by the even-odd rule the overlap would be a hole); with
// another roundness too.
TEST(CodelineModel, VariedCmc7DrawingsMoveThePiecesEndsApart) {
    const auto area = [](const std::vector<Contour>& outline) {
        double sum = 0;
        for (const Contour& c : outline) {
            double twice = 0;
            for (size_t i = 0; i < c.size(); ++i)
                twice += c[i].x * c[(i + 1) % c.size()].y - c[(i + 1) % c.size()].x * c[i].y;
            sum += std::abs(twice) / 2;
        }
        return sum;
    };
    const double dpi = 2400;
    for (const char symbol : Geometry(Font::CMC7).symbols)
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE(std::string("glyph ") + symbol + " seed " + std::to_string(seed));
            const std::vector<Contour> model = GlyphOutline(Font::CMC7, symbol);
            const std::vector<Contour> varied = VariedGlyphOutline(Font::CMC7, symbol, {0.1, 0, seed});
            ASSERT_EQ(varied.size(), model.size());
            double moved = 0;
            for (size_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ(varied[i].size(), model[i].size());
                for (size_t k = 0; k < model[i].size(); ++k) {
                    EXPECT_EQ(varied[i][k].x, model[i][k].x);
                    // Up to a tenth of the 2.85 mm height.
                    EXPECT_LE(std::abs(varied[i][k].y - model[i][k].y) * 25.4, 0.285 + 1e-9);
                    moved = std::max(moved, std::abs(varied[i][k].y - model[i][k].y) * 25.4);
                }
            }
            EXPECT_GT(moved, 0.05);
            for (const double roundness : {0.0, 2.0, 6.0}) {
                const std::vector<Contour> drawn = VariedGlyphOutline(Font::CMC7, symbol, {0.1, roundness, seed});
                const GlyphBitmap bitmap = RenderOutline(Font::CMC7, drawn, dpi);
                double covered = 0;
                for (uint8_t c : bitmap.coverage) covered += c / 255.0;
                EXPECT_NEAR(covered / (dpi * dpi), area(drawn), area(drawn) * 0.01) << roundness;
            }
        }
}

TEST(CodelineModel, BitmapsCoverTheCellWithTheGlyphsInk) {
    for (Font font : {Font::E13B, Font::CMC7})
        for (double dpi : {200.0, 300.0}) {
            const GlyphBitmap bitmap = RenderGlyph(font, '0', dpi);
            EXPECT_EQ(bitmap.width, static_cast<int>(std::ceil(0.125 * dpi)));
            EXPECT_EQ(bitmap.height, static_cast<int>(std::ceil(Geometry(font).height * dpi - 1e-9)));
            // The outlines' area (the shoelace sum of each, a hole's taken off).
            double area = 0, covered = 0;
            for (const Contour& c : GlyphOutline(font, '0')) {
                double twice = 0;
                for (size_t i = 0; i < c.size(); ++i)
                    twice += c[i].x * c[(i + 1) % c.size()].y - c[(i + 1) % c.size()].x * c[i].y;
                area += twice / 2 * dpi * dpi;
            }
            area = std::abs(area);
            for (uint8_t c : bitmap.coverage) covered += c / 255.0;
            EXPECT_NEAR(covered, area, area * 0.01);
        }
    EXPECT_THROW(RenderGlyph(Font::E13B, '0', 0), std::invalid_argument);
}

TEST(CodelineModel, TheSignalFollowsTheInkEdgesInReadingOrder) {
    SignalOptions clean;
    const MagneticSignal signal = SynthesizeSignal("1 0", clean);
    ASSERT_EQ(signal.characters.size(), 2u);
    EXPECT_EQ(signal.characters[0].symbol, '0');  // the head meets the right end first
    EXPECT_EQ(signal.characters[1].symbol, '1');
    // Characters stand by their right edges, two pitches apart.
    EXPECT_NEAR(static_cast<double>(signal.characters[1].firstSample - signal.characters[0].firstSample), 245, 1);
    // The "0" is entered by a full-height stroke whose rounded corners make its edge a little
    // softer than a square one: a pulse of nearly the head's amplitude; the "1" by its foot,
    // four squares of nine high.
    const auto pulse = [&](size_t edge) {
        return *std::max_element(signal.samples.begin() + static_cast<long>(edge) - 10,
                                 signal.samples.begin() + static_cast<long>(edge) + 10);
    };
    EXPECT_NEAR(pulse(signal.characters[0].firstSample), 0.9 * clean.head.amplitude, 0.1 * clean.head.amplitude);
    EXPECT_NEAR(pulse(signal.characters[1].firstSample), 0.9 * 4 / 9 * clean.head.amplitude,
                0.1 * clean.head.amplitude);
    EXPECT_NEAR(static_cast<double>(signal.samples.size()), 6.0 * 980, 2);

    clean.direction = ReadDirection::LeftToRight;
    EXPECT_EQ(SynthesizeSignal("1 0", clean).characters[0].symbol, '1');
}

TEST(CodelineModel, TheSameSeedGivesTheSameSignal) {
    const SignalOptions a = RealisticOptions(Font::E13B, 1, 42);
    EXPECT_EQ(SynthesizeSignal("0123", a).samples, SynthesizeSignal("0123", a).samples);
    EXPECT_NE(SynthesizeSignal("0123", a).samples,
              SynthesizeSignal("0123", RealisticOptions(Font::E13B, 1, 43)).samples);
}

TEST(CodelineModel, RefusesWhatCannotBePrinted) {
    SignalOptions options;
    EXPECT_THROW(SynthesizeSignal("12?4", options), std::invalid_argument);
    EXPECT_THROW(SynthesizeSignal("12>", options), std::invalid_argument);
    options.damage.push_back({4, 0, 1, -1});
    EXPECT_THROW(SynthesizeSignal("1234", options), std::invalid_argument);
    EXPECT_THROW(ScannerHead(4), std::invalid_argument);
}

}  // namespace
