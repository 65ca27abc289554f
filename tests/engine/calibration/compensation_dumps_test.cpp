// The text and names of the compensation dumps: one line per pixel with the pixel's value in
// each table in order, the block's 16-bit words on the first 64 lines.
#include <gmock/gmock.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/CompensationDumps.h"
#include "calibration/CompensationSet.h"

namespace calibration {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The block's word i is 1000 + i.
void FillBlock(uint8_t* block) {
    for (uint32_t i = 0; i < kCompensationBlockBytes / 2; ++i) {
        block[2 * i] = static_cast<uint8_t>((1000 + i) & 0xFF);
        block[2 * i + 1] = static_cast<uint8_t>((1000 + i) >> 8);
    }
}

TEST(CompensationDumps, TheDataTextHoldsEachPixelOfTheTwentyFourTablesInBlockOrder) {
    // Table t (0 to 11 at 300 dpi, 12 to 23 at 600) holds t + 10 x pixel at each pixel.
    std::vector<uint8_t> data(kCompensationDataBytes, 0);
    for (uint32_t t = 0; t < 24; ++t)
        for (uint32_t p = 0; p < kCompensationTableBytes; ++p)
            data[(t < 12 ? 0 : kCompensation600Offset) + kCompensationTableBytes * (t % 12) + p] =
                static_cast<uint8_t>(t + 10 * p);
    FillBlock(data.data() + kCompensationBlockOffset);
    const std::vector<std::string> lines = Lines(CompensationDataText(data));
    ASSERT_EQ(lines.size(), kCompensationTableBytes);
    EXPECT_EQ(
        lines[0],
        "   0\t   1\t   2\t   3\t   4\t   5\t   6\t   7\t   8\t   9\t  10\t  11\t  12\t  13\t  14\t  15\t  16\t  17\t"
        "  18\t  19\t  20\t  21\t  22\t  23\t1000");
    EXPECT_EQ(lines[63].substr(0, 10), " 118\t 119\t") << "pixel 63: 630 mod 256";
    EXPECT_EQ(lines[63].substr(lines[63].size() - 5), "\t1063");
    EXPECT_EQ(std::count(lines[64].begin(), lines[64].end(), '\t'), 23) << "no block word after line 63";
    EXPECT_EQ(std::count(lines[63].begin(), lines[63].end(), '\t'), 24);
    EXPECT_TRUE(CompensationDataText(std::vector<uint8_t>(kCompensationDataBytes - 1)).empty());
}

TEST(CompensationDumps, TheSetTextHoldsTheEightSlotsAndTheNamesTheSerialAndCodes) {
    CompensationSet set;
    for (uint32_t slot = 0; slot < 8; ++slot)
        for (uint32_t p = 0; p < kCompensationTableBytes; ++p)
            set.bytes[kCompensationSlotBytes * slot + p] = static_cast<uint8_t>(slot * 30 + p);
    FillBlock(set.bytes.data() + kSetBlockOffset);
    const std::vector<std::string> lines = Lines(CompensationSetText(set.bytes));
    ASSERT_EQ(lines.size(), kCompensationTableBytes);
    EXPECT_EQ(lines[1], "   1\t  31\t  61\t  91\t 121\t 151\t 181\t 211\t1001");
    EXPECT_EQ(lines[1279], " 255\t  29\t  59\t  89\t 119\t 149\t 179\t 209");
    EXPECT_EQ(SetDumpName("Qn", 123456789, 2, 4), "Qn123456789-AcqCompTables-Modes0204");
    EXPECT_EQ(SetDumpName("Zz", 42, 0x80, 0), "Zz000000042-AcqCompTables-Modes8000");
    EXPECT_EQ(DataDumpName("Qn", 123456789), "Qn123456789-FlashCompTables");
}

}  // namespace
}  // namespace calibration
