// The Halvo engine's error vocabularies at their boundaries: the texts where the engine's
// differ from the other families', the codes without a text, a long text whole, and the names
// of the link-protocol and peripheral errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "halvo/entry/HalvoErrorTexts.h"

namespace sorvel::test {
namespace {

struct TextCase {
    const char* (*text)(uint32_t);
    uint32_t code;
    const char* expected;  // null: no text
};

TEST(HalvoErrorTexts, GiveEachCodeItsTextAndACodeWithoutOneTheFallBack) {
    const TextCase kCases[] = {
        {&halvo::ApiErrorText, 0, "API Error: None"},
        {&halvo::ApiErrorText, 23, "API Error: Send Command Through Serial Port"},
        {&halvo::ApiErrorText, 24, "API Error: Not available device"},
        {&halvo::ApiErrorText, 27, "API Error: IQA "},
        {&halvo::ApiErrorText, 28, "Unknown API Error"},
        {&halvo::ApiErrorText, 29, nullptr},
        {&halvo::UsbErrorText, 26, "USB Error: Read DMA Bulk Pipe - clear"},
        // 27 and 28 have no text: they read as an invalid code, never as nothing.
        {&halvo::UsbErrorText, 27, "Invalid USB Error"},
        {&halvo::UsbErrorText, 28, "Invalid USB Error"},
        {&halvo::UsbErrorText, 29, "USB Error: Set DPM Failure"},
        {&halvo::UsbErrorText, 30, "USB Error: Internal error"},
        {&halvo::UsbErrorText, 31, "Invalid USB Error"},
        {&halvo::DeviceErrorText, 11, "Device Error: Lid is closed"},
        {&halvo::DeviceErrorText, 26, "Invalid Device Error"},
        {&halvo::DeviceErrorText, 27, "Invalid Device Error"},
        {&halvo::DeviceErrorText, 36, "Invalid Device Error"},
        {&halvo::DeviceErrorText, 42, "The scanners are not calibrated"},
        {&halvo::DeviceErrorText, 54, "Wrong extended parameters"},
        {&halvo::DeviceErrorText, 55, "Invalid Device Error"},
        {&halvo::GetCommErrorName, 1, "ERR_CHECKSUM"},
        {&halvo::GetCommErrorName, 3, "INVALID COMM ERR"},
        {&halvo::GetCommErrorName, 8, "ERR_PARAM"},
        {&halvo::GetCommErrorName, 9, "INVALID COMM ERR"},
        {&halvo::GetPeripheralErrorName, 1, "ERR_OPENED_COVER"},
        {&halvo::GetPeripheralErrorName, 0, "INVALID PERIPHERAL ERR"},
    };
    for (const TextCase& c : kCases) {
        const char* text = c.text(c.code);
        SCOPED_TRACE(c.code);
        if (!c.expected) {
            EXPECT_EQ(text, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.expected);
    }
}

TEST(HalvoErrorTexts, TheLongestDeviceTextIsWholeWithinTheExportsBuffer) {
    const std::string text = halvo::DeviceErrorText(7);
    EXPECT_EQ(text, "Device Error: Sorter Error Pending - Photocells Callibration Failure or Jam Document");
    EXPECT_EQ(text.size(), 84u);
    for (uint32_t code = 0; code < 64; ++code) EXPECT_LT(std::strlen(halvo::DeviceErrorText(code)), 256u) << code;
}

}  // namespace
}  // namespace sorvel::test
