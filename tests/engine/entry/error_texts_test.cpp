// The texts of the engine's three error vocabularies, and what a code without a text gets.
#include <gtest/gtest.h>

#include <cstdint>

#include "entry/ErrorTexts.h"

namespace sorvel::test {
namespace {

TEST(ErrorTexts, CodesWithoutATextGetTheTablesFallBack) {
    const struct {
        const char* (*table)(uint32_t);
        uint32_t code;
        const char* text;
    } kCases[] = {
        {&ApiErrorText, 0, "API Error: None"},
        {&ApiErrorText, 24, nullptr},
        {&ApiErrorText, 27, "API Error: IQA "},
        {&ApiErrorText, 29, "API Error: Device already in use by other APP "},
        {&ApiErrorText, 30, nullptr},
        {&UsbErrorText, 29, "USB Error: Set DPM Failure"},
        {&UsbErrorText, 27, "Invalid USB Error"},
        {&UsbErrorText, 31, "Invalid USB Error"},
        {&DeviceErrorText, 27, "Device Error: Not enabled device "},
        {&DeviceErrorText, 47, "Invalid Device Error"},
        {&DeviceErrorText, 53, "Franking failed"},
        {&DeviceErrorText, 56, "Invalid Device Error"},
    };
    for (const auto& c : kCases) {
        const char* text = c.table(c.code);
        if (c.text) {
            EXPECT_STREQ(text, c.text) << c.code;
        } else {
            EXPECT_EQ(text, nullptr) << c.code;
        }
    }
}

}  // namespace
}  // namespace sorvel::test
