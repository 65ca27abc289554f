// The code-line model: glyph geometry of both fonts, bitmaps, and the read-head signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "codeline/CodelineGlyphs.h"
#include "codeline/MagneticSignal.h"

namespace {

using namespace codeline;

constexpr double kMillimetre = 1 / 25.4;

TEST(CodelineModel, E13bGlyphsSitOnTheGridRightAlignedInTheirCell) {
    const FontGeometry& e13b = Geometry(Font::E13B);
    EXPECT_DOUBLE_EQ(e13b.pitch, 0.125);
    EXPECT_NEAR(e13b.height, 0.117, 1e-12);
    std::set<double> rightEdges;
    for (char symbol : e13b.symbols) {
        SCOPED_TRACE(symbol);
        const std::vector<InkRect> ink = GlyphOutline(Font::E13B, symbol);
        ASSERT_FALSE(ink.empty());
        double left = 1, right = 0;
        for (const InkRect& r : ink) {
            EXPECT_GE(r.top, 0);
            EXPECT_LE(r.bottom, e13b.height + 1e-12);
            // every edge on the half grid of 0.013 in
            const double units = (r.left - ink.front().left) / 0.0065;
            EXPECT_NEAR(units, std::round(units), 1e-6);
            left = std::min(left, r.left);
            right = std::max(right, r.right);
        }
        EXPECT_LE(right - left, 0.091 + 1e-9);
        rightEdges.insert(std::round(right * 1e6));
    }
    EXPECT_EQ(rightEdges.size(), 1u);
    EXPECT_FALSE(HasGlyph(Font::E13B, '>'));
    EXPECT_FALSE(HasGlyph(Font::E13B, ' '));
    EXPECT_THROW(GlyphOutline(Font::E13B, '?'), std::invalid_argument);
}

TEST(CodelineModel, Cmc7GlyphsAreSevenBarsWithTwoLongIntervals) {
    std::set<std::pair<int, int>> codes;
    for (char symbol : Geometry(Font::CMC7).symbols) {
        SCOPED_TRACE(symbol);
        std::set<double> lefts;
        for (const InkRect& r : GlyphOutline(Font::CMC7, symbol)) {
            EXPECT_NEAR(r.right - r.left, 0.15 * kMillimetre, 1e-12);
            lefts.insert(r.left);
        }
        ASSERT_EQ(lefts.size(), 7u);
        const LongIntervals longOnes = Cmc7LongIntervals(symbol);
        codes.insert({longOnes.first, longOnes.second});
        int interval = 1;
        for (auto at = std::next(lefts.begin()); at != lefts.end(); ++at, ++interval) {
            const bool isLong = interval == longOnes.first || interval == longOnes.second;
            EXPECT_NEAR(*at - *std::prev(at), (isLong ? 0.50 : 0.30) * kMillimetre, 1e-12) << interval;
        }
    }
    EXPECT_EQ(codes.size(), 15u);
}

TEST(CodelineModel, BitmapsCoverTheCellWithTheGlyphsInk) {
    for (Font font : {Font::E13B, Font::CMC7})
        for (double dpi : {200.0, 300.0}) {
            const GlyphBitmap bitmap = RenderGlyph(font, '0', dpi);
            EXPECT_EQ(bitmap.width, static_cast<int>(std::ceil(0.125 * dpi)));
            EXPECT_EQ(bitmap.height, static_cast<int>(std::ceil(Geometry(font).height * dpi - 1e-9)));
            double area = 0, covered = 0;
            for (const InkRect& r : GlyphOutline(font, '0'))
                area += (r.right - r.left) * (r.bottom - r.top) * dpi * dpi;
            for (uint8_t c : bitmap.coverage) covered += c / 255.0;
            EXPECT_NEAR(covered, area, area * 0.01);
        }
    EXPECT_THROW(RenderGlyph(Font::E13B, '0', 0), std::invalid_argument);
}

TEST(CodelineModel, TheSignalFollowsTheInkEdgesInReadingOrder) {
    SignalOptions clean;
    const MagneticSignal signal = SynthesizeSignal("1 2", clean);
    ASSERT_EQ(signal.characters.size(), 2u);
    EXPECT_EQ(signal.characters[0].symbol, '2');  // the head meets the right end first
    EXPECT_EQ(signal.characters[1].symbol, '1');
    EXPECT_NEAR(static_cast<double>(signal.characters[1].firstSample - signal.characters[0].firstSample), 245, 1);
    // The "1" is entered by its full-height stem: a pulse of the head's amplitude.
    const size_t edge = signal.characters[1].firstSample;
    const double pulse = *std::max_element(signal.samples.begin() + static_cast<long>(edge) - 10,
                                           signal.samples.begin() + static_cast<long>(edge) + 10);
    EXPECT_NEAR(pulse, clean.head.amplitude, clean.head.amplitude * 0.02);
    EXPECT_NEAR(static_cast<double>(signal.samples.size()), 6.0 * 980, 2);

    clean.direction = ReadDirection::LeftToRight;
    EXPECT_EQ(SynthesizeSignal("1 2", clean).characters[0].symbol, '1');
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
