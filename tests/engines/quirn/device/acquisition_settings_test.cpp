// The rules the device derives its acquisition commands from: resolution bytes, the AFE offset
// block and the LED passes of each colour mode.
#include <gtest/gtest.h>

#include <array>

#include "quirn/device/AcquisitionSettings.h"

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

}  // namespace
