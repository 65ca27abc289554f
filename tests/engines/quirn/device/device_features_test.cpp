// The device-features record: one row per rule of its bytes.
#include <gtest/gtest.h>

#include <ostream>

#include <functional>

#include "quirn/device/DeviceFeatures.h"

namespace {

struct FeatureCase {
    const char* name;
    std::function<void(DeviceFeatureInputs&)> set;
    size_t byte;
    std::vector<uint8_t> expected;  // from `byte` on
};

void PrintTo(const FeatureCase& c, std::ostream* os) { *os << c.name; }

const FeatureCase kCases[] = {
    {"length of extended parameter 7 out of range",
     [](DeviceFeatureInputs& i) { i.documentLength = 60; },
     11,
     {0xF4, 0x05}},
    {"length of extended parameter 7 in range",
     [](DeviceFeatureInputs& i) { i.documentLength = 3048; },
     11,
     {0xE8, 0x0B}},
    {"very long documents",
     [](DeviceFeatureInputs& i) {
         i.veryLongDocument = true;
         i.documentLength = 100;
     },
     11,
     {0xC2, 0x01, 69}},
    {"card true colour, first packet switch 1",
     [](DeviceFeatureInputs& i) {
         i.cardTrueColour = true;
         i.firstPacketSwitch = 1;
         i.veryLongDocument = true;
     },
     13,
     {50}},
    {"card true colour, first packet switch 0", [](DeviceFeatureInputs& i) { i.cardTrueColour = true; }, 13, {33}},
    {"ultrasonic detector with DFDType 1",
     [](DeviceFeatureInputs& i) {
         i.dfdType = 1;
         i.ultrasonicPresent = true;
     },
     5,
     {1}},
    {"ultrasonic detector with DFDType 0", [](DeviceFeatureInputs& i) { i.ultrasonicPresent = true; }, 5, {0}},
    {"alignment off",
     [](DeviceFeatureInputs& i) {
         i.enableAlignment = 0;
         i.alignmentValue = 7;
     },
     6,
     {0}},
    {"alignment 2",
     [](DeviceFeatureInputs& i) {
         i.enableAlignment = 2;
         i.alignmentValue = 7;
     },
     6,
     {2}},
    {"alignment of the scanner",
     [](DeviceFeatureInputs& i) {
         i.enableAlignment = 1;
         i.alignmentValue = 7;
     },
     6,
     {7}},
    {"packet transfer", [](DeviceFeatureInputs& i) { i.transferMode = 2; }, 10, {0xFF}},
    {"resolution codes of the fast working mode",
     [](DeviceFeatureInputs& i) {
         i.workingMode = 1;
         i.frontResolutions[0] = 100;
         i.frontResolutions[1] = 200;
     },
     7,
     {0x45}},
    {"resolution codes of the card working mode",
     [](DeviceFeatureInputs& i) {
         i.workingMode = 2;
         i.rearResolutions[0] = 600;
         i.rearResolutions[1] = 100;
     },
     8,
     {0x1F}},
    {"resolution codes of the slow working mode",
     [](DeviceFeatureInputs& i) {
         i.frontResolutions[0] = 200;
         i.frontResolutions[1] = 100;
     },
     7,
     {0x12}},
    {"resolution codes of another working mode",
     [](DeviceFeatureInputs& i) {
         i.workingMode = 9;
         i.frontResolutions[0] = 100;
     },
     7,
     {0x33}},
    {"the sensor types do not change the codes",
     [](DeviceFeatureInputs& i) {
         i.frontCisType = 15;
         i.workingMode = 1;
         i.frontResolutions[0] = 200;
     },
     7,
     {0x34}},
};

class DeviceFeatures : public ::testing::TestWithParam<FeatureCase> {};

TEST_P(DeviceFeatures, RecordBytes) {
    const FeatureCase& c = GetParam();
    DeviceFeatureInputs inputs;
    c.set(inputs);
    const auto record = BuildDeviceFeatures(inputs);
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + c.byte, record.begin() + c.byte + c.expected.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, DeviceFeatures, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

}  // namespace
