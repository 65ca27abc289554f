// The device's service-data rules: the usage-counter rows and the SNMP device states.
#include <gtest/gtest.h>

#include <vector>

#include "quirn/device/ServiceData.h"

namespace {

TEST(ServiceData, CounterRowsReadTheirWordsAndFeedTheSnmpSet) {
    EXPECT_EQ(HistoricalRowWord(18), HistoricalRowWord(6));
    EXPECT_EQ(HistoricalRowWord(29), 6u);
    EXPECT_EQ(HistoricalRowWord(36), 1u);
    EXPECT_EQ(HistoricalRowWord(39), 45u);

    std::vector<uint8_t> block(kHistoricalBufferBytes, 0);
    const auto put = [&](size_t word, uint32_t v) {
        for (int b = 0; b < 4; ++b) block[4 * word + b] = static_cast<uint8_t>(v >> (8 * b));
    };
    put(1, 100);   // documents
    put(2, 7);     // cards
    put(3, 9000);  // processing time
    put(7, 55);    // CIS acquisitions
    put(16, 3);    // third passes
    const auto set = SnmpHistoricalSet(block);
    EXPECT_EQ(set[0], 9000u);
    EXPECT_EQ(set[1], 107u);
    EXPECT_EQ(set[4], 0u);
    EXPECT_EQ(set[7], 55u);
    EXPECT_EQ(set[8], 55u);
    EXPECT_EQ(set[14], 3u);
    const auto shortSet = SnmpHistoricalSet(std::vector<uint8_t>(8, 0xFF));
    EXPECT_EQ(shortSet[2], 0xFFFFFFFFu);
    EXPECT_EQ(shortSet[0], 0u) << "a short block reads zeros past its end";
}

TEST(ServiceData, DeviceStatesMapToSnmpStates) {
    const int32_t expected[] = {0, 3, 0, 1, 1, 1, 1, 1, 2, 4, 4, -1};
    for (uint32_t state = 0; state < std::size(expected); ++state)
        EXPECT_EQ(SnmpDeviceState(state), expected[state]) << state;
}

}  // namespace
