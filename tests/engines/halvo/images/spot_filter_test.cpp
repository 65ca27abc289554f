// The Halvo side's spot-noise filter, with the family's settings, on a cropped side built pixel
// by pixel: white paper with a one-pixel and a two-pixel speck, a stroke three pixels wide and
// the edge of a dark field. The specks go, the stroke and the edge stay, at every acquisition
// resolution the filter covers; at 100 and 120 dpi nothing is touched.
#include <gtest/gtest.h>

#include <vector>

#include "compression/ImageTreatments.h"
#include "halvo/family/HalvoTraits.h"
#include "support/images/ImageFixtures.h"

namespace {

constexpr int kW = 64, kH = 40;
constexpr uint8_t kPaper = 240, kInk = 20;
constexpr int kSpeckColumn = 10, kSpeckRow = 20;  // one pixel
constexpr int kPairColumn = 20, kPairRow = 10;    // two pixels side by side
constexpr int kStrokeFirst = 30, kStrokeLast = 32;
constexpr int kFieldFirst = 48;  // columns 48 on are dark

int Paper(int c, int r) {
    if (c == kSpeckColumn && r == kSpeckRow) return kInk;
    if ((c == kPairColumn || c == kPairColumn + 1) && r == kPairRow) return kInk;
    if (c >= kStrokeFirst && c <= kStrokeLast) return kInk;
    return c >= kFieldFirst ? kInk : kPaper;
}

uint8_t At(const std::vector<uint8_t>& dib, int c, int r) {
    return dib[fixtures::DibPixelOffset({}) + size_t(r) * fixtures::DibRowBytes(kW, {}) + size_t(c)];
}

TEST(HalvoSpotFilter, TakesOutSpecksAndKeepsStrokesAndEdges) {
    const SpotNoiseFilter& filter = halvo::kTraits.spotNoise;
    for (uint32_t dpi : {200u, 240u, 300u}) {
        SCOPED_TRACE(dpi);
        std::vector<uint8_t> side = fixtures::FilledDib(kW, kH, Paper);
        ASSERT_EQ(compression::FilterSpotNoise(filter, dpi, side.data(), 1, 1, nullptr, 0), 0);
        // A speck ends nearer the paper than the ink.
        EXPECT_GT(At(side, kSpeckColumn, kSpeckRow), (kPaper + kInk) / 2);
        EXPECT_GT(At(side, kPairColumn, kPairRow), (kPaper + kInk) / 2);
        EXPECT_GT(At(side, kPairColumn + 1, kPairRow), (kPaper + kInk) / 2);
        for (int r = 2; r < kH - 2; ++r) {
            for (int c = kStrokeFirst; c <= kStrokeLast; ++c) EXPECT_EQ(At(side, c, r), kInk) << c << "," << r;
            // The paper beside the stroke and the field stays paper, the field's edge ink.
            EXPECT_EQ(At(side, kStrokeFirst - 1, r), kPaper) << r;
            EXPECT_EQ(At(side, kStrokeLast + 1, r), kPaper) << r;
            EXPECT_EQ(At(side, kFieldFirst - 1, r), kPaper) << r;
            EXPECT_EQ(At(side, kFieldFirst, r), kInk) << r;
        }
    }
    for (uint32_t dpi : {100u, 120u}) {
        std::vector<uint8_t> side = fixtures::FilledDib(kW, kH, Paper);
        EXPECT_EQ(compression::FilterSpotNoise(filter, dpi, side.data(), 1, 1, nullptr, 0), 0);
        EXPECT_EQ(side, fixtures::FilledDib(kW, kH, Paper)) << dpi;
    }
}

}  // namespace
