// The host's OCR font numbers and their library codes; the gaps are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "device/OcrFonts.h"

namespace sorvel::test {
namespace {

TEST(OcrFonts, HostFontsMapToTheLibraryCodesAndTheGapsAreRefused) {
    struct Case {
        int font;
        std::optional<uint32_t> code;
    } cases[] = {
        {0, std::nullopt},  {1, 2u},           {10, 4096u},       {11, std::nullopt}, {15, std::nullopt},
        {16, 0x10000u},     {24, 1u},          {28, 0x80000001u}, {33, 0x80000000u},  {39, 0xF0000005u},
        {40, std::nullopt}, {41, 0xF0000007u}, {45, 0xF000000Bu}, {46, std::nullopt}, {-1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(OcrLibraryFontCode(c.font), c.code) << c.font;
}

}  // namespace
}  // namespace sorvel::test
