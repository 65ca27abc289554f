// The per-line gain compensation from a lit image and the magnetic channel's offset search.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "calibration/MicrOffsetSearch.h"
#include "calibration/PixelCompensation.h"
#include "flash/FlashUtils.h"

namespace {

using calibration::GreyRows;

constexpr uint32_t kWidth = 16;

// A flash image whose gain table runs from `first` up by one an entry.
std::unique_ptr<CFlashUtils> GainsFrom(uint8_t first) {
    auto flash = std::make_unique<CFlashUtils>();
    std::array<uint8_t, CFlashUtils::kGainTableSize> table{};
    for (uint32_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(first + i);
    flash->SetGainTable(table.data(), static_cast<uint32_t>(table.size()));
    return flash;
}

// Rows of `width` samples, row r filled with means[r] in its centre half and 255 outside it.
std::vector<uint8_t> RowsOf(const std::vector<uint8_t>& means) {
    std::vector<uint8_t> pixels(means.size() * kWidth, 255);
    for (size_t r = 0; r < means.size(); ++r)
        for (uint32_t x = kWidth / 4; x < kWidth / 4 + kWidth / 2; ++x) pixels[r * kWidth + x] = means[r];
    return pixels;
}

TEST(PixelCompensation, ANegativeTargetOnEvenRowsGivesUnityFromRowEightOn) {
    std::vector<uint8_t> pixels = RowsOf(std::vector<uint8_t>(100, 140));
    const GreyRows image{pixels.data(), kWidth, 100, kWidth};
    std::vector<uint8_t> codes(120, 0xEE);
    EXPECT_EQ(calibration::ComputePixelCompensation(image, codes.data(), 120, -1, *GainsFrom(64)), 100u)
        << "the count is kept to the rows";
    for (uint32_t r = 0; r < 100; ++r) EXPECT_EQ(codes[r], r < 8 ? 0 : 128) << r;
    EXPECT_EQ(codes[100], 0xEE) << "nothing past the rows";
}

// The smoothing window is cut at row 8 and at the last row: a bright row among even ones is
// compensated down against its neighbours, its neighbours a little up.
TEST(PixelCompensation, ANegativeTargetSmoothsOverTheRowsAround) {
    std::vector<uint8_t> means(80, 100);
    means[40] = 200;
    std::vector<uint8_t> pixels = RowsOf(means);
    const GreyRows image{pixels.data(), kWidth, 80, kWidth};
    std::vector<uint8_t> codes(80, 0);
    calibration::ComputePixelCompensation(image, codes.data(), 80, -1, *GainsFrom(64));
    // Row 40's window is rows 8 to 72 (65 rows, sum 6600): smoothed 101, x 128 / 200 = 64.
    EXPECT_EQ(codes[40], 64);
    // Row 79's window is rows 47 to 79, without the bright row: 128.
    EXPECT_EQ(codes[79], 128);
    // Row 8's window is rows 8 to 40 (33 rows, sum 3400): smoothed 103, x 128 / 100 = 131.
    EXPECT_EQ(codes[8], 131);
}

TEST(PixelCompensation, ATargetGivesTheNearestGainCodeAndDarkRowsKeepZero) {
    std::vector<uint8_t> means(12, 200);
    means[9] = 0;
    means[10] = 255;
    std::vector<uint8_t> pixels = RowsOf(means);
    const GreyRows image{pixels.data(), kWidth, 12, kWidth};
    std::vector<uint8_t> codes(12, 0xEE);
    calibration::ComputePixelCompensation(image, codes.data(), 12, 255, *GainsFrom(64));
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[8], 18) << "255 / 200 = 1.275 lies nearest 82 / 64";
    EXPECT_EQ(codes[9], 0) << "a black row";
    EXPECT_EQ(codes[10], 0) << "a row at the target needs no gain";
}

TEST(PixelCompensation, AppliedCodesScaleTheirRowsAndClampAt255) {
    std::vector<uint8_t> pixels = RowsOf({100, 100, 140});
    const std::vector<uint8_t> before = pixels;
    GreyRows image{pixels.data(), kWidth, 3, kWidth};
    const uint8_t unity[3] = {0, 0, 0};
    calibration::ApplyPixelCompensation(image, unity, 3, *GainsFrom(64));
    EXPECT_EQ(pixels, before) << "code 0 of a table starting at 64 is a gain of 1";

    // Entry 0 of 128: a gain of 2.
    const uint8_t doubled[3] = {0, 5, 0};
    calibration::ApplyPixelCompensation(image, doubled, 2, *GainsFrom(128));
    EXPECT_EQ(pixels[kWidth / 2], 200);
    EXPECT_EQ(pixels[0], 255) << "255 doubled is clamped";
    EXPECT_EQ(pixels[kWidth + kWidth / 2], 207) << "entry 5 of 133: 100 x 133 / 64, truncated";
    EXPECT_EQ(pixels[2 * kWidth + kWidth / 2], 140) << "a row past the count is left";
}

struct MicrModel {
    const char* name;
    std::function<int(int)> mean;  // the rest signal's mean at an offset
    int offset;                    // where the search ends
    uint32_t trials;
};

TEST(MicrOffsetSearch, BisectsOnTheRestSignalsMean) {
    const MicrModel kModels[] = {
        {"in the window at offset 0", [](int) { return -1300; }, 0, 1},
        // -1500 + 2 x offset lies in the window from offset 95 to 105: 0, 127, 63, 95.
        {"a rising mean", [](int offset) { return -1500 + 2 * offset; }, 95, 4},
        // A step over the window: the limits close at 200 and 201, 200 tried last.
        {"a mean that jumps over the window", [](int offset) { return offset <= 200 ? -2000 : 0; }, 200, 9},
    };
    for (const MicrModel& m : kModels) {
        SCOPED_TRACE(m.name);
        std::vector<int> tried;
        const calibration::MicrOffsetResult result = calibration::SearchMicrOffset(
            [&](int offset, int& mean) {
                tried.push_back(offset);
                mean = m.mean(offset);
                return true;
            },
            1);
        EXPECT_EQ(result.offset, m.offset);
        EXPECT_EQ(result.trials, m.trials);
        EXPECT_EQ(tried.size(), m.trials);
        EXPECT_TRUE(result.measured);
    }
}

TEST(MicrOffsetSearch, AFailedMeasureEndsTheSearchAtItsOffset) {
    uint32_t calls = 0;
    const calibration::MicrOffsetResult result = calibration::SearchMicrOffset(
        [&](int, int& mean) {
            mean = -2000;
            return ++calls < 2;
        },
        1);
    EXPECT_FALSE(result.measured);
    EXPECT_EQ(result.offset, 127);
    EXPECT_EQ(result.trials, 2u);
}

}  // namespace
