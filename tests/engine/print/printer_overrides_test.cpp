// The printer overrides: read from the registry's Miscellaneous key and applied over what the host
// handed over.
#include <gtest/gtest.h>

#include <cstring>

#include "support/settings/SettingsTestSupport.h"
#include "print/PrinterOverrides.h"

namespace {

using namespace sorvel::test;

print::PrinterRequest HostRequest(bool bitmapIsFile) {
    print::PrinterRequest r;
    r.font.lfHeight = -21;
    r.font.lfWeight = 400;
    std::strcpy(r.font.lfFaceName, "Arial");
    r.text = "HOST";
    r.textPosition = 5;
    r.bitmapIsFile = bitmapIsFile;
    r.bitmapFile = "host.bmp";
    r.bitmapPosition = 30;
    return r;
}

TEST(PrinterOverrides, EachPresentOverrideReplacesItsField) {
    print::PrinterOverrides o;
    o.text = "A\\nB\\";
    o.fontHeightPoints = 12;
    o.fontWeight = 700;
    o.underline = 1;
    o.bitmapPath = "override.bmp";
    print::PrinterRequest r = HostRequest(true);
    print::ApplyPrinterOverrides(o, r);
    EXPECT_EQ(r.text, "A\nB\\");  // backslash-n pairs become line breaks, a lone backslash stays
    EXPECT_EQ(r.font.lfHeight, -16);
    EXPECT_EQ(r.font.lfWeight, 700);
    EXPECT_EQ(r.font.lfUnderline, 1);
    EXPECT_EQ(r.font.lfItalic, 0);
    EXPECT_EQ(r.bitmapFile, "override.bmp");
    EXPECT_EQ(r.textPosition, 5u);  // absent overrides leave the host's values
    EXPECT_STREQ(r.font.lfFaceName, "Arial");

    // A bitmap in memory keeps itself; heights round as the windowing system's MulDiv does.
    print::PrinterRequest memory = HostRequest(false);
    print::ApplyPrinterOverrides(o, memory);
    EXPECT_EQ(memory.bitmapFile, "host.bmp");
    struct Case {
        int32_t points, height;
    } heights[] = {{12, -16}, {10, -13}, {9, -12}, {8, -11}, {0, 0}};
    for (Case c : heights) {
        print::PrinterOverrides h;
        h.fontHeightPoints = c.points;
        print::PrinterRequest q = HostRequest(true);
        print::ApplyPrinterOverrides(h, q);
        EXPECT_EQ(q.font.lfHeight, c.height) << c.points;
    }
}

TEST(PrinterOverrides, AFaceNameLongerThanTheRecordHoldsIsNotTaken) {
    print::PrinterOverrides o;
    o.fontName = std::string(32, 'F');
    print::PrinterRequest r = HostRequest(true);
    print::ApplyPrinterOverrides(o, r);
    EXPECT_STREQ(r.font.lfFaceName, "Arial");
    o.fontName = std::string(31, 'G');
    print::ApplyPrinterOverrides(o, r);
    EXPECT_EQ(std::string(r.font.lfFaceName), std::string(31, 'G'));
}

TEST(PrinterOverrides, ReadFromTheRegistryOnlyWhenPresent) {
    TestFolders folders;
    WriteMachineHive(folders, {{kEngineKey + "\\Overrides\\Miscellaneous",
                                {{"PrinterText", std::string("PAID")},
                                 {"PrinterBmpPos", (12u << 16) | 40u},
                                 {"PrinterFontHeight", 14u},
                                 {"PrinterFontItalic", 1u},
                                 {"PrinterFontName", std::string("Liberation Serif")}}}});
    CParamsOverride overrides(nullptr, kEngineKey.c_str(), 0, 1);
    const print::PrinterOverrides o = print::ReadPrinterOverrides(overrides);
    EXPECT_EQ(o.text, "PAID");
    EXPECT_EQ(o.bitmapPosition, (12u << 16) | 40u);
    EXPECT_EQ(o.fontHeightPoints, 14);
    EXPECT_EQ(o.italic, 1);
    EXPECT_EQ(o.fontName, "Liberation Serif");
    EXPECT_FALSE(o.textPosition);
    EXPECT_FALSE(o.bitmapPath);
    EXPECT_FALSE(o.fontWeight);
    EXPECT_FALSE(o.underline);
    EXPECT_FALSE(o.strikeOut);
}

}  // namespace
