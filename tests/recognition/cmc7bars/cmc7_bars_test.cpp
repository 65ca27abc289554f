// The CMC-7 bar reader on bars drawn here from the font's figures: seven bars whose axes stand
// 0.30 mm apart at a short interval and 0.50 mm at a long one, the two long intervals of each
// character as the font's code table gives them (counted from the left).
#include "cmc7bars/Cmc7Bars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct Character {
    char symbol;
    int first, second;  // the long intervals, 1 to 6 from the left
};
const Character kFont[] = {
    {'0', 3, 4}, {'1', 1, 5}, {'2', 2, 3}, {'3', 1, 3}, {'4', 1, 4}, {'5', 4, 5}, {'6', 3, 5}, {'7', 1, 2},
    {'8', 2, 5}, {'9', 2, 4}, {':', 1, 6}, {';', 2, 6}, {'<', 3, 6}, {'=', 4, 6}, {'>', 5, 6},
};

// The bars' axes of `c`, millimetres from `start`, at `scale`.
std::vector<double> Axes(const Character& c, double start, double scale) {
    std::vector<double> axes{start};
    for (int i = 1; i < 7; ++i) axes.push_back(axes.back() + scale * (i == c.first || i == c.second ? 0.5 : 0.3));
    return axes;
}

// Columns of `width` pixels at `dpi` whose darkness (0 to 200 over paper of 20) is the share of
// each column the bars of width `barMm` at `axes` (millimetres) cover.
std::vector<double> Columns(const std::vector<double>& axes, double barMm, double dpi, int width) {
    const double px = dpi / 25.4;
    std::vector<double> ink(static_cast<size_t>(width), 20);
    for (int c = 0; c < width; ++c) {
        double covered = 0;
        for (const double a : axes)
            covered +=
                std::max(0.0, std::min(c + 1.0, (a + barMm / 2) * px) - std::max(double(c), (a - barMm / 2) * px));
        ink[static_cast<size_t>(c)] += 180 * std::min(covered, 1.0);
    }
    return ink;
}

TEST(Cmc7Bars, EveryCharacterReadsFromItsIntervalsAtEverySizeAndInkWidth) {
    struct Print {
        double dpi, scale, barMm;
    };
    const Print prints[] = {
        {200, 1.0, 0.15}, {200, 0.92, 0.10}, {200, 1.08, 0.30}, {300, 1.0, 0.15}, {300, 0.91, 0.30}, {300, 1.09, 0.08},
    };
    for (const Print& p : prints)
        for (const Character& c : kFont) {
            const double px = p.dpi / 25.4;
            const int width = static_cast<int>(std::ceil(3.4 * px));
            const std::vector<double> ink = Columns(Axes(c, 0.5, p.scale), p.barMm, p.dpi, width);
            const cmc7bars::BarReading r = cmc7bars::ReadBars(ink, px, 0, width);
            const std::string name = std::string(1, c.symbol) + " at " + std::to_string(int(p.dpi)) + " dpi, scale " +
                                     std::to_string(p.scale) + ", bars " + std::to_string(p.barMm) + " mm";
            EXPECT_EQ(r.character, c.symbol) << name;
            EXPECT_TRUE(cmc7bars::IsSure(r)) << name << ": fit " << r.fit << ", margin " << r.margin;
        }
}

TEST(Cmc7Bars, TheCharacterWhoseMiddleIsAskedIsReadBesideItsNeighbours) {
    // 5, 1, 7 at their 0.125 in pitch; the middle asked chooses which.
    const double dpi = 200, px = dpi / 25.4, pitch = 3.175;
    const Character five = kFont[5], one = kFont[1], seven = kFont[7];
    std::vector<double> axes = Axes(five, 0.5, 1);
    for (const double a : Axes(one, 0.5 + pitch, 1)) axes.push_back(a);
    for (const double a : Axes(seven, 0.5 + 2 * pitch, 1)) axes.push_back(a);
    const std::vector<double> ink = Columns(axes, 0.15, dpi, static_cast<int>(std::ceil((1 + 3 * pitch) * px)));
    const char expected[] = {'5', '1', '7'};
    for (int k = 0; k < 3; ++k) {
        const double middle = (0.5 + k * pitch + 1.1) * px;
        const cmc7bars::BarReading r = cmc7bars::ReadBars(ink, px, middle - 3, middle + 3);
        EXPECT_EQ(r.character, expected[k]) << k;
        EXPECT_TRUE(cmc7bars::IsSure(r)) << k;
    }
    // A middle between two characters is no character's.
    const double between = (0.5 + 2.35 + 0.4) * px;
    EXPECT_FALSE(cmc7bars::IsSure(cmc7bars::ReadBars(ink, px, between - 1, between + 1)));
    // Middles asked that take in two characters read one of them surely, on its own bars: the
    // other's bars are no doubt about it.
    for (int k = 0; k < 2; ++k) {
        const double first = (0.5 + k * pitch + 1.1) * px, second = first + pitch * px;
        const cmc7bars::BarReading r = cmc7bars::ReadBars(ink, px, first - 2, second + 2);
        ASSERT_TRUE(r.character == expected[k] || r.character == expected[k + 1]) << k << ": " << r.character;
        EXPECT_TRUE(cmc7bars::IsSure(r)) << k << ": fit " << r.fit << ", margin " << r.margin;
        const double middle = r.character == expected[k] ? first : second;
        EXPECT_NEAR((r.left + r.right) / 2, middle, 1.0) << k;
    }
}

TEST(Cmc7Bars, ABoxThatLeftTheBarsBeforeALongIntervalOutStillReadsTheWholeCharacter) {
    // The characters whose first long interval is the third, printed with ink spread at
    // 200 dpi so that the bars before it are one block, boxed from the bar after that interval
    // on (a binarisation that kept only the separate bars), with their neighbours at the pitch.
    const double dpi = 200, px = dpi / 25.4, pitch = 3.175, start = 2.0;
    for (const Character& c : {kFont[0], kFont[6], kFont[12]}) {
        std::vector<double> axes;
        for (int k = -1; k <= 1; ++k)
            for (const double a : Axes(k == 0 ? c : kFont[8], start + k * pitch, 1)) axes.push_back(a);
        const int width = static_cast<int>(std::ceil((2 * start + 2.2 + pitch) * px));
        const std::vector<double> ink = Columns(axes, 0.27, dpi, width);
        const int height = 24;
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(235 - ink[static_cast<size_t>(x)]);
        const std::vector<double> own = Axes(c, start, 1);
        const int boxLeft = static_cast<int>(std::floor((own[static_cast<size_t>(c.first)] - 0.14) * px));
        const int boxRight = static_cast<int>(std::floor((own[6] + 0.14) * px));
        const cmc7bars::BarReading r =
            cmc7bars::ReadBarsInBox({pixels.data(), width, height, size_t(width)}, boxLeft, 2, boxRight, 21, px);
        EXPECT_EQ(r.character, c.symbol) << c.symbol;
        EXPECT_TRUE(cmc7bars::IsSure(r)) << c.symbol << ": fit " << r.fit << ", margin " << r.margin;
        // The bars read are the character's own, from its first bar's left edge to its last's right.
        EXPECT_NEAR(r.left, (own.front() - 0.135) * px, 1.0) << c.symbol;
        EXPECT_NEAR(r.right, (own.back() + 0.135) * px, 1.0) << c.symbol;
    }
}

TEST(Cmc7Bars, WhatHoldsNoCharacterIsNotRead) {
    const double px = 200 / 25.4;
    const struct {
        const char* what;
        std::vector<double> ink;
    } cases[] = {
        {"no columns", {}},
        {"paper", std::vector<double>(30, 20)},
        {"one wide block", Columns({1.0, 1.15, 1.3, 1.45, 1.6, 1.75, 1.9, 2.05, 2.2}, 0.3, 200, 30)},
        {"six bars", Columns({0.5, 0.8, 1.1, 1.6, 1.9, 2.4}, 0.15, 200, 30)},
        {"intervals all alike", Columns({0.5, 0.85, 1.2, 1.55, 1.9, 2.25, 2.6}, 0.15, 200, 30)},
    };
    for (const auto& c : cases) {
        const cmc7bars::BarReading r = cmc7bars::ReadBars(c.ink, px, 0, static_cast<double>(c.ink.size()));
        EXPECT_FALSE(cmc7bars::IsSure(r)) << c.what << ": read " << r.character << ", fit " << r.fit;
    }
    EXPECT_EQ(cmc7bars::ReadBars(Columns(Axes(kFont[0], 0.5, 1), 0.15, 200, 30), 0, 0, 30).character, 0);
}

// A grey image of one character's bars at 200 dpi, 22 rows high, the first bar only `firstRows`.
struct Picture {
    int width = 40, height = 30;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(40) * 30, 230);
    cmc7bars::GreyImage Grey() const { return {pixels.data(), width, height, size_t(width)}; }
};

Picture Bars(const Character& c, int firstRows) {
    Picture p;
    const double px = 200 / 25.4;
    const std::vector<double> axes = Axes(c, 1.2, 1);
    for (size_t k = 0; k < axes.size(); ++k) {
        const int column = static_cast<int>(std::floor(axes[k] * px));
        const int rows = k == 0 ? firstRows : 22;
        for (int y = 4; y < 4 + rows; ++y) p.pixels[size_t(y) * 40 + size_t(column)] = 30;
    }
    return p;
}

TEST(Cmc7Bars, ABoxReadsItsBarsOnTheGreyImageAnOuterBarsShortPieceIncluded) {
    const double px = 200 / 25.4;
    const Character three = kFont[3];  // the first interval long
    // The box leaves the first bar out, as a clean-up that took its short piece away does.
    const int firstColumn = static_cast<int>(std::floor(1.2 * px));
    for (const int rows : {22, 4}) {
        const Picture p = Bars(three, rows);
        const cmc7bars::BarReading r = cmc7bars::ReadBarsInBox(p.Grey(), firstColumn + 3, 4, firstColumn + 18, 25, px);
        EXPECT_EQ(r.character, '3') << rows << " rows";
        EXPECT_TRUE(cmc7bars::IsSure(r)) << rows << " rows: fit " << r.fit << ", margin " << r.margin;
    }
    const Picture p = Bars(three, 22);
    EXPECT_EQ(cmc7bars::ReadBarsInBox(p.Grey(), 60, 4, 80, 25, px).character, 0) << "a box beyond the image";
    EXPECT_EQ(cmc7bars::ReadBarsInBox(p.Grey(), 10, 40, 20, 50, px).character, 0) << "rows beyond the image";
    EXPECT_EQ(cmc7bars::ReadBarsInBox({nullptr, 40, 30, 40}, 10, 4, 20, 25, px).character, 0) << "no pixels";
    EXPECT_EQ(cmc7bars::ReadBarsInBox({p.pixels.data(), 40, 30, 20}, 10, 4, 20, 25, px).character, 0)
        << "rows shorter than the image";
}

TEST(Cmc7Bars, ColumnInkCountsABarsShortPieceAndNoSpeck) {
    const double px = 200 / 25.4;
    Picture p = Bars(kFont[3], 4);  // the first bar only 4 of the 22 rows
    const int firstColumn = static_cast<int>(std::floor(1.2 * px));
    p.pixels[size_t(15) * 40 + 2] = 0;  // a speck on the paper before the bars
    struct Case {
        const char* what;
        int left, right;
        double darkest, lightest;
    } cases[] = {
        {"the bar's short piece", firstColumn, firstColumn, 225, 225},
        {"a speck", 1, 3, 25, 25},
        {"paper and bars", 0, 39, 225, 25},
        {"beyond the image", 40, 50, 0, 0},
    };
    for (const Case& c : cases) {
        const cmc7bars::ColumnInk ink = cmc7bars::ColumnInkIn(p.Grey(), c.left, 4, c.right, 25);
        EXPECT_EQ(ink.darkest, c.darkest) << c.what;
        EXPECT_EQ(ink.lightest, c.lightest) << c.what;
    }
    EXPECT_EQ(cmc7bars::ColumnInkIn({nullptr, 40, 30, 40}, 0, 4, 39, 25).darkest, 0) << "no pixels";
}

}  // namespace
