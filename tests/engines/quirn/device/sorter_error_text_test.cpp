// The sorter error word as text: each category and reason, and the caller's room.
#include <gtest/gtest.h>

#include <cstdint>
#include <ios>

#include "quirn/device/SorterErrorText.h"

namespace sorvel::test {
namespace {

TEST(SorterErrorText, EachCategoryAndReasonHasItsText) {
    const struct {
        uint32_t word;
        const char* text;
    } kCases[] = {
        {0x00000000, "Err: NONE"},
        {0x06000000, "Err: NONE"},
        {0x01000000, "ERR: GENERAL ERR"},
        {0x02123456, "ERR: COMMUNICATION ERR"},
        {0x03010A0B, "ERR: INIT ERR - SENSORS CALIB - SOn 01h - SOff 0ah"},
        {0x03020A0B, "ERR: INIT ERR - UNKNOWN - SOn 02h - SOff 0ah"},
        {0x04010203, "ERR: PERIPHERAL ERR - OPENED COVERS - Pass 02h - Reason/Index 03h"},
        {0x04090203, "ERR: PERIPHERAL ERR - UNKNOWN - Pass 02h - Reason/Index 03h"},
        {0x05070413, "ERR: TRANSPORT ERR - FULL POCKET - Pass 04 - Sensor 19"},
        {0x05101304, "ERR: TRANSPORT ERR - FEED FAILURE - Pass 19 - Sensor 04"},
        {0x05081304, "ERR: TRANSPORT ERR - UNKNOWN - Pass 19 - Sensor 04"},
    };
    for (const auto& c : kCases) {
        char text[256];
        ASSERT_EQ(FormatSorterError(c.word, text, sizeof text), 1);
        EXPECT_STREQ(text, c.text) << std::hex << c.word;
    }
    char small[10];
    FormatSorterError(0x01000000, small, sizeof small);
    EXPECT_STREQ(small, "ERR: GENE");
    EXPECT_EQ(FormatSorterError(0x01000000, nullptr, 10), 0);
}

}  // namespace
}  // namespace sorvel::test
