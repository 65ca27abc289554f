// Cartridge identity from the printer-status bytes, the printer word's switches and the head
// temperature regulation.
#include <gtest/gtest.h>

#include "print/PrinterStatus.h"

namespace {

TEST(CartridgeStatus, IdentifierPresenceAndValidity) {
    struct Case {
        uint8_t bytes[4];
        uint32_t identifier;
        bool present, valid;
    } cases[] = {
        {{0x00, 0x00, 0xC0, 0x00}, 0, false, true},        {{0x00, 0x00, 0x40, 0x00}, 0, false, true},
        {{0x00, 0x00, 0x00, 0x00}, 0, false, false},       {{0xFF, 0xFF, 0xFF, 0x12}, 0x3FFFFF, true, false},
        {{0xFF, 0xFF, 0x3F, 0x00}, 0x3FFFFF, true, false}, {{0x12, 0x34, 0x56, 0x78}, 0x163412, true, true},
        {{0x01, 0x00, 0x00, 0x00}, 1, true, true},
    };
    for (const Case& c : cases) {
        const print::CartridgeInfo info = print::DecodeCartridgeStatus(c.bytes);
        EXPECT_EQ(info.identifier, c.identifier);
        EXPECT_EQ(info.present, c.present) << std::hex << info.identifier;
        EXPECT_EQ(info.valid, c.valid) << std::hex << info.identifier;
    }
}

TEST(PrinterWord, SettingsAndSwitches) {
    struct Case {
        uint32_t word;
        bool valid, pirella;
        uint8_t quality;
    } cases[] = {
        {0x00000000, true, false, 2}, {0x00000001, true, false, 2},  {0x00000101, true, false, 3},
        {0x00000201, true, false, 1}, {0x00000301, false, false, 2}, {0x00000300, true, false, 2},
        {0x00010001, true, true, 2},  {0x00010000, true, false, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(print::IsValidPrinterSetting(c.word), c.valid) << std::hex << c.word;
        EXPECT_EQ(print::IsPirellaEnabled(c.word), c.pirella) << std::hex << c.word;
        EXPECT_EQ(print::QualityCode(c.word >> 8 & 0xFF), c.quality) << std::hex << c.word;
    }
}

TEST(HeadWarming, TemperaturesAndTargets) {
    struct Case {
        uint8_t raw, tsr;
        int target;
        double celsius;
        uint32_t value;
    } cases[] = {
        {0x40, 0x40, 35, 43.7, 62},
        {0x20, 0x60, 35, 11.5, 103},
        {0x40, 0x40, 45, 43.7, 64},
        {0x20, 0xFF, 45, 11.5, 283},  // 256 or more: not sent
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(print::HeadTemperature(c.raw), c.celsius, 0.05) << int(c.raw);
        EXPECT_EQ(print::WarmingTargetValue(c.tsr, c.raw, c.target), c.value) << int(c.raw) << " " << int(c.tsr);
    }
}

}  // namespace
