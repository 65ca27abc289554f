// E-13B and CMC-7 glyph tables and their outlines and bitmaps.
#include "codeline/CodelineGlyphs.h"

#include "Cmc7Drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace codeline {

namespace {

constexpr double kMillimetre = 1.0 / 25.4;

// E-13B: the grid square of 0.013 in, 9 of them high; every character's right edge 8.32
// squares from the left of its pitch cell; corners rounded with half a square.
constexpr double kE13bSquare = 0.013;
constexpr double kE13bRows = 9;
constexpr double kE13bRightEdge = 8.32;
constexpr double kE13bCornerRadius = 0.5;

struct GridPoint {
    double x;  // squares to the right of the character's left edge
    double y;  // squares up from its bottom
};

struct E13bGlyph {
    char symbol;
    double width;                                  // squares
    std::vector<std::vector<GridPoint>> outlines;  // the drawing's polygons; a second or third is a hole or stroke
};

// The polygons of the font's character drawings.
// clang-format off
const E13bGlyph kE13b[] = {
    {'0', 7, {{{7, 0}, {7, 9}, {0, 9}, {0, 0}}, {{1, 1}, {1, 8}, {6, 8}, {6, 1}}}},
    {'1', 4, {{{4, 0}, {4, 4}, {2, 4}, {2, 9}, {0, 9}, {0, 7.5}, {1, 7.5}, {1, 4}, {0, 4}, {0, 0}}}},
    {'2', 4, {{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {4, 4}, {4, 9}, {0, 9}, {0, 8}, {3, 8}, {3, 5}, {0, 5}}}},
    {'3', 5, {{{5, 0}, {5, 4.5}, {4, 4.5}, {4, 9}, {0, 9}, {0, 8}, {3, 8}, {3, 5}, {0, 5}, {0, 4}, {3, 4}, {3, 1},
               {0, 1}, {0, 0}}}},
    {'4', 6, {{{6, 0}, {6, 4}, {4, 4}, {4, 3}, {2, 3}, {2, 9}, {0, 9}, {0, 2}, {4, 2}, {4, 0}}}},
    {'5', 5, {{{5, 0}, {5, 5}, {1, 5}, {1, 8}, {5, 8}, {5, 9}, {0, 9}, {0, 4}, {4, 4}, {4, 1}, {0, 1}, {0, 0}}}},
    {'6', 6, {{{6, 0}, {6, 4}, {1, 4}, {1, 8}, {3, 8}, {3, 6.5}, {4, 6.5}, {4, 9}, {0, 9}, {0, 0}},
              {{1, 1}, {1, 3}, {5, 3}, {5, 1}}}},
    {'7', 5, {{{3, 0}, {3, 3.85}, {3.31, 4.31}, {4.69, 4.86}, {5, 5.32}, {5, 9}, {0, 9}, {0, 6}, {1, 6}, {1, 8},
               {4, 8}, {4, 6}, {3.69, 5.54}, {2.31, 4.96}, {2, 4.5}, {2, 0}}}},
    {'8', 7, {{{7, 0}, {7, 4.5}, {6, 4.5}, {6, 9}, {1, 9}, {1, 4.5}, {0, 4.5}, {0, 0}},
              {{2, 1}, {2, 4}, {5, 4}, {5, 1}}, {{2, 5}, {2, 8}, {5, 8}, {5, 5}}}},
    {'9', 6, {{{6, 0}, {6, 9}, {0, 9}, {0, 4}, {4, 4}, {4, 0}}, {{1, 5}, {1, 8}, {5, 8}, {5, 5}}}},
    {':', 7, {{{2, 1.5}, {2, 7.5}, {0, 7.5}, {0, 1.5}}, {{7, 0}, {7, 3}, {4, 3}, {4, 0}}, {{7, 6}, {7, 9}, {4, 9}, {4, 6}}}},
    {';', 7, {{{2, 0}, {2, 4}, {0, 4}, {0, 0}}, {{4, 2.26}, {4, 6.76}, {3, 6.76}, {3, 2.26}},
              {{7, 5}, {7, 9}, {5, 9}, {5, 5}}}},
    {'<', 7, {{{1, 1.5}, {1, 7.5}, {0, 7.5}, {0, 1.5}}, {{3, 1.5}, {3, 7.5}, {2, 7.5}, {2, 1.5}},
              {{7, 4.5}, {7, 8.5}, {4, 8.5}, {4, 4.5}}}},
    {'=', 7, {{{2, 2.5}, {2, 6.5}, {0, 6.5}, {0, 2.5}}, {{5, 2.5}, {5, 6.5}, {3, 6.5}, {3, 2.5}},
              {{7, 2.5}, {7, 6.5}, {6, 6.5}, {6, 2.5}}}},
};
// clang-format on

// A polygon with every corner replaced by the arc of radius `radius` that touches both its
// edges (on the side the outline turns to, so that outside corners lose ink and inside corners
// gain it), the arc drawn as pieces of at most 1/16 of a half turn. An arc never takes more
// than half of either edge.
std::vector<GridPoint> RoundCorners(const std::vector<GridPoint>& polygon, double radius) {
    std::vector<GridPoint> rounded;
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        const GridPoint a = polygon[(i + n - 1) % n], p = polygon[i], b = polygon[(i + 1) % n];
        const double inX = p.x - a.x, inY = p.y - a.y, outX = b.x - p.x, outY = b.y - p.y;
        const double inLength = std::hypot(inX, inY), outLength = std::hypot(outX, outY);
        const double ux = inX / inLength, uy = inY / inLength, vx = outX / outLength, vy = outY / outLength;
        const double cross = ux * vy - uy * vx, dot = ux * vx + uy * vy;
        const double turn = std::atan2(std::abs(cross), dot);  // 0 straight on, pi back
        if (turn < 1e-6) {
            rounded.push_back(p);
            continue;
        }
        double reach = radius * std::tan(turn / 2);
        reach = std::min({reach, inLength / 2, outLength / 2});
        const double r = reach / std::tan(turn / 2);
        const double side = cross > 0 ? 1 : -1;  // the arc's centre lies to the left of a left turn
        const GridPoint start{p.x - ux * reach, p.y - uy * reach};
        const GridPoint centre{start.x - side * uy * r, start.y + side * ux * r};
        const double from = std::atan2(start.y - centre.y, start.x - centre.x);
        const int pieces = std::max(2, static_cast<int>(std::ceil(turn / (std::numbers::pi / 16))));
        for (int k = 0; k <= pieces; ++k) {
            const double angle = from + side * turn * k / pieces;
            rounded.push_back({centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)});
        }
    }
    return rounded;
}

const FontGeometry kE13bGeometry{0.125, kE13bRows* kE13bSquare, "0123456789:;<="};
const FontGeometry kCmc7Geometry{0.125, cmc7::kDigitHeight* kMillimetre, "0123456789:;<=>"};

const E13bGlyph* FindE13b(char symbol) {
    for (const E13bGlyph& glyph : kE13b)
        if (glyph.symbol == symbol) return &glyph;
    return nullptr;
}

[[noreturn]] void Unknown(char symbol) {
    throw std::invalid_argument(std::string("no code-line glyph for '") + symbol + "'");
}

// Ink shares of the pixels of `bitmap` from `outline` at `dpi`: each pixel row is cut by 16
// lines, and on each line the stretches inside the outline (by the even-odd rule) are added
// to the pixels they cross by the length they cross them.
void Fill(const std::vector<Contour>& outline, double dpi, GlyphBitmap& bitmap) {
    constexpr int kLines = 16;
    std::vector<double> share(static_cast<size_t>(bitmap.width) * bitmap.height, 0.0);
    std::vector<double> crossings;
    for (int y = 0; y < bitmap.height; ++y)
        for (int line = 0; line < kLines; ++line) {
            const double at = (y + (line + 0.5) / kLines) / dpi;
            crossings.clear();
            for (const Contour& contour : outline)
                for (size_t i = 0; i < contour.size(); ++i) {
                    const OutlinePoint& p = contour[i];
                    const OutlinePoint& q = contour[(i + 1) % contour.size()];
                    if ((p.y <= at) != (q.y <= at))
                        crossings.push_back((p.x + (at - p.y) * (q.x - p.x) / (q.y - p.y)) * dpi);
                }
            std::sort(crossings.begin(), crossings.end());
            for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
                const double from = std::max(crossings[i], 0.0), to = std::min(crossings[i + 1], double(bitmap.width));
                for (int x = static_cast<int>(from); x < bitmap.width && x < to; ++x)
                    share[static_cast<size_t>(y) * bitmap.width + x] +=
                        (std::min<double>(to, x + 1) - std::max<double>(from, x)) / kLines;
            }
        }
    bitmap.coverage.resize(share.size());
    std::transform(share.begin(), share.end(), bitmap.coverage.begin(),
                   [](double s) { return static_cast<uint8_t>(std::lround(std::clamp(s, 0.0, 1.0) * 255)); });
}

}  // namespace

const FontGeometry& Geometry(Font font) { return font == Font::E13B ? kE13bGeometry : kCmc7Geometry; }

bool HasGlyph(Font font, char symbol) {
    return font == Font::E13B ? FindE13b(symbol) != nullptr : cmc7::LongIntervalsOf(symbol).first != 0;
}

LongIntervals Cmc7LongIntervals(char symbol) {
    const LongIntervals code = cmc7::LongIntervalsOf(symbol);
    if (code.first == 0) Unknown(symbol);
    return code;
}

std::vector<Contour> GlyphOutline(Font font, char symbol) {
    std::vector<Contour> outline;
    if (font == Font::E13B) {
        const E13bGlyph* glyph = FindE13b(symbol);
        if (!glyph) Unknown(symbol);
        const double left = kE13bRightEdge - glyph->width;
        for (const std::vector<GridPoint>& polygon : glyph->outlines) {
            Contour contour;
            for (const GridPoint& p : RoundCorners(polygon, kE13bCornerRadius))
                contour.push_back({(left + p.x) * kE13bSquare, (kE13bRows - p.y) * kE13bSquare});
            outline.push_back(std::move(contour));
        }
        return outline;
    }
    if (!HasGlyph(font, symbol)) Unknown(symbol);
    return cmc7::Outline(symbol);
}

std::vector<Contour> VariedGlyphOutline(Font font, char symbol, const GlyphVariation& variation) {
    if (font == Font::E13B) return GlyphOutline(font, symbol);
    if (!HasGlyph(font, symbol)) Unknown(symbol);
    return cmc7::Outline(symbol, variation);
}

InkBounds GlyphBounds(Font font, char symbol) {
    InkBounds bounds{1, 1, 0, 0};
    for (const Contour& contour : GlyphOutline(font, symbol))
        for (const OutlinePoint& p : contour) {
            bounds.left = std::min(bounds.left, p.x);
            bounds.right = std::max(bounds.right, p.x);
            bounds.top = std::min(bounds.top, p.y);
            bounds.bottom = std::max(bounds.bottom, p.y);
        }
    return bounds;
}

double InkAcross(const std::vector<Contour>& outline, double x) {
    std::vector<double> crossings;
    for (const Contour& contour : outline)
        for (size_t i = 0; i < contour.size(); ++i) {
            const OutlinePoint& p = contour[i];
            const OutlinePoint& q = contour[(i + 1) % contour.size()];
            if ((p.x <= x) != (q.x <= x)) crossings.push_back(p.y + (x - p.x) * (q.y - p.y) / (q.x - p.x));
        }
    std::sort(crossings.begin(), crossings.end());
    double length = 0;
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) length += crossings[i + 1] - crossings[i];
    return length;
}

GlyphBitmap RenderGlyph(Font font, char symbol, double dpi) {
    return RenderOutline(font, GlyphOutline(font, symbol), dpi);
}

GlyphBitmap RenderOutline(Font font, const std::vector<Contour>& outline, double dpi) {
    if (!(dpi > 0)) throw std::invalid_argument("resolution must be positive");
    const FontGeometry& geometry = Geometry(font);
    GlyphBitmap bitmap;
    bitmap.width = static_cast<int>(std::ceil(geometry.pitch * dpi - 1e-9));
    bitmap.height = static_cast<int>(std::ceil(geometry.height * dpi - 1e-9));
    Fill(outline, dpi, bitmap);
    return bitmap;
}

}  // namespace codeline
