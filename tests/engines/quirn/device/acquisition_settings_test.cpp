// The rules the device derives its acquisition commands from: resolution bytes, the AFE offset
// block, the LED passes of each colour mode and the LED block's layout.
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

TEST(AcquisitionRules, TheLedBlockHoldsEachCurrentLittleEndianAtEightPerPassFourPerChannel) {
    // Front on AFE channel 1 in fast colour (green, red, green, blue), rear on channel 0 in true
    // colour (red, green, blue, then a dark pass).
    const SideCalibration front{0x0312, 0x0241, 0x0130, 0x0155, 0x0166, 0, 0};
    const SideCalibration rear{0x0421, 0x0522, 0x0623, 0x0124, 0x0125, 0, 0};
    uint16_t leds[kLedCurrents] = {};
    BuildSideLeds(leds, 2, 1, front);
    BuildSideLeds(leds, 6, 0, rear);
    const std::array<uint8_t, 64> block = LedBlock(leds);
    struct Byte {
        size_t at;
        uint8_t value;
    };
    // Current 8 x pass + 4 x channel + colour (red, green, blue, infrared) at twice its index.
    const Byte lit[] = {
        {0, 0x21},  {1, 0x04},   // pass 0, channel 0, red
        {10, 0x41}, {11, 0x02},  // pass 0, channel 1, green
        {18, 0x22}, {19, 0x05},  // pass 1, channel 0, green
        {24, 0x12}, {25, 0x03},  // pass 1, channel 1, red
        {36, 0x23}, {37, 0x06},  // pass 2, channel 0, blue
        {42, 0x41}, {43, 0x02},  // pass 2, channel 1, green
        {60, 0x30}, {61, 0x01},  // pass 3, channel 1, blue
    };
    std::array<uint8_t, 64> expected{};
    for (const Byte& b : lit) expected[b.at] = b.value;
    EXPECT_EQ(block, expected);
    EXPECT_EQ(LedPasses(2, 6), 3u);
}

}  // namespace
