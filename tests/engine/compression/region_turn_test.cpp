// Region straightening: inside the region the pixels of the whole-image turn, outside them
// the image as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "compression/RegionTurn.h"
#include "imaging/Dib.h"
#include "imaging/ImageGeometry.h"
#include "support/images/ImageFixtures.h"

using namespace compression;

namespace {

constexpr int kWidth = 204, kHeight = 117;
constexpr size_t kPixels = imaging::kDibHeaderSize + 1024;

std::vector<BYTE> Image(uint16_t bits = 8) {
    uint32_t state = 12345;  // a busy pattern: every weight and neighbour matters
    const auto next = [&](int, int) { return BYTE((state = state * 1103515245 + 12345) >> 24); };
    return fixtures::FilledDib(kWidth, kHeight, next, {bits, 0});
}

}  // namespace

TEST(RegionTurn, MatchesTheWholeImageTurnInsideAndLeavesTheRest) {
    constexpr CropRect kWhole{0, kHeight - 1, kWidth - 1, 0};
    const struct {
        float angle;
        std::vector<CropRect> regions;  // left, top, right, bottom
    } cases[] = {
        {0.035f, {kWhole}},
        {-0.035f, {kWhole}},
        {-0.035f, {{12, kHeight - 1, kWidth - 1, 0}}},  // runs of sixteen up to the right edge
        {0.035f, {{4, kHeight - 1, kWidth - 1, 0}}},    // a run of eight at the right edge
        {0.035f, {{20, kHeight - 1, 180, 30}}},         // only the upper rows read past the image
        {-0.035f, {{20, 80, 180, 0}}},                  // only the lower rows read past the image
        {0.1f, {{40, 90, 150, 20}}},
        {-0.2f, {{-30, kHeight + 40, 60, 50}}},                                        // clipped to the image
        {0.7f, {{10, 100, 190, 5}}},                                                   // reaches far across the rows
        {0.05f, {{0, 20, kWidth - 1, 10}, {30, kHeight - 1, 45, 0}, {0, 100, 8, 0}}},  // overlapping bands
        {0.3f, {{100, 50, 90, 10}}},                                                   // empty
        {0.0f, {kWhole}},
    };
    const std::vector<BYTE> original = Image();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " " << c.regions[0].left << "," << c.regions[0].bottom);
        std::vector<BYTE> whole = original, turned = original;
        ASSERT_EQ(RotateDib(whole.data(), c.angle, kRotateBilinear, 0), 0);
        ASSERT_EQ(TurnDibRegions(turned.data(), c.angle, c.regions), 0);
        size_t wrongInside = 0, wrongOutside = 0;
        for (int row = 0; row < kHeight; ++row)
            for (int column = 0; column < kWidth; ++column) {
                const size_t at = kPixels + size_t(row) * kWidth + column;
                const bool inside = std::any_of(c.regions.begin(), c.regions.end(), [&](const CropRect& r) {
                    return row >= r.bottom && row <= r.top && column >= r.left && column <= r.right;
                });
                if (inside) wrongInside += turned[at] != whole[at];
                else wrongOutside += turned[at] != original[at];
            }
        EXPECT_EQ(wrongInside, 0u);
        EXPECT_EQ(wrongOutside, 0u);
    }
}

// A turner whose source holds only the part SourceOf() names, all else white, turns the
// region as the whole-image turn does.
TEST(RegionTurn, SourceOfARegionIsAllItReads) {
    const struct {
        float angle;
        CropRect region;  // left, top, right, bottom
    } cases[] = {
        {0.035f, {0, kHeight - 1, kWidth - 1, 0}}, {-0.035f, {12, 70, 140, 30}}, {0.1f, {40, 90, 150, 20}},
        {-0.2f, {-30, kHeight + 40, 60, 50}},      {0.7f, {10, 100, 190, 5}},    {0.05f, {30, kHeight - 1, 45, 0}},
    };
    const std::vector<BYTE> original = Image();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " " << c.region.left << "," << c.region.bottom);
        std::vector<BYTE> whole = original, turned = original;
        ASSERT_EQ(RotateDib(whole.data(), c.angle, kRotateBilinear, 0), 0);
        RegionTurner turner(kWidth, kHeight, c.angle);
        ASSERT_TRUE(turner.Keep(0, kHeight - 1));
        const auto source = turner.SourceOf(c.region);
        ASSERT_TRUE(source.has_value());
        for (int row = 0; row < kHeight; ++row) {
            std::fill_n(turner.SourceRow(row), kWidth, BYTE(255));
            if (row >= source->bottom && row <= source->top)
                std::copy_n(original.begin() + long(kPixels) + long(row) * kWidth + source->left,
                            source->right - source->left + 1, turner.SourceRow(row) + source->left);
        }
        ImageView view;
        ASSERT_TRUE(MakeImageView(turned.data(), view));
        turner.TurnInto(c.region, view);
        size_t wrong = 0;
        for (int row = std::max(c.region.bottom, 0); row <= std::min(c.region.top, kHeight - 1); ++row)
            for (int column = std::max(c.region.left, 0); column <= std::min(c.region.right, kWidth - 1); ++column) {
                const size_t at = kPixels + size_t(row) * kWidth + column;
                wrong += turned[at] != whole[at];
            }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(RegionTurn, RefusesWhatIsNotAGreyImage) {
    std::vector<BYTE> colour = Image(24);
    const CropRect whole = WholeImageOf(colour.data());
    EXPECT_EQ(TurnDibRegions(colour.data(), 0.1f, {&whole, 1}), -1);
    EXPECT_EQ(TurnDibRegions(nullptr, 0.1f, {&whole, 1}), -1);
}
