// The held-out drawing of the code-line glyphs: strokes on a fine raster, rounded by
// morphology, averaged down.
#include "codeline/HeldOutGlyphs.h"

#include "Cmc7Drawing.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace codeline {
namespace {

constexpr double kSquare = 0.013;  // inches
constexpr int kPoints = 16;        // raster points a square
constexpr double kPointsPerInch = kPoints / kSquare;
constexpr double kE13bRightEdge = 8.32;  // squares into the pitch cell

// A stroke on the grid: squares, x to the right, y up from the character's bottom.
struct Stroke {
    double x0, y0, x1, y1;
};

struct E13bStrokes {
    char symbol;
    double width;
    std::vector<Stroke> strokes;
};

// clang-format off
const E13bStrokes kE13b[] = {
    {'0', 7, {{0, 0, 7, 1}, {0, 8, 7, 9}, {0, 0, 1, 9}, {6, 0, 7, 9}}},
    {'1', 4, {{0, 0, 4, 4}, {1, 4, 2, 9}, {0, 7.5, 1, 9}}},
    {'2', 4, {{0, 0, 4, 1}, {0, 1, 1, 5}, {0, 4, 4, 5}, {3, 5, 4, 9}, {0, 8, 4, 9}}},
    {'3', 5, {{0, 0, 5, 1}, {3, 1, 5, 4.5}, {0, 4, 3, 5}, {3, 4.5, 4, 9}, {0, 8, 4, 9}}},
    {'4', 6, {{0, 2, 2, 9}, {0, 2, 4, 3}, {4, 0, 6, 4}}},
    {'5', 5, {{0, 0, 5, 1}, {4, 0, 5, 5}, {0, 4, 5, 5}, {0, 4, 1, 9}, {0, 8, 5, 9}}},
    {'6', 6, {{0, 0, 6, 1}, {0, 3, 6, 4}, {0, 0, 1, 9}, {5, 0, 6, 4}, {0, 8, 4, 9}, {3, 6.5, 4, 9}}},
    {'7', 5, {{2, 0, 3, 4.2}, {0, 8, 5, 9}, {0, 6, 1, 9}, {4, 5.6, 5, 9}}},
    {'8', 7, {{0, 0, 7, 1}, {0, 0, 2, 4.5}, {5, 0, 7, 4.5}, {0, 4, 7, 4.5}, {1, 4.5, 6, 5}, {1, 4.5, 2, 9},
              {5, 4.5, 6, 9}, {1, 8, 6, 9}}},
    {'9', 6, {{4, 0, 6, 9}, {0, 4, 6, 5}, {0, 4, 1, 9}, {0, 8, 6, 9}}},
    {':', 7, {{0, 1.5, 2, 7.5}, {4, 0, 7, 3}, {4, 6, 7, 9}}},
    {';', 7, {{0, 0, 2, 4}, {3, 2.26, 4, 6.76}, {5, 5, 7, 9}}},
    {'<', 7, {{0, 1.5, 1, 7.5}, {2, 1.5, 3, 7.5}, {4, 4.5, 7, 8.5}}},
    {'=', 7, {{0, 2.5, 2, 6.5}, {3, 2.5, 5, 6.5}, {6, 2.5, 7, 6.5}}},
};
// clang-format on

// The 7's slanted stroke, from the top of its stem to the foot of its right stroke.
struct GridPoint {
    double x, y;
};
const GridPoint kSevenBand[] = {{2, 4.2}, {3, 3.85}, {5, 5.6}, {4, 6}};

bool InsideConvex(const GridPoint (&polygon)[4], double x, double y) {
    for (int i = 0; i < 4; ++i) {
        const GridPoint a = polygon[i], b = polygon[(i + 1) % 4];
        if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0) return false;
    }
    return true;
}

struct Raster {
    int width = 0, height = 0;
    std::vector<uint8_t> ink;  // 1 ink
};

// Squared distance of every point to the nearest point whose ink equals `target` (Felzenszwalb
// and Huttenlocher's two passes of lower envelopes of parabolas).
std::vector<double> SquaredDistances(const Raster& r, uint8_t target) {
    const double far = 1e12;
    const int w = r.width, h = r.height;
    std::vector<double> d(size_t(w) * size_t(h));
    for (size_t i = 0; i < d.size(); ++i) d[i] = r.ink[i] == target ? 0 : far;
    const auto pass = [&](int length, const auto& get, const auto& set) {
        const size_t n = static_cast<size_t>(length);
        std::vector<double> f(n), out(n), z(n + 1);
        std::vector<int> v(n);
        for (int q = 0; q < length; ++q) f[size_t(q)] = get(q);
        int k = 0;
        v[0] = 0;
        z[0] = -std::numeric_limits<double>::infinity();
        z[1] = std::numeric_limits<double>::infinity();
        const auto cross = [&](int q, int p) {
            return ((f[size_t(q)] + double(q) * q) - (f[size_t(p)] + double(p) * p)) / (2.0 * q - 2.0 * p);
        };
        for (int q = 1; q < length; ++q) {
            double s = cross(q, v[size_t(k)]);
            while (s <= z[size_t(k)]) s = cross(q, v[size_t(--k)]);
            ++k;
            v[size_t(k)] = q;
            z[size_t(k)] = s;
            z[size_t(k) + 1] = std::numeric_limits<double>::infinity();
        }
        k = 0;
        for (int q = 0; q < length; ++q) {
            while (z[size_t(k) + 1] < q) ++k;
            const int p = v[size_t(k)];
            out[size_t(q)] = double(q - p) * (q - p) + f[size_t(p)];
        }
        for (int q = 0; q < length; ++q) set(q, out[size_t(q)]);
    };
    for (int x = 0; x < w; ++x)
        pass(
            h, [&](int y) { return d[size_t(y) * w + x]; }, [&](int y, double value) { d[size_t(y) * w + x] = value; });
    for (int y = 0; y < h; ++y)
        pass(
            w, [&](int x) { return d[size_t(y) * w + x]; }, [&](int x, double value) { d[size_t(y) * w + x] = value; });
    return d;
}

// Points of `r` within `radius` of the ink become ink (grow), or points within `radius` of the
// paper become paper (shrink).
void Grow(Raster& r, double radius) {
    const std::vector<double> toInk = SquaredDistances(r, 1);
    for (size_t i = 0; i < r.ink.size(); ++i) r.ink[i] = toInk[i] <= radius * radius;
}
void Shrink(Raster& r, double radius) {
    const std::vector<double> toPaper = SquaredDistances(r, 0);
    for (size_t i = 0; i < r.ink.size(); ++i) r.ink[i] = toPaper[i] > radius * radius;
}

// Opening rounds the outside corners, closing the inside ones.
void Round(Raster& r, double radius) {
    Shrink(r, radius);
    Grow(r, radius);
    Grow(r, radius);
    Shrink(r, radius);
}

Raster DrawE13b(char symbol) {
    const E13bStrokes* glyph = nullptr;
    for (const E13bStrokes& g : kE13b)
        if (g.symbol == symbol) glyph = &g;
    if (!glyph) throw std::invalid_argument(std::string("no code-line glyph for '") + symbol + "'");
    Raster r;
    r.width = static_cast<int>(std::ceil(0.125 * kPointsPerInch));
    r.height = 9 * kPoints;
    r.ink.assign(size_t(r.width) * size_t(r.height), 0);
    const double left = kE13bRightEdge - glyph->width;
    for (int row = 0; row < r.height; ++row)
        for (int column = 0; column < r.width; ++column) {
            const double x = (column + 0.5) / kPoints - left, y = 9 - (row + 0.5) / kPoints;
            bool ink = symbol == '7' && InsideConvex(kSevenBand, x, y);
            for (const Stroke& s : glyph->strokes) ink |= x >= s.x0 && x < s.x1 && y >= s.y0 && y < s.y1;
            r.ink[size_t(row) * r.width + column] = ink;
        }
    Round(r, 0.47 * kPoints);
    return r;
}

// CMC-7 drawn apart from the model's shapes: each character's centre lines (straight pieces and
// arcs of ellipses over the seven bars' span, u across it from 0 to 1, v down the character's
// height from 0 to 1) stroked with an elliptical pen, blocks for the symbols; each of the seven
// bars, whose places the character's code gives, is inked where that covers its axis.
struct Cmc7Stroke {
    std::vector<GridPoint> line;  // (u, v) points of a centre line, or a block's two corners
    bool block = false;
};

constexpr double kCmc7PenU = 0.115;  // the pen's half widths, in the span's and the height's units
constexpr double kCmc7PenV = 0.11;

Cmc7Stroke Line(std::initializer_list<GridPoint> points) { return {points, false}; }
Cmc7Stroke Block(double u0, double v0, double u1, double v1) { return {{{u0, v0}, {u1, v1}}, true}; }

// An arc of the ellipse of centre (cu, cv) and half-axes (ru, rv) from `from` to `to` degrees
// (0 to the right, 90 up).
Cmc7Stroke Arc(double cu, double cv, double ru, double rv, double from, double to) {
    Cmc7Stroke arc;
    const int steps = std::max(2, static_cast<int>(std::ceil(std::abs(to - from) / 5)));
    for (int k = 0; k <= steps; ++k) {
        const double t = (from + (to - from) * k / steps) * 3.14159265358979323846 / 180;
        arc.line.push_back({cu + ru * std::cos(t), cv - rv * std::sin(t)});
    }
    return arc;
}

std::vector<Cmc7Stroke> Cmc7Strokes(char symbol) {
    switch (symbol) {
        case '0': return {Arc(0.5, 0.5, 0.42, 0.39, 0, 360)};
        case '1':
            return {Line({{0.66, 0.11}, {0.66, 0.89}}), Line({{0.66, 0.11}, {0.115, 0.42}}), Block(0, 0.64, 1, 1),
                    Block(0.55, 0, 1, 0.22)};
        case '2':
            return {Arc(0.5, 0.31, 0.385, 0.2, 195, -35), Line({{0.815, 0.45}, {0.115, 0.89}}), Block(0, 0.76, 1, 1)};
        case '3':
            return {Arc(0.5, 0.27, 0.385, 0.16, 210, -90), Arc(0.5, 0.73, 0.385, 0.16, 90, -210),
                    Line({{0.36, 0.5}, {0.5, 0.5}})};
        case '4':
            return {Line({{0.115, 0.08}, {0.115, 0.64}}), Block(0, 0.48, 1, 0.8), Block(0.62, 0.08, 1, 1),
                    Line({{0.73, 0.16}, {0.37, 0.5}})};
        case '5':
            return {Block(0, 0, 1, 0.22), Line({{0.115, 0.11}, {0.115, 0.47}}),
                    Arc(0.5, 0.665, 0.385, 0.225, 160, -150)};
        case '6':
            return {Arc(0.5, 0.665, 0.42, 0.225, 0, 360), Line({{0.115, 0.665}, {0.115, 0.34}}),
                    Arc(0.5, 0.34, 0.385, 0.23, 180, 20)};
        case '7':
            return {Block(0, 0, 1, 0.22), Line({{0.115, 0.11}, {0.115, 0.42}}),
                    Line({{0.885, 0.11}, {0.885, 0.36}, {0.42, 0.89}})};
        case '8': return {Arc(0.5, 0.27, 0.385, 0.16, 0, 360), Arc(0.5, 0.725, 0.385, 0.165, 0, 360)};
        case '9':
            return {Arc(0.5, 0.335, 0.42, 0.225, 0, 360), Line({{0.885, 0.335}, {0.885, 0.66}}),
                    Arc(0.5, 0.66, 0.385, 0.23, 0, -160)};
        case ':': return {Block(0, 0, 1, 0.4), Block(0, 0.6, 1, 1)};
        case ';': return {Block(0, 0, 0.58, 0.44), Block(0.42, 0.56, 1, 1), Block(0.42, 0.4, 0.58, 0.6)};
        case '<': return {Block(0, 0, 1, 0.32), Block(0, 0.68, 1, 1), Block(0, 0, 0.28, 1), Block(0.72, 0, 1, 1)};
        case '=': return {Block(0, 0, 0.52, 1), Block(0.48, 0.42, 1, 1)};
        case '>': return {Block(0, 0, 1, 0.44), Block(0.48, 0.44, 1, 1)};
        default: throw std::invalid_argument(std::string("no code-line glyph for '") + symbol + "'");
    }
}

// Whether the pen drawing `strokes` inks the point (u, v): a block holds it, or it lies within
// the pen's ellipse of a centre line (distances taken in the pen's units, where it is a disc).
bool Cmc7Inked(const std::vector<Cmc7Stroke>& strokes, double u, double v) {
    for (const Cmc7Stroke& s : strokes) {
        if (s.block) {
            if (u >= s.line[0].x && u <= s.line[1].x && v >= s.line[0].y && v <= s.line[1].y) return true;
            continue;
        }
        const double x = u / kCmc7PenU, y = v / kCmc7PenV;
        for (size_t i = 0; i + 1 < s.line.size(); ++i) {
            const double ax = s.line[i].x / kCmc7PenU, ay = s.line[i].y / kCmc7PenV;
            const double bx = s.line[i + 1].x / kCmc7PenU, by = s.line[i + 1].y / kCmc7PenV;
            const double dx = bx - ax, dy = by - ay, length = dx * dx + dy * dy;
            const double t = length > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / length, 0.0, 1.0) : 0;
            const double ex = ax + t * dx - x, ey = ay + t * dy - y;
            if (ex * ex + ey * ey <= 1) return true;
        }
    }
    return false;
}

Raster DrawCmc7(char symbol) {
    const std::vector<Cmc7Stroke> strokes = Cmc7Strokes(symbol);
    const cmc7::Extent extent = cmc7::HeightOf(symbol);
    const std::vector<double> barLefts = cmc7::BarLefts(symbol);
    const double mm = kPointsPerInch / 25.4;  // raster points a millimetre
    const double left = (0.125 * 25.4 - cmc7::kWidth) / 2;
    Raster r;
    r.width = static_cast<int>(std::ceil(0.125 * kPointsPerInch));
    r.height = static_cast<int>(std::ceil(Geometry(Font::CMC7).height * kPointsPerInch));
    r.ink.assign(size_t(r.width) * size_t(r.height), 0);
    for (int row = 0; row < r.height; ++row)
        for (int column = 0; column < r.width; ++column) {
            const double x = (column + 0.5) / mm - left, y = (row + 0.5) / mm;  // millimetres
            const auto bar = std::find_if(barLefts.begin(), barLefts.end(),
                                          [&](double b) { return x >= b && x < b + cmc7::kBarWidth; });
            if (bar == barLefts.end() || y < extent.top || y >= extent.bottom) continue;
            // A bar is inked across its whole width where the shape covers its axis.
            const double u = (*bar + cmc7::kBarWidth / 2) / cmc7::kWidth;
            const double v = (y - extent.top) / (extent.bottom - extent.top);
            r.ink[size_t(row) * r.width + column] = Cmc7Inked(strokes, u, v);
        }
    Round(r, 0.03 * mm);
    return r;
}

const Raster& Drawing(Font font, char symbol) {
    struct Drawings {
        std::map<std::pair<Font, char>, Raster> of;
        Drawings() {
            for (const char c : Geometry(Font::E13B).symbols) of[{Font::E13B, c}] = DrawE13b(c);
            for (const char c : Geometry(Font::CMC7).symbols) of[{Font::CMC7, c}] = DrawCmc7(c);
        }
    };
    // Never destroyed: the simulator's render threads may still draw while the process exits.
    static const Drawings& drawings = *new Drawings;
    const auto found = drawings.of.find({font, symbol});
    if (found == drawings.of.end()) throw std::invalid_argument(std::string("no code-line glyph for '") + symbol + "'");
    return found->second;
}

// The share of `[from, to)` (raster points) that raster point `p` covers.
double Overlap(double from, double to, int p) {
    return std::max(0.0, std::min(to, p + 1.0) - std::max(from, double(p)));
}

}  // namespace

GlyphBitmap RenderHeldOutGlyph(Font font, char symbol, double dpi) {
    if (!(dpi > 0)) throw std::invalid_argument("resolution must be positive");
    const Raster& r = Drawing(font, symbol);
    const FontGeometry& geometry = Geometry(font);
    GlyphBitmap bitmap;
    bitmap.width = static_cast<int>(std::ceil(geometry.pitch * dpi - 1e-9));
    bitmap.height = static_cast<int>(std::ceil(geometry.height * dpi - 1e-9));
    bitmap.coverage.resize(size_t(bitmap.width) * size_t(bitmap.height));
    const double step = kPointsPerInch / dpi;  // raster points a pixel
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x) {
            const double top = y * step, bottom = (y + 1) * step, left = x * step, right = (x + 1) * step;
            double ink = 0;
            for (int row = static_cast<int>(top); row < r.height && row < bottom; ++row) {
                const double dy = Overlap(top, bottom, row);
                for (int column = static_cast<int>(left); column < r.width && column < right; ++column)
                    if (r.ink[size_t(row) * r.width + column]) ink += dy * Overlap(left, right, column);
            }
            bitmap.coverage[size_t(y) * bitmap.width + x] =
                static_cast<uint8_t>(std::lround(std::clamp(ink / (step * step), 0.0, 1.0) * 255));
        }
    return bitmap;
}

double HeldOutInkAcross(Font font, char symbol, double x) {
    const Raster& r = Drawing(font, symbol);
    const int column = static_cast<int>(std::floor(x * kPointsPerInch));
    if (column < 0 || column >= r.width) return 0;
    int ink = 0;
    for (int row = 0; row < r.height; ++row) ink += r.ink[size_t(row) * r.width + column];
    return ink / kPointsPerInch;
}

}  // namespace codeline
