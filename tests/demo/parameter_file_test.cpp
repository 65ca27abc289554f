// The parameter files: what a file gives each key, the reading defaults, the stored texts and
// a save and load of every key; the standard defaults of each document kind.
#include <gmock/gmock.h>

#include <cstring>

#include "settings/ParameterFile.h"
#include "settings/PrinterSetup.h"
#include "settings/StandardDefaults.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

// Owns the three parts that loading and saving work on. All start at zero, so a value other than
// zero after a load was put there by the load.
struct Settings {
    _DeviceParameters record{};
    demo::DocKindSettings block{};
    demo::ExtendedParmsRecord extended{};
    // The view reaches back into this object: what Load writes through it is read from the members
    // afterwards. The Settings must therefore outlive the view.
    demo::KindSettings View() { return {record, block, extended}; }
};

class ParameterFiles : public ::testing::Test {
protected:
    // Only builds the name and creates nothing, so it also serves for files that are meant to be
    // absent.
    std::string Path(const std::string& name) const { return folders.Root() + "/" + name; }
    TestFolders folders;
};

// The lines below the section header, and the format and threshold expected from them.
struct ThresholdCase {
    const char* file;
    uint32_t format, threshold;
};

class ThresholdDefault : public ParameterFiles, public ::testing::WithParamInterface<ThresholdCase> {};

// A threshold that is absent from the file gets a default that depends on the format, so the
// format has to be known before the threshold is settled. The threshold is kept in Comp.
TEST_P(ThresholdDefault, FollowsTheFormatJustRead) {
    ASSERT_TRUE(WriteFile(Path("f.ini"), std::string("[CHEQUE_IMAGE_FRONT1]\r\n") + GetParam().file));
    Settings s;
    demo::CParameterFile::Load(demo::KindCheque, s.View(), Path("f.ini"));
    EXPECT_EQ(s.record.ImgF1.Format, GetParam().format);
    EXPECT_EQ(s.record.ImgF1.Comp, GetParam().threshold);
}

// Without a stored threshold, format 1 gives 4, format 2 gives 75 and format 24 gives 6. The
// flagged value 65538 is 65536 + 2; it is kept whole and so does not get the 75 of format 2. In
// the last row the stored 50 wins over the default.
INSTANTIATE_TEST_SUITE_P(Formats, ThresholdDefault,
                         ::testing::Values(ThresholdCase{"IMAGEFormat=1\r\n", 1, 4},
                                           ThresholdCase{"IMAGEFormat=2\r\n", 2, 75},
                                           ThresholdCase{"IMAGEFormat=24\r\n", 24, 6},
                                           ThresholdCase{"IMAGEFormat=3\r\n", 3, 1},
                                           // A flagged format is another value: the last default.
                                           ThresholdCase{"IMAGEFormat=65538\r\n", 65538, 1},
                                           ThresholdCase{"IMAGEFormat=2\r\nIMAGEThreshold=50\r\n", 2, 50}));

// A file that does not exist still fills the settings. The members start at zero, so each figure
// checked here comes from Load.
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
    // In this literal the doubled backslashes put the four characters \r\n into the value, while
    // the single ones end the lines of the file. Loading must turn the former into real line
    // breaks. The last key has a blank before its equals sign.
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
    // Of the 40 characters 31 are kept, which leaves room for the terminator.
    EXPECT_EQ(std::strlen(s.block.PrinterFont.lfFaceName), 31u);
}

// Sets values that are easy to damage on the way through text: flag bits, a sign, line breaks, a
// full unsigned word. They are then compared in a second, zeroed Settings.
TEST_F(ParameterFiles, WhatIsSavedLoadsBackTheSame) {
    Settings saved;
    // Device code 7 and the last argument decide two of the values checked at the end: the
    // threshold 2, which would be 4 for code 3, and the font 3.
    demo::SetStandardDefaults(demo::KindCheque, saved.View(), 7, true);
    saved.record.Snippets[4] = {1, 1, 12, 34, 56, 78, 1, 2, 0, 1};
    // Bits 16, 4 and 0, together 65553, so losing a single flag changes the number.
    saved.record.PrtEnable = (1u << 16) | (1u << 4) | 1;
    saved.block.FRONTBrightness = -25;
    std::snprintf(saved.block.QVTText, sizeof saved.block.QVTText, "line 1\r\nline 2");
    // The lone line feed is deliberate. It is stored in the same escaped form as a full line
    // break, so the text comes back one character longer.
    std::snprintf(saved.block.Areas[3].text, sizeof saved.block.Areas[3].text, "#DOCID\n#DATE");
    saved.block.OCRSettings[4] = 0x01000203;
    // The largest unsigned value; read through a signed 32-bit number it would be out of range.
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

// The third argument of Save names the printer in use: with 1 the single-line path is written and
// the other key is absent altogether.
TEST_F(ParameterFiles, OnlyThePrinterInUseStoresItsBitmap) {
    Settings saved;
    std::snprintf(saved.block.SingleLineImgPath, sizeof saved.block.SingleLineImgPath, "single.bmp");
    std::snprintf(saved.block.QVTImgPath, sizeof saved.block.QVTImgPath, "qvt.bmp");
    ASSERT_TRUE(demo::CParameterFile::Save(demo::KindCheque, saved.View(), 1, Path("single.ini")));
    const std::string text = ReadFile(Path("single.ini"));
    EXPECT_NE(text.find("SingleLineImgPath=single.bmp"), std::string::npos);
    EXPECT_EQ(text.find("QVTImgPath"), std::string::npos);
    Settings loaded;
    // Filled beforehand so that the empty result proves that Load clears a path the file does not
    // give, instead of leaving the old one.
    std::snprintf(loaded.block.QVTImgPath, sizeof loaded.block.QVTImgPath, "before");
    demo::CParameterFile::Load(demo::KindCheque, loaded.View(), Path("single.ini"));
    EXPECT_STREQ(loaded.block.QVTImgPath, "");
}

// A kind and device code, and the values that the standard defaults must put into the record for
// them.
struct DefaultsCase {
    int kind;
    int32_t deviceCode;
    uint32_t micr, format, resolution, threshold, secondResolution;
};

class StandardDefaults : public ::testing::TestWithParam<DefaultsCase> {};

// Checks what varies with kind and device against the row, and then what is the same in each row:
// no format for ImgF2, the trailing edge alignment and two extended words.
TEST_P(StandardDefaults, ByKindAndDevice) {
    const DefaultsCase& c = GetParam();
    Settings s;
    // Set beforehand because the defaults must leave this field alone; a zero here could not tell
    // kept from cleared.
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

// For cheques the device code matters: code 7 gives threshold 2 where codes 3 and 5 give 4, and
// code 5 also turns MICR off. Cards and pages use 300 instead of 200. These are not the reading
// defaults: a card has format 3 with threshold 0, while a file that gives only format 3 loads with
// threshold 1.
INSTANTIATE_TEST_SUITE_P(Kinds, StandardDefaults,
                         ::testing::Values(DefaultsCase{demo::KindCheque, 7, 1, 1, 200, 2, 200},
                                           DefaultsCase{demo::KindCheque, 3, 1, 1, 200, 4, 200},
                                           DefaultsCase{demo::KindCheque, 5, 0, 1, 200, 4, 200},
                                           DefaultsCase{demo::KindCard, 7, 0, 3, 300, 0, 300},
                                           DefaultsCase{demo::KindPage, 7, 0, 2, 300, 75, 300}));

}  // namespace
}  // namespace sorvel::test

namespace sorvel::test {
namespace {

using Problem = demo::LoadReport::Problem;

// A file with one wrong key: the key gets its reading default and the report names it.
struct FaultCase {
    // Used as the test's suffix, so it must be unique and a valid part of a name.
    const char* name;
    const char* file;  // the CHEQUE_IMAGE_FRONT1 / EXTENDEDPARMS lines
    // Selects the field that is checked as well as the report entry that is looked for.
    const char* key;
    Problem problem;
    uint32_t value;  // what ImgF1.Resolution (or the extended word of the case) holds
};

class FaultyKey : public ParameterFiles, public ::testing::WithParamInterface<FaultCase> {};

// The files hold a line or two, so the report also lists many missing keys. The test therefore
// searches for an entry with this key and this problem instead of counting entries.
TEST_P(FaultyKey, LoadsTheKeysDefaultAndSaysWhich) {
    const FaultCase& c = GetParam();
    ASSERT_TRUE(WriteFile(Path("f.ini"), c.file));
    Settings s;
    // A value unlike the expected 15, so the skew case can tell a default that was set from a word
    // that was left alone.
    s.extended.words[5] = 33;
    const demo::LoadReport report = demo::CParameterFile::Load(demo::KindCheque, s.View(), Path("f.ini"));
    const std::string key = c.key;
    // Picks the field that belongs to the key; a key not named here falls through to the format,
    // so a row with a new key needs a branch of its own.
    const uint32_t value = key == "IMAGEResolution"         ? s.record.ImgF1.Resolution
                           : key == "MICRMaxAcceptableSkew" ? s.extended.words[5]
                           : key == "TapesMaxLengthmm"      ? s.extended.words[7]
                                                            : s.record.ImgF1.Format;
    EXPECT_EQ(value, c.value);
    bool named = false;
    for (const auto& e : report.entries) named = named || (e.key == key && e.problem == c.problem);
    EXPECT_TRUE(named) << report.Text("f.ini");
    // The second argument raises the limit on listed entries. With the usual limit a long list is
    // cut short and the key might not appear.
    EXPECT_THAT(report.Text("f.ini", 1000), ::testing::HasSubstr(key));
}

// A duplicated key trusts neither value: 300 and 100 both give way to 200, also when the names
// differ only in case or the section is repeated. 4294967297 is 2^32 + 1 and would wrap to format
// 1 if it were not refused. 131074 is 131072 + 2, an unknown flag, unlike the 65536 that loads.
// "3OO" has letters O in place of zeros.
INSTANTIATE_TEST_SUITE_P(
    Keys, FaultyKey,
    ::testing::Values(
        FaultCase{"Missing", "[CHEQUE_IMAGE_FRONT1]\r\nIMAGEFormat=2\r\n", "IMAGEResolution", Problem::Missing, 200},
        FaultCase{"Duplicated", "[CHEQUE_IMAGE_FRONT1]\r\nIMAGEResolution=300\r\nimageresolution=100\r\n",
                  "IMAGEResolution", Problem::Duplicated, 200},
        FaultCase{"DuplicatedOverTwoSections",
                  "[CHEQUE_IMAGE_FRONT1]\r\nIMAGEResolution=300\r\n[CHEQUE_IMAGE_FRONT1]\r\nIMAGEResolution=100\r\n",
                  "IMAGEResolution", Problem::Duplicated, 200},
        FaultCase{"ResolutionNotOffered", "[CHEQUE_IMAGE_FRONT1]\r\nIMAGEResolution=250\r\n", "IMAGEResolution",
                  Problem::OutOfRange, 200},
        FaultCase{"NotANumber", "[CHEQUE_IMAGE_FRONT1]\r\nIMAGEResolution=3OO\r\n", "IMAGEResolution",
                  Problem::OutOfRange, 200},
        FaultCase{"BeyondThirtyTwoBits", "[CHEQUE_IMAGE_FRONT1]\r\nIMAGEFormat=4294967297\r\n", "IMAGEFormat",
                  Problem::OutOfRange, 0},
        FaultCase{"FormatWithAnUnknownFlag", "[CHEQUE_IMAGE_FRONT1]\r\nIMAGEFormat=131074\r\n", "IMAGEFormat",
                  Problem::OutOfRange, 0},
        FaultCase{"FormatBeyondTheTable", "[CHEQUE_IMAGE_FRONT1]\r\nIMAGEFormat=26\r\n", "IMAGEFormat",
                  Problem::OutOfRange, 0},
        // The page's own default where the reading default 0 lies outside the range.
        FaultCase{"SkewBelowItsRange", "[EXTENDEDPARMS]\r\nMICRMaxAcceptableSkew=9\r\n", "MICRMaxAcceptableSkew",
                  Problem::OutOfRange, 15},
        FaultCase{"TapeLengthMissing", "[EXTENDEDPARMS]\r\nAutoDeskew=1\r\n", "TapesMaxLengthmm", Problem::Missing,
                  1524}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses one Settings for both loads, so the second must overwrite what the first one brought in.
TEST_F(ParameterFiles, AGoodFileReportsNothingAndAnUnreadableOneSaysSo) {
    Settings saved;
    // A zeroed word will not do for a clean report, as 0 lies outside the range of the skew word.
    // The extended parameters therefore start from the page's defaults.
    saved.extended = demo::PageDefaultExtendedParms();
    demo::SetStandardDefaults(demo::KindCard, saved.View(), 7, false);
    ASSERT_TRUE(demo::CParameterFile::Save(demo::KindCard, saved.View(), 2, Path("good.rvini")));
    Settings loaded;
    EXPECT_TRUE(demo::CParameterFile::Load(demo::KindCard, loaded.View(), Path("good.rvini")).Clean());
    const demo::LoadReport missing = demo::CParameterFile::Load(demo::KindCard, loaded.View(), Path("none.rvini"));
    EXPECT_FALSE(missing.fileRead);
    EXPECT_THAT(missing.Text("none.rvini"), ::testing::HasSubstr("cannot be read"));
    // The good file held the card resolution 300, so 200 shows that the failed read replaced it.
    EXPECT_EQ(loaded.record.ImgF1.Resolution, 200u) << "the reading defaults";
}

// Section names carry the document kind, so a cheque file has nothing for a card to read, while
// the extended section is common to the kinds. The card must not take over the cheque's values.
TEST_F(ParameterFiles, ACardTabReadingACheckFileGetsTheCardDefaultsAndTheFilesExtendedValues) {
    Settings cheque;
    demo::SetStandardDefaults(demo::KindCheque, cheque.View(), 7, false);
    // Two values that differ from the defaults, 900 against 1524 for the second, so that they can
    // only have come from the file.
    cheque.extended.words[0] = 1;
    cheque.extended.words[7] = 900;
    ASSERT_TRUE(demo::CParameterFile::Save(demo::KindCheque, cheque.View(), 2, Path("cheque.rvini")));
    Settings card;
    const demo::LoadReport report = demo::CParameterFile::Load(demo::KindCard, card.View(), Path("cheque.rvini"));
    // The file holds format 1 and MICR on for cheques; the zeros here show that neither leaked
    // into the card.
    EXPECT_EQ(card.record.ImgF1.Format, 0u);
    EXPECT_EQ(card.record.ImgF1.Resolution, 200u);
    EXPECT_EQ(card.record.MicrEnable, 0u);
    EXPECT_EQ(card.extended.words[0], 1u);
    EXPECT_EQ(card.extended.words[7], 900u);
    // The report names an entry as section and key. The file has no such section, so this key
    // counts as missing.
    EXPECT_THAT(report.Text("cheque.rvini"), ::testing::HasSubstr("CARD_MICR/MICREnable"));
    EXPECT_THAT(report.Text("cheque.rvini"), ::testing::HasSubstr("more")) << "a long list is cut short";
}

// Looks at the text of the file and not at a loaded copy, since a wrong form that Load happens to
// understand would pass a round trip.
TEST_F(ParameterFiles, StoredValuesKeepTheirFormOnDisk) {
    Settings s;
    s.block.FRONTBrightness = -40;
    s.extended.words[12] = 0xFFFFFFFFu;
    std::snprintf(s.block.QVTText, sizeof s.block.QVTText, "one\r\ntwo\nthree");
    ASSERT_TRUE(demo::CParameterFile::Save(demo::KindCheque, s.View(), 2, Path("f.ini")));
    const std::string text = ReadFile(Path("f.ini"));
    EXPECT_THAT(text, ::testing::HasSubstr("FRONTBrightness=-40"));
    EXPECT_THAT(text, ::testing::HasSubstr("UVImageBkgRemoval=4294967295"));
    // Both kinds of line break end up as the same escaped pair, which keeps the value on one line
    // of the file.
    EXPECT_THAT(text, ::testing::HasSubstr("QVTText=one\\r\\ntwo\\r\\nthree"));
    // The conversion must work on a copy: the text in the settings still has its lone line feed
    // after saving.
    EXPECT_STREQ(s.block.QVTText, "one\r\ntwo\nthree") << "the sheet's text is left as it was";
}

// A text key and the number of characters that its field can hold without the terminator.
struct CutCase {
    const char* key;
    size_t length;
};

class TextCut : public ParameterFiles, public ::testing::WithParamInterface<CutCase> {};

TEST_P(TextCut, ALongTextIsCutToItsFieldAndSaid) {
    // 3000 characters are more than the longest of the three fields takes, so the same file line
    // overflows each of them.
    ASSERT_TRUE(WriteFile(
        Path("f.ini"), std::string("[CHEQUE_PRINTER]\r\n") + GetParam().key + "=" + std::string(3000, 'x') + "\r\n"));
    Settings s;
    const demo::LoadReport report = demo::CParameterFile::Load(demo::KindCheque, s.View(), Path("f.ini"));
    const std::string key = GetParam().key;
    // Any other key means the font's face name, so a new row needs its field added here.
    const char* field = key == "SingleLineText"   ? s.block.SingleLineText
                        : key == "VirtualImgPath" ? s.block.VirtualImgPath
                                                  : s.block.PrinterFont.lfFaceName;
    EXPECT_EQ(std::strlen(field), GetParam().length);
    bool said = false;
    // Cutting must not be silent: the report has to carry an entry for this very key.
    for (const auto& e : report.entries) said = said || (e.key == key && e.problem == Problem::Cut);
    EXPECT_TRUE(said);
}

INSTANTIATE_TEST_SUITE_P(Fields, TextCut,
                         ::testing::Values(CutCase{"SingleLineText", 1999}, CutCase{"VirtualImgPath", 259},
                                           CutCase{"PrinterFont", 31}));

// Every key, with values other than their defaults, saved and loaded: the same record and
// block, and the same file when saved again.
TEST_F(ParameterFiles, EveryKeySavedLoadsBackAndSavesTheSameFile) {
    Settings saved;
    // Gives valid values to whatever is not set below; the assignments that follow then move the
    // keyed fields away from their defaults.
    demo::SetStandardDefaults(demo::KindPage, saved.View(), 7, true);
    _DeviceParameters& r = saved.record;
    demo::DocKindSettings& b = saved.block;
    r.MicrEnable = 1;
    r.MicrFont = 5;
    r.MicrSpaces = 2;
    r.MicrSaveSamples = 1;
    b.GlyptorFontOverride = 0;
    ImageSpec* images[] = {&r.ImgF1, &r.ImgF2, &r.ImgR1, &r.ImgR2};
    // The values differ from image to image, so one image's section loaded into another shows up.
    // The first format carries the flag 65536, the others are 11, 12 and 13.
    for (uint32_t i = 0; i < 4; ++i) *images[i] = {i == 0 ? 0x10006u : 10 + i, 2, i == 3 ? 600u : 100u, 16 + i, 50 + i};
    b.FRONTContrast = -7;
    b.FRONTBrightness = 8;
    b.REARContrast = 9;
    b.REARBrightness = -100;
    r.PrtEnable = 0x1000001;
    b.Virtual = 1;
    // This path is the one stored, because the file is saved for printer 2 below.
    std::snprintf(b.QVTImgPath, sizeof b.QVTImgPath, "/bitmaps/qvt one.bmp");
    std::snprintf(b.QVTText, sizeof b.QVTText, "A\r\nB");
    // The equals sign inside the value tests that a line is split at its first one only; the key
    // count at the end has to allow for it too.
    std::snprintf(b.SingleLineText, sizeof b.SingleLineText, "single = line");
    b.VirtualTextArea = 2;
    b.VirtualBmpArea = 1;
    std::snprintf(b.VirtualText, sizeof b.VirtualText, "PAID #DOCID");
    std::snprintf(b.VirtualImgPath, sizeof b.VirtualImgPath, "/v.bmp");
    std::snprintf(b.PrinterFont.lfFaceName, sizeof b.PrinterFont.lfFaceName, "DejaVu Sans");
    b.PrinterFont.lfHeight = -13;
    b.AddCount = 1;
    b.CheckCartridge = 1;
    b.BmpPos = 230;
    b.TxtPos = 17;
    // Each area gets figures and texts of its own, so areas that were swapped or read from the
    // wrong index would be noticed.
    for (int a = 0; a < demo::kPrintAreas; ++a) {
        demo::PrintAreaSettings& area = b.Areas[a];
        area.enable = 1;
        area.trailingEdge = a % 2;
        area.bmpPos = 10 + a;
        area.textPos = 20 + a;
        area.quality = 2 + a;
        std::snprintf(area.font.lfFaceName, sizeof area.font.lfFaceName, "Font%d", a);
        area.font.lfHeight = -(8 + a);
        std::snprintf(area.imagePath, sizeof area.imagePath, "/area%d.bmp", a);
        std::snprintf(area.text, sizeof area.text, "area %d\r\nsecond", a);
    }
    r.OneDoc = 1;
    b.StopOnReject = 1;
    b.DoubleFeeding = 1;
    r.FeedingMode = 0;
    for (uint32_t i = 0; i < demo::kSnippets; ++i) {
        // Positions and sizes grow with the index, and the small fields alternate, so neighbouring
        // snippets are never alike.
        r.Snippets[i] = {1, i % 2, 100 + i, 200 + i, 300 + i, 400 + i, i % 4, 1, 0, 1};
        b.OCRSettings[i] = 0x01000000 | static_cast<int32_t>(i);
        b.ProcessPage[i] = static_cast<int32_t>(i % 2);
    }
    b.Request = 2;
    b.FirstImage = b.SecondImage = b.Vesk = b.SkipRejected = 1;
    b.TrailingEdgeAlign = 0;
    b.FrankingPosition = 150;
    b.FrankingRotations = 7;
    // Alternating 0 and 1 suits the switches but not the words with a range: word 5 would hold 1,
    // below the smallest skew allowed, and the load would report it. Those words get values of
    // their own next.
    for (int w = 0; w < demo::kExtendedWords; ++w) saved.extended.words[w] = w % 2;
    saved.extended.words[4] = 12;
    saved.extended.words[5] = 44;
    saved.extended.words[7] = 3048;
    saved.extended.words[10] = 200;
    saved.extended.words[11] = 150;
    saved.extended.words[12] = 0xFFFFFFFFu;
    ASSERT_TRUE(demo::CParameterFile::Save(demo::KindPage, saved.View(), 2, Path("a.rvini")));

    Settings loaded;
    const demo::LoadReport report = demo::CParameterFile::Load(demo::KindPage, loaded.View(), Path("a.rvini"));
    // A clean report means that no key was missing, doubled, out of range or cut, so a key that
    // Load expects and Save forgets fails here.
    EXPECT_TRUE(report.Clean()) << report.Text("a.rvini");
    ASSERT_TRUE(demo::CParameterFile::Save(demo::KindPage, loaded.View(), 2, Path("b.rvini")));
    // Saving what was loaded must give the same bytes, which also covers values that the
    // comparisons below do not name.
    EXPECT_EQ(ReadFile(Path("a.rvini")), ReadFile(Path("b.rvini")));

    // Every keyed field of the record came back (the unkeyed words are left as they were).
    _DeviceParameters expected = saved.record;
    // The reject symbol and the snippets' Compression have no key in the file, so both are taken
    // from the loaded record before the byte comparison. A new record field without a key would
    // need the same treatment.
    expected.MicrRejectSymbol = loaded.record.MicrRejectSymbol;
    for (int i = 0; i < demo::kSnippets; ++i) expected.Snippets[i].Compression = loaded.record.Snippets[i].Compression;
    EXPECT_EQ(std::memcmp(&expected, &loaded.record, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(&saved.block.Areas, &loaded.block.Areas, sizeof saved.block.Areas), 0)
        << "areas (their texts with CR LF) as saved";
    EXPECT_STREQ(loaded.block.QVTImgPath, b.QVTImgPath);
    EXPECT_STREQ(loaded.block.SingleLineImgPath, "") << "one bitmap path is stored";
    EXPECT_STREQ(loaded.block.VirtualText, b.VirtualText);
    EXPECT_EQ(loaded.block.PrinterFont.lfHeight, -13);
    EXPECT_EQ(loaded.block.REARBrightness, -100);
    EXPECT_EQ(loaded.block.FrankingRotations, 7);
    EXPECT_EQ(std::memcmp(loaded.block.OCRSettings, b.OCRSettings, sizeof b.OCRSettings), 0);
    // Words 8, 9 and 13 to 15 are not among those compared.
    for (int w : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 16})
        EXPECT_EQ(loaded.extended.words[w], saved.extended.words[w]) << "word " << w;

    // Every key of every section was written.
    const std::string text = ReadFile(Path("a.rvini"));
    size_t keys = 0;
    // Counts an equals sign only when it is the first on its line. In "SingleLineText=single =
    // line" the second one finds the first when searching from the line's start, and so is not
    // counted.
    for (size_t at = text.find('='); at != std::string::npos; at = text.find('=', at + 1))
        if (text.rfind('\n', at) != std::string::npos && text.find('=', text.rfind('\n', at)) == at) ++keys;
    // The exact number of keys written, so adding or removing a key in Save means changing it
    // here.
    EXPECT_EQ(keys, 214u);
}

}  // namespace
}  // namespace sorvel::test

namespace sorvel::test {
namespace {

// The amount passes through text and must come back as exactly the same float, hence EXPECT_EQ and
// not a tolerance.
TEST(PrinterSetupAmount, ReadsBackAsTheSameFloat) {
    TestFolders folders;
    const std::string path = folders.Root() + "/PrinterSetup.ini";
    // Chosen to defeat a fixed number of digits: six significant digits would lose the end of
    // 1234567.125, and six decimals would turn 1e-7 into zero.
    for (float amount : {134.5f, 0.1f, 1234567.125f, 99999.99f, 1e-7f}) {
        demo::DocKindSettings saved{};
        saved.CheckID = 1;
        saved.Amount = amount;
        ASSERT_TRUE(demo::CPrinterSetup::Save(saved, path));
        // A new zeroed block in each round, so an amount left from the round before cannot hide a
        // failed load.
        demo::DocKindSettings loaded{};
        demo::CPrinterSetup::Load(loaded, path);
        EXPECT_EQ(loaded.Amount, amount) << demo::CPrinterSetup::AmountText(amount);
    }
    // The text must also be short: 0.1 and not the longer decimal expansion of the float nearest
    // to it.
    EXPECT_EQ(demo::CPrinterSetup::AmountText(0.1f), "0.1");
}

}  // namespace
}  // namespace sorvel::test
