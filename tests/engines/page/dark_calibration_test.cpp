// The dark-offset search's two pieces on fixtures: the row count of a dark DIB (the middle half
// of each row, its integer mean against the threshold, and a header that claims more than the
// buffer holds), and the bisection's ends when nothing or everything clips.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "halvo/calibration/DarkOffsetSearch.h"
#include "imaging/Dib.h"
#include "page/device/ImageCalib.h"

namespace sorvel::test {
namespace {

// An 8-bit DIB of `rows`, each of the same width, with `imageSize` in its header (0: the rows').
std::vector<uint8_t> Dib(const std::vector<std::vector<uint8_t>>& rows, uint32_t imageSize = 0) {
    const uint32_t width = rows.empty() ? 0 : static_cast<uint32_t>(rows[0].size());
    imaging::BitmapInfoHeader header;
    header.width = static_cast<int32_t>(width);
    header.height = static_cast<int32_t>(rows.size());
    header.bitCount = 8;
    header.imageSize = imageSize ? imageSize : width * static_cast<uint32_t>(rows.size());
    std::vector<uint8_t> dib(imaging::kGreyDibPixelOffset, 0);
    std::memcpy(dib.data(), &header, sizeof header);
    for (const auto& row : rows) dib.insert(dib.end(), row.begin(), row.end());
    return dib;
}

TEST(PageDarkRows, RowsCountByTheMeanOfTheirMiddleHalf) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> rows;
        int result;
        uint32_t count;
    };
    const Case cases[] = {
        // Columns 2 to 5 of 8: the outer columns never count.
        {"outer columns bright", {{255, 255, 0, 1, 1, 2, 255, 255}}, 1, 1},
        {"mean 1.25 is 1", {{0, 0, 1, 1, 1, 2, 0, 0}}, 1, 1},
        {"mean 2", {{0, 0, 2, 2, 2, 2, 0, 0}}, 1, 0},
        {"rows apart", {{0, 0, 0, 0, 0, 0, 0, 0}, {9, 9, 9, 9, 9, 9, 9, 9}, {0, 0, 1, 0, 1, 0, 0, 0}}, 1, 2},
        {"no rows", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> dib = Dib(c.rows);
        uint32_t count = 99;
        EXPECT_EQ(page::ImageCalib::CountDarkRows(dib.data(), dib.size(), 1, &count), c.result);
        EXPECT_EQ(count, c.count);
    }
}

// An image size past the buffer, as a damaged header would give it, counts nothing.
TEST(PageDarkRows, AHeaderClaimingMoreThanTheBufferCountsNothing) {
    const std::vector<uint8_t> dib = Dib({{0, 0, 0, 0}, {0, 0, 0, 0}}, 4000);
    uint32_t count = 99;
    EXPECT_EQ(page::ImageCalib::CountDarkRows(dib.data(), dib.size(), 1, &count), 0);
    EXPECT_EQ(count, 0u);
}

// The external range 0 to 255 from 127: a sensor that never clips ends at 0, which is never
// tried; one that always clips ends at 255, never tried either; eight trials at most. A failed
// trial ends the search.
TEST(PageDarkOffsetSearch, TheRangesEndsComeOutUntried) {
    struct Case {
        const char* name;
        int highest, first;
        int clearsAt;  // trials below it clip
        int offset;
        size_t trials;
    };
    const Case cases[] = {
        {"never clips", 255, 127, 0, 0, 7},
        {"always clips", 255, 127, 256, 255, 8},
        {"always clips, internal", 15, 7, 16, 15, 4},
        {"clears at 200", 255, 127, 200, 200, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> tried;
        const auto result = halvo::SearchDarkOffset(c.highest, c.first, [&](int offset) -> std::optional<uint32_t> {
            tried.push_back(offset);
            return offset < c.clearsAt ? 10u : 0u;
        });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->offset, c.offset);
        EXPECT_EQ(tried.size(), c.trials);
        EXPECT_EQ(tried.front(), c.first);
    }
    EXPECT_FALSE(halvo::SearchDarkOffset(255, 127, [](int) { return std::optional<uint32_t>(); }));
}

}  // namespace
}  // namespace sorvel::test
