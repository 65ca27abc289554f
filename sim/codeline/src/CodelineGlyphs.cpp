// E-13B and CMC-7 glyph tables and their outlines and bitmaps.
#include "codeline/CodelineGlyphs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace codeline {

namespace {

constexpr double kMillimetre = 1.0 / 25.4;

// E-13B: the half square of the 0.013 in grid, 18 of them high, at most 14 wide.
constexpr double kE13bCell = 0.0065;
constexpr int kE13bRows = 18;
// The widest glyph (14 half squares, 0.091 in) is centred in the 0.125 in cell; narrower
// glyphs share its right edge.
constexpr double kE13bRightEdge = (0.125 + 14 * kE13bCell) / 2;

struct E13bGlyph {
    char symbol;
    std::array<const char*, kE13bRows> rows;  // '#' ink, '.' paper; all rows of one width
};

// clang-format off
const E13bGlyph kE13b[] = {
    {'0', {".############.", "##############", "##..........##", "##..........##", "##..........##",
           "##..........##", "##..........##", "##..........##", "##..........##", "##..........##",
           "##..........##", "##..........##", "##..........##", "##..........##", "##..........##",
           "##..........##", "##############", ".############."}},
    {'1', {"###..###", "###..###", "###..###", ".....###", ".....###", ".....###",
           ".....###", ".....###", ".....###", ".....###", ".....###", "..######",
           "..######", "..######", "..######", "..######", "..######", "..######"}},
    {'2', {"##########", "##########", "........##", "........##", "........##", "........##",
           "........##", "##########", "##########", "#####.....", "#####.....", "#####.....",
           "#####.....", "#####.....", "#####.....", "##########", "##########", "##########"}},
    {'3', {"########...", "########...", "......##...", "......##...", "......##...", "......##...",
           "......##...", "..#########", "..#########", "......#####", "......#####", "......#####",
           "......#####", "......#####", "......#####", "###########", "###########", "###########"}},
    {'4', {"##..........", "##..........", "##......####", "##......####", "##......####", "##......####",
           "##......####", "##......####", "##......####", "############", "############", "############",
           "......######", "......######", "......######", "......######", "......######", "......######"}},
    {'5', {"##########", "##########", "##........", "##........", "##........", "##........",
           "##........", "##########", "##########", ".....#####", ".....#####", ".....#####",
           ".....#####", ".....#####", ".....#####", "##########", "##########", "##########"}},
    {'6', {"##########..", "##########..", "##..........", "##..........", "##..........", "##..........",
           "##..........", "############", "############", "#####.....##", "#####.....##", "#####.....##",
           "#####.....##", "#####.....##", "#####.....##", "############", "############", "############"}},
    {'7', {"###########", "###########", "###########", ".........##", ".........##", ".........##",
           ".........##", ".........##", ".....######", ".....######", ".....######", ".....######",
           ".....######", ".....######", ".....######", ".....######", ".....######", ".....######"}},
    {'8', {"..########..", "..########..", "..##....##..", "..##....##..", "..##....##..", "..##....##..",
           "..##....##..", "############", "############", "#####.....##", "#####.....##", "#####.....##",
           "#####.....##", "#####.....##", "#####.....##", "############", "############", "############"}},
    {'9', {"############", "############", "##........##", "##........##", "##........##", "##........##",
           "##........##", "############", "############", "......######", "......######", "......######",
           "......######", "......######", "......######", "......######", "......######", "......######"}},
    {':', {".........###", ".........###", "######...###", "######...###", "######...###", "######...###",
           ".........###", ".........###", ".........###", ".........###", ".........###", ".........###",
           "######...###", "######...###", "######...###", "######...###", ".........###", ".........###"}},
    {';', {"......###.....", "......###.....", "......###.....", "####..###..###", "####..###..###",
           "####..###..###", "####..###..###", "......###..###", "......###..###", "......###..###",
           "......###..###", "####..###..###", "####..###..###", "####..###..###", "####..###..###",
           "......###.....", "......###.....", "......###....."}},
    {'<', {".....##...###", ".....##...###", ".....##...###", ".....##...###", ".....##...###", ".....##...###",
           ".....##...###", ".....##...###", ".....##...###", ".....##...###", "..........###", "###.......###",
           "###.......###", "###.......###", "###.......###", "###.......###", ".............", "............."}},
    {'=', {"..............", "..............", "..............", "####..####..##", "####..####..##",
           "####..####..##", "####..####..##", "####..####..##", "####..####..##", "####..####..##",
           "####..####..##", "####..####..##", "####..####..##", "####..####..##", "####..####..##",
           "..............", "..............", ".............."}},
};
// clang-format on

// CMC-7: seven bars on a 14-row grid over the 2.8 mm height.
constexpr int kCmc7Bars = 7;
constexpr int kCmc7Rows = 14;
constexpr double kCmc7Height = 2.8 * kMillimetre;
constexpr double kCmc7BarWidth = 0.15 * kMillimetre;
constexpr double kCmc7Short = 0.30 * kMillimetre;
constexpr double kCmc7Long = 0.50 * kMillimetre;
constexpr double kCmc7Width = 4 * kCmc7Short + 2 * kCmc7Long + kCmc7BarWidth;

struct Cmc7Glyph {
    char symbol;
    LongIntervals longIntervals;              // counted from the left of the printed character
    std::array<const char*, kCmc7Rows> rows;  // one column per bar: '#' ink, '.' notch
};

// clang-format off
const Cmc7Glyph kCmc7[] = {
    {'0', {3, 4}, {"#######", "#######", "#######", "#######", "##...##", "##...##", "##...##",
                   "##...##", "##...##", "#######", "#######", "#######", "#######", "#######"}},
    {'1', {1, 5}, {"#######", "#######", "#######", "....###", "....###", "....###", "....###",
                   "....###", "#######", "#######", "#######", "#######", "#######", "#######"}},
    {'2', {2, 3}, {"#######", "#######", "#######", "....###", "....###", "....###", "#######",
                   "#######", "###....", "###....", "###....", "#######", "#######", "#######"}},
    {'3', {1, 3}, {"#######", "#######", "#######", "....###", "....###", "....###", "#######",
                   "#######", "....###", "....###", "....###", "#######", "#######", "#######"}},
    {'4', {1, 4}, {"##..###", "##..###", "##..###", "##..###", "##..###", "#######", "#######",
                   "#######", "#######", "..#####", "..#####", "..#####", "..#####", "..#####"}},
    {'5', {4, 5}, {"#######", "#######", "#######", "###....", "###....", "###....", "#######",
                   "#######", "....###", "....###", "....###", "#######", "#######", "#######"}},
    {'6', {3, 5}, {"#######", "#######", "#######", "###....", "###....", "###....", "#######",
                   "#######", "##...##", "##...##", "##...##", "#######", "#######", "#######"}},
    {'7', {1, 2}, {"#######", "#######", "#######", "#######", "....###", "....###", "....###",
                   "....###", "....###", "#####..", "#####..", "#####..", "#####..", "#####.."}},
    {'8', {2, 5}, {"#######", "#######", "##...##", "##...##", "##...##", "#######", "#######",
                   "#######", "##...##", "##...##", "##...##", "#######", "#######", "#######"}},
    {'9', {2, 4}, {"#######", "#######", "##...##", "##...##", "##...##", "#######", "#######",
                   "#######", "....###", "....###", "....###", "#######", "#######", "#######"}},
    {':', {1, 6}, {"#######", "#######", "#######", "#######", "#######", ".......", ".......",
                   ".......", ".......", "#######", "#######", "#######", "#######", "#######"}},
    {';', {2, 6}, {"#######", "#######", "...####", "...####", "...####", "#######", "#######",
                   "#######", "#######", "####...", "####...", "####...", "#######", "#######"}},
    {'<', {3, 6}, {"#######", "#######", "#######", "####...", "####...", "####...", "####...",
                   "...####", "...####", "...####", "...####", "#######", "#######", "#######"}},
    {'=', {4, 6}, {"#######", "#######", "#######", "#######", "#.....#", "#.....#", "#.....#",
                   "#.....#", "#.....#", "#######", "#######", "#######", "#######", "#######"}},
    {'>', {5, 6}, {"...####", "...####", "...####", "...####", "...####", "#######", "#######",
                   "#######", "#######", "####...", "####...", "####...", "####...", "####..."}},
};
// clang-format on

const FontGeometry kE13bGeometry{0.125, kE13bRows* kE13bCell, "0123456789:;<="};
const FontGeometry kCmc7Geometry{0.125, kCmc7Height, "0123456789:;<=>"};

const E13bGlyph* FindE13b(char symbol) {
    for (const E13bGlyph& glyph : kE13b)
        if (glyph.symbol == symbol) return &glyph;
    return nullptr;
}

const Cmc7Glyph* FindCmc7(char symbol) {
    for (const Cmc7Glyph& glyph : kCmc7)
        if (glyph.symbol == symbol) return &glyph;
    return nullptr;
}

[[noreturn]] void Unknown(char symbol) {
    throw std::invalid_argument(std::string("no code-line glyph for '") + symbol + "'");
}

// Appends one rectangle per horizontal run of '#' in an E-13B glyph row.
void AddRuns(const char* row, double left, double top, std::vector<InkRect>& out) {
    for (int x = 0; row[x];) {
        if (row[x] != '#') {
            ++x;
            continue;
        }
        const int first = x;
        while (row[x] == '#') ++x;
        out.push_back({left + first * kE13bCell, top, left + x * kE13bCell, top + kE13bCell});
    }
}

}  // namespace

const FontGeometry& Geometry(Font font) { return font == Font::E13B ? kE13bGeometry : kCmc7Geometry; }

bool HasGlyph(Font font, char symbol) {
    return font == Font::E13B ? FindE13b(symbol) != nullptr : FindCmc7(symbol) != nullptr;
}

LongIntervals Cmc7LongIntervals(char symbol) {
    const Cmc7Glyph* glyph = FindCmc7(symbol);
    if (!glyph) Unknown(symbol);
    return glyph->longIntervals;
}

std::vector<InkRect> GlyphOutline(Font font, char symbol) {
    std::vector<InkRect> ink;
    if (font == Font::E13B) {
        const E13bGlyph* glyph = FindE13b(symbol);
        if (!glyph) Unknown(symbol);
        const double left = kE13bRightEdge - static_cast<double>(std::string_view(glyph->rows[0]).size()) * kE13bCell;
        for (int y = 0; y < kE13bRows; ++y) AddRuns(glyph->rows[y], left, y * kE13bCell, ink);
        return ink;
    }
    const Cmc7Glyph* glyph = FindCmc7(symbol);
    if (!glyph) Unknown(symbol);
    std::array<double, kCmc7Bars> barLeft{};
    barLeft[0] = (0.125 - kCmc7Width) / 2;
    for (int interval = 1; interval < kCmc7Bars; ++interval) {
        const bool isLong = interval == glyph->longIntervals.first || interval == glyph->longIntervals.second;
        barLeft[interval] = barLeft[interval - 1] + (isLong ? kCmc7Long : kCmc7Short);
    }
    // Bars are never joined: each '#' is its own rectangle.
    const double row = kCmc7Height / kCmc7Rows;
    for (int y = 0; y < kCmc7Rows; ++y)
        for (int bar = 0; bar < kCmc7Bars; ++bar)
            if (glyph->rows[y][bar] == '#')
                ink.push_back({barLeft[bar], y * row, barLeft[bar] + kCmc7BarWidth, (y + 1) * row});
    return ink;
}

GlyphBitmap RenderGlyph(Font font, char symbol, double dpi) {
    if (!(dpi > 0)) throw std::invalid_argument("resolution must be positive");
    const FontGeometry& geometry = Geometry(font);
    GlyphBitmap bitmap;
    bitmap.width = static_cast<int>(std::ceil(geometry.pitch * dpi - 1e-9));
    bitmap.height = static_cast<int>(std::ceil(geometry.height * dpi - 1e-9));
    std::vector<double> share(static_cast<size_t>(bitmap.width) * bitmap.height, 0.0);
    for (const InkRect& rect : GlyphOutline(font, symbol)) {
        const double left = rect.left * dpi, right = rect.right * dpi;
        const double top = rect.top * dpi, bottom = rect.bottom * dpi;
        for (int y = std::max(0, static_cast<int>(top)); y < bitmap.height && y < bottom; ++y) {
            const double dy = std::min<double>(bottom, y + 1) - std::max<double>(top, y);
            for (int x = std::max(0, static_cast<int>(left)); x < bitmap.width && x < right; ++x) {
                const double dx = std::min<double>(right, x + 1) - std::max<double>(left, x);
                if (dx > 0 && dy > 0) share[static_cast<size_t>(y) * bitmap.width + x] += dx * dy;
            }
        }
    }
    bitmap.coverage.resize(share.size());
    std::transform(share.begin(), share.end(), bitmap.coverage.begin(),
                   [](double s) { return static_cast<uint8_t>(std::lround(std::clamp(s, 0.0, 1.0) * 255)); });
    return bitmap;
}

}  // namespace codeline
