// The rules the device derives its scanner commands and service data from: resolution bytes,
// the AFE offset block, the LED passes of each colour mode, the pairs of image formats one side
// can carry, the usage-counter rows and the SNMP device states.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "quirn/device/AcquisitionSettings.h"
#include "device/ImageFormatRules.h"
#include "quirn/device/ServiceData.h"

namespace {

TEST(AcquisitionRules, ResolutionsGoAsHundredsAnd600AsFifteenOnLaterFirmware) {
    EXPECT_EQ(ResolutionByte(600, 0x02010004), 15);
    EXPECT_EQ(ResolutionByte(600, 0x02010003), 6);
    EXPECT_EQ(ResolutionByte(300, 0x02020110), 3);
    EXPECT_EQ(ResolutionByte(100, 0x02020110), 1);
}

TEST(AcquisitionRules, OffsetsGoInSignAndMagnitudeAndOutOfRangeSendsNothing) {
    std::array<uint8_t, kAfeBlockBytes> block{};
    const int32_t good[3] = {-5, 7, static_cast<int32_t>(kAfeOffsetUnset)};
    ASSERT_TRUE(EncodeAdOffsets(good, block));
    EXPECT_EQ(block, (std::array<uint8_t, kAfeBlockBytes>{0x05, 0x01, 0x07, 0x00, 0xFF, 0xFF}));
    for (int32_t bad : {256, -256}) {
        const int32_t offsets[3] = {0, bad, 0};
        EXPECT_FALSE(EncodeAdOffsets(offsets, block)) << bad;
    }
}

struct LedCase {
    uint32_t mode;
    // Currents of pass 0 and pass 3 on channel 0: red, green, blue, infrared.
    std::array<uint16_t, 4> pass0, pass3;
};

TEST(AcquisitionRules, EachColourModeLightsItsPasses) {
    const SideCalibration light{90, 60, 30, 45, 15, 0, 0};
    const LedCase cases[] = {
        {0, {30, 20, 10, 0}, {30, 20, 10, 0}},  // white is a third of each colour
        {2, {0, 60, 0, 0}, {0, 0, 30, 0}},     {6, {90, 0, 0, 0}, {0, 0, 0, 0}}, {7, {0, 0, 0, 45}, {0, 0, 0, 45}},
        {10, {0, 0, 0, 15}, {30, 20, 10, 0}},  // ultraviolet in the infrared place
    };
    for (const LedCase& c : cases) {
        uint16_t leds[kLedCurrents] = {};
        BuildSideLeds(leds, c.mode, 0, light);
        for (uint32_t colour = 0; colour < 4; ++colour) {
            EXPECT_EQ(leds[colour], c.pass0[colour]) << "mode " << c.mode << " colour " << colour;
            EXPECT_EQ(leds[24 + colour], c.pass3[colour]) << "mode " << c.mode << " colour " << colour;
            EXPECT_EQ(leds[4 + colour], 0) << "channel 1 untouched";
        }
    }
    uint16_t leds[kLedCurrents] = {7};
    BuildSideLeds(leds, 12, 0, light);
    EXPECT_EQ(leds[0], 7) << "an unknown mode leaves the currents";
    EXPECT_EQ(LedPasses(6, 0), 3u);
    EXPECT_EQ(LedPasses(0, 8), 3u);
    EXPECT_EQ(LedPasses(2, 9), 4u);
}

TEST(ImageFormats, PairsOnOneSideFollowTheCompatibilityTable) {
    struct Pair {
        DWORD first, second;
        bool compatible;
    };
    const Pair pairs[] = {{1, 7, false}, {2, 18, true},   {18, 2, false}, {2, 1, true},
                          {4, 5, false}, {16, 17, false}, {20, 0, false}, {26, 1, false}};
    for (const Pair& p : pairs)
        EXPECT_EQ(CheckImageFormatsCompatibility(p.first, p.second), p.compatible) << p.first << "," << p.second;
}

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
