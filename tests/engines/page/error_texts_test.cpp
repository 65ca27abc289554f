// The device-error texts of an engine built from the page-scanner sources (this program is built
// once per engine): each code's own, the automatic document feeder's in the jam text of the
// page-scanner engine only, the paper track in code 11, the trailing blank of code 27, and the
// fall-back for a code without a text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "PageSourcesEngine.h"
#include "page/entry/PageErrorTexts.h"

namespace sorvel::test {
namespace {

TEST(PageErrorTexts, GiveEachCodeItsTextAndACodeWithoutOneTheFallBack) {
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0, "Device Error: None"},
        {7, kTavik ? "Device Error: Sorter Error Pending - Photocells Callibration Failure or Jam Document"
                   : "Device Error: Sorter Error Pending - Photocells Callibration Failure, Jam Document or Auto "
                     "Feeder Unrecoverable Error"},
        {11, "Device Error: Paper Track is open"},
        {25, "Device Error: Failure Creating Compensation Tables"},
        {27, "Device Error: Not enabled device "},
        {28, "Device Error: Failure loading OCR engine"},
        {34, "Device Error: Not compatible firmware"},
        {37, "Device Error: Wrong device parameters"},
        {39, "The device is waiting for feeder empty because has reached docs limitation"},
        {54, "Wrong extended parameters"},
        {26, "Invalid Device Error"},
        {36, "Invalid Device Error"},
        {41, "Invalid Device Error"},
        {99, "Invalid Device Error"},
        {0xFFFFFFFF, "Invalid Device Error"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(page::DeviceErrorText(c.code)), c.text) << c.code;
}

TEST(PageErrorTexts, EveryTextFitsTheEntrysBufferOf256) {
    for (uint32_t code = 0; code < 64; ++code) EXPECT_LT(std::string(page::DeviceErrorText(code)).size(), 256u) << code;
}

}  // namespace
}  // namespace sorvel::test
