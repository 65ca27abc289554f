// Check values of the CRC-32 and CRC-16/X-25 catalogues.
#include <gtest/gtest.h>

#include <vector>

#include "common/Crc32Static.h"

namespace {

const uint8_t kDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(Crc32, CheckValueAndRefusals) {
    uint32_t crc = 1;
    EXPECT_EQ(CCrc32Static::ComputeCrc32(kDigits, 9, crc), 0u);
    EXPECT_EQ(crc, 0xCBF43926u);
    crc = 1;
    EXPECT_EQ(CCrc32Static::ComputeCrc32(kDigits, 0, crc), 13u);
    EXPECT_EQ(crc, 0u);
    crc = 1;
    EXPECT_EQ(CCrc32Static::ComputeCrc32(nullptr, 9, crc), 13u);
    EXPECT_EQ(crc, 0u);
}

TEST(Crc32, SkipLeavesOutTheRangeWithBothEnds) {
    const uint8_t withGap[] = {'1', '2', 'x', 'x', 'x', '3', '4', '5', '6', '7', '8', '9'};
    uint32_t crc = 0;
    CCrc32Static::ComputeCrc32(withGap, sizeof withGap, crc, true, 2, 2);
    EXPECT_EQ(crc, 0xCBF43926u);
}

TEST(Crc16, CheckValuesAndLengthModulo65536) {
    EXPECT_EQ(ComputeCrc16(kDigits, 9) & 0xFFFF, 0x906Eu);
    EXPECT_EQ(ComputeCrc16(kDigits, 9) >> 16, 0xFFFFu);
    EXPECT_EQ(ComputeCrc16(kDigits, 0), 0xFFFF0000u);
    std::vector<uint8_t> big(65537, '1');
    EXPECT_EQ(ComputeCrc16(big.data(), 65537), ComputeCrc16(kDigits, 1));
}

}  // namespace
