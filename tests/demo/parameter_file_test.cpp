// The parameter files: what a file gives each key, the reading defaults, the stored texts and
// a save and load of every key; the standard defaults of each document kind.
#include <gmock/gmock.h>

#include <cstring>

#include "settings/ParameterFile.h"
#include "settings/StandardDefaults.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

struct Settings {
    _DeviceParameters record{};
    demo::DocKindSettings block{};
    demo::ExtendedParmsRecord extended{};
    demo::KindSettings View() { return {record, block, extended}; }
};

class ParameterFiles : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return folders.Root() + "/" + name; }
    TestFolders folders;
};

struct ThresholdCase {
    const char* file;
    uint32_t format, threshold;
};

class ThresholdDefault : public ParameterFiles, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(ThresholdDefault, FollowsTheFormatJustRead) {
    ASSERT_TRUE(WriteFile(Path("f.ini"), std::string("[CHEQUE_IMAGE_FRONT1]\r\n") + GetParam().file));
    Settings s;
    demo::CParameterFile::Load(demo::KindCheque, s.View(), Path("f.ini"));
    EXPECT_EQ(s.record.ImgF1.Format, GetParam().format);
    EXPECT_EQ(s.record.ImgF1.Comp, GetParam().threshold);
}

INSTANTIATE_TEST_SUITE_P(Formats, ThresholdDefault,
                         ::testing::Values(ThresholdCase{"IMAGEFormat=1\r\n", 1, 4},
                                           ThresholdCase{"IMAGEFormat=2\r\n", 2, 75},
                                           ThresholdCase{"IMAGEFormat=24\r\n", 24, 6},
                                           ThresholdCase{"IMAGEFormat=3\r\n", 3, 1},
                                           // A flagged format is another value: the last default.
                                           ThresholdCase{"IMAGEFormat=65538\r\n", 65538, 1},
                                           ThresholdCase{"IMAGEFormat=2\r\nIMAGEThreshold=50\r\n", 2, 50}));

TEST_F(ParameterFiles, AMissingFileGivesTheReadingDefaults) {
    Settings s;
    demo::CParameterFile::Load(demo::KindPage, s.View(), Path("missing.ini"));
    EXPECT_EQ(s.record.MicrFont, 1u);
    EXPECT_EQ(s.record.ImgR2.Resolution, 200u);
    EXPECT_EQ(s.record.ImgR2.Clr, 256u);
    EXPECT_EQ(s.record.FeedingMode, 1u);
    EXPECT_EQ(s.block.GlyptorFontOverride, 1);
    EXPECT_STREQ(s.block.QVTText, "Corvan Demo");
    EXPECT_EQ(s.block.Areas[2].quality, 1);
}

TEST_F(ParameterFiles, TextsKeepTheirLineBreaksNegativeNumbersTheirSignAndBlanksAroundKeysDoNotCount) {
    ASSERT_TRUE(
        WriteFile(Path("f.ini"),
                  "[CARD_PRINTER]\r\nQVTText=one\\r\\ntwo\\r\\nthree\r\n"
                  "[CARD_IMAGE_ADJUSTMENT]\r\nFRONTBrightness=-40\r\n[CARD_FRANKING]\r\nFrankingPosition =12\r\n"));
    Settings s;
    demo::CParameterFile::Load(demo::KindCard, s.View(), Path("f.ini"));
    EXPECT_STREQ(s.block.QVTText, "one\r\ntwo\r\nthree");
    EXPECT_EQ(s.block.FRONTBrightness, -40);
    EXPECT_EQ(s.block.FrankingPosition, 12);
}

TEST_F(ParameterFiles, ALongTextIsCutToItsField) {
    ASSERT_TRUE(WriteFile(Path("f.ini"), "[CHEQUE_PRINTER]\r\nPrinterFont=" + std::string(40, 'F') + "\r\n"));
    Settings s;
    demo::CParameterFile::Load(demo::KindCheque, s.View(), Path("f.ini"));
    EXPECT_EQ(std::strlen(s.block.PrinterFont.lfFaceName), 31u);
}

TEST_F(ParameterFiles, WhatIsSavedLoadsBackTheSame) {
    Settings saved;
    demo::SetStandardDefaults(demo::KindCheque, saved.View(), 7, true);
    saved.record.Snippets[4] = {1, 1, 12, 34, 56, 78, 1, 2, 0, 1};
    saved.record.PrtEnable = (1u << 16) | (1u << 4) | 1;
    saved.block.FRONTBrightness = -25;
    std::snprintf(saved.block.QVTText, sizeof saved.block.QVTText, "line 1\r\nline 2");
    std::snprintf(saved.block.Areas[3].text, sizeof saved.block.Areas[3].text, "#DOCID\n#DATE");
    saved.block.OCRSettings[4] = 0x01000203;
    saved.extended.words[12] = 0xFFFFFFFFu;
    saved.extended.words[5] = 25;
    ASSERT_TRUE(demo::CParameterFile::Save(demo::KindCheque, saved.View(), 2, Path("round.rvini")));

    Settings loaded;
    demo::CParameterFile::Load(demo::KindCheque, loaded.View(), Path("round.rvini"));
    EXPECT_EQ(std::memcmp(&saved.record.Snippets, &loaded.record.Snippets, sizeof saved.record.Snippets), 0);
    EXPECT_EQ(loaded.record.PrtEnable, saved.record.PrtEnable);
    EXPECT_EQ(loaded.block.PirellaEnable, 1);
    EXPECT_EQ(loaded.block.AreaPrintEnable, 1);
    EXPECT_EQ(loaded.block.FRONTBrightness, -25);
    EXPECT_STREQ(loaded.block.QVTText, "line 1\r\nline 2");
    EXPECT_STREQ(loaded.block.Areas[3].text, "#DOCID\r\n#DATE") << "a lone line feed comes back as CR LF";
    EXPECT_EQ(loaded.block.OCRSettings[4], 0x01000203);
    EXPECT_EQ(loaded.extended.words[12], 0xFFFFFFFFu);
    EXPECT_EQ(loaded.extended.words[5], saved.extended.words[5]);
    EXPECT_EQ(loaded.record.ImgF1.Comp, 2u) << "the Quirn cheque threshold";
    EXPECT_EQ(loaded.record.MicrFont, 3u) << "the recognition engine's font";
}

TEST_F(ParameterFiles, OnlyThePrinterInUseStoresItsBitmap) {
    Settings saved;
    std::snprintf(saved.block.SingleLineImgPath, sizeof saved.block.SingleLineImgPath, "single.bmp");
    std::snprintf(saved.block.QVTImgPath, sizeof saved.block.QVTImgPath, "qvt.bmp");
    ASSERT_TRUE(demo::CParameterFile::Save(demo::KindCheque, saved.View(), 1, Path("single.ini")));
    const std::string text = ReadFile(Path("single.ini"));
    EXPECT_NE(text.find("SingleLineImgPath=single.bmp"), std::string::npos);
    EXPECT_EQ(text.find("QVTImgPath"), std::string::npos);
    Settings loaded;
    std::snprintf(loaded.block.QVTImgPath, sizeof loaded.block.QVTImgPath, "before");
    demo::CParameterFile::Load(demo::KindCheque, loaded.View(), Path("single.ini"));
    EXPECT_STREQ(loaded.block.QVTImgPath, "");
}

struct DefaultsCase {
    int kind;
    int32_t deviceCode;
    uint32_t micr, format, resolution, threshold, secondResolution;
};

class StandardDefaults : public ::testing::TestWithParam<DefaultsCase> {};

TEST_P(StandardDefaults, ByKindAndDevice) {
    const DefaultsCase& c = GetParam();
    Settings s;
    s.record.MicrRejectSymbol = '?';
    demo::SetStandardDefaults(c.kind, s.View(), c.deviceCode, false);
    EXPECT_EQ(s.record.MicrEnable, c.micr);
    EXPECT_EQ(s.record.ImgF1.Format, c.format);
    EXPECT_EQ(s.record.ImgR1.Resolution, c.resolution);
    EXPECT_EQ(s.record.ImgF1.Comp, c.threshold);
    EXPECT_EQ(s.record.ImgF2.Resolution, c.secondResolution);
    EXPECT_EQ(s.record.ImgF2.Format, 0u);
    EXPECT_EQ(s.record.MicrRejectSymbol, static_cast<uint32_t>('?')) << "kept";
    EXPECT_EQ(s.block.TrailingEdgeAlign, 1);
    EXPECT_EQ(s.extended.words[4], 20u);
    EXPECT_EQ(s.extended.words[7], 1524u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StandardDefaults,
                         ::testing::Values(DefaultsCase{demo::KindCheque, 7, 1, 1, 200, 2, 200},
                                           DefaultsCase{demo::KindCheque, 3, 1, 1, 200, 4, 200},
                                           DefaultsCase{demo::KindCheque, 5, 0, 1, 200, 4, 200},
                                           DefaultsCase{demo::KindCard, 7, 0, 3, 300, 0, 300},
                                           DefaultsCase{demo::KindPage, 7, 0, 2, 300, 75, 300}));

}  // namespace
}  // namespace sorvel::test
