// The page scanner's tone post-processing: the fixed tone table, the settings its
// manufacturing record gives, and the GVLBC steps each image kind and document type runs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "compression/DebugDumps.h"
#include "imaging/Dib.h"
#include "imaging/SmoothingFilters.h"
#include "imaging/ToneFilters.h"
#include "page/images/TonePostprocessing.h"
#include "page/images/ToneSettings.h"
#include "support/LogCapture.h"
#include "support/TestFolders.h"
#include "support/images/ImageFixtures.h"

namespace sorvel::test {
namespace {

const BYTE* PixelsOf(const std::vector<BYTE>& dib) {
    return dib.data() + 40 + imaging::PaletteSize(imaging::ReadDibHeader(dib.data()).bitCount);
}

std::vector<uint8_t> Record(std::initializer_list<std::pair<uint32_t, uint32_t>> words) {
    std::vector<uint8_t> record(page::kManufacturingRecordBytes, 0);
    for (const auto& [offset, value] : words) std::memcpy(record.data() + offset, &value, 4);
    return record;
}

TEST(PageTone, TheToneTableAndItsMapping) {
    const LookUpTable& table = page::ToneTable();
    const std::pair<int, int> spots[] = {{0, 0},     {1, 0},     {2, 1},     {15, 6},    {16, 7},   {127, 173},
                                         {128, 175}, {250, 254}, {251, 255}, {252, 255}, {255, 255}};
    for (const auto& [input, output] : spots) EXPECT_EQ(table[input], output) << input;
    for (int i = 1; i < 256; ++i) EXPECT_GE(table[i], table[i - 1]) << i;

    // Every pixel of a grey image; a colour image or none is left alone.
    auto grey = fixtures::FilledDib(16, 4, [](int x, int y) { return BYTE(16 * y + x); });
    page::ApplyGammaLUT(grey.data(), 0);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(PixelsOf(grey)[i], table[i]) << i;
    auto colour = fixtures::UniformDib(8, 2, 128, {24});
    page::ApplyGammaLUT(colour.data(), 0);
    EXPECT_EQ(PixelsOf(colour)[0], 128);
    page::ApplyGammaLUT(nullptr, 0);
}

TEST(PageTone, TheRecordGivesTheDescriptionAndTheSettings) {
    // A record not read: every default.
    const page::RecordReading none = page::ReadRecord(nullptr);
    EXPECT_EQ(none.description.franking.lengthMm, 77u);
    EXPECT_DOUBLE_EQ(none.description.franking.stepMm, 0.085);
    EXPECT_EQ(none.description.clock1, 66000000u);
    EXPECT_EQ(none.description.micrHead, 1u);
    EXPECT_EQ(none.description.encoderFilter, 8u);
    EXPECT_EQ(none.description.mechanicalReversibility, 1);
    EXPECT_EQ(none.gvlbcMode, 0u);

    // Words never written (0xFFFFFFFF) or 0 keep their defaults; others are taken.
    const auto record = Record({{0, 4711},
                                {8, 0x00030002},
                                {12, 0x1D},
                                {36, 0xFFFFFFFF},
                                {52, 100},
                                {56, 0},
                                {64, 2},
                                {112, 48},
                                {116, 96},
                                {196, 300}});
    const page::RecordReading read = page::ReadRecord(record.data());
    const page::DeviceDescription& d = read.description;
    EXPECT_STREQ(d.serialNumber, "000004711");
    EXPECT_EQ(d.boardMajor, 3);
    EXPECT_EQ(d.boardMinor, 2);
    // Bits 2, 0, 1, 3, 4: G, G-Ir, RGBIR, the two pixel-interleaved flags (0x1D: all but bit 1).
    EXPECT_TRUE(d.cisG);
    EXPECT_TRUE(d.cisGIr);
    EXPECT_FALSE(d.cisRgbIr);
    EXPECT_TRUE(d.pixelInterleaved[0]);
    EXPECT_TRUE(d.pixelInterleaved[1]);
    EXPECT_EQ(d.franking.lengthMm, 77u);
    EXPECT_DOUBLE_EQ(d.franking.stepMm, 0.1);
    EXPECT_EQ(d.clock1, 66000000u);
    EXPECT_EQ(d.micrHead, 2u);
    EXPECT_EQ(d.startPixel300, 48u);
    EXPECT_EQ(d.startPixel600, 96u);
    EXPECT_EQ(read.minimumTrailOffset, 300u);
}

TEST(PageTone, TheModeWordChoosesTheSettings) {
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        bool fromRecord, greyOn, colourOn;
        float greyGamma, colourGamma;
    } cases[] = {
        {"defaults", Record({{140, 0}, {156, 7}}), false, true, true, 1.8f, 1.6f},
        // Whole numbers as they are: a gamma word of 2 is 2.0.
        {"from the record", Record({{140, 1}, {156, 2}, {180, 3}}), true, true, true, 2.0f, 3.0f},
        {"all twelve 0", Record({{140, 1}}), true, false, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // Settings of an earlier record, which each mode 0 or 1 replaces.
        page::GvlbcSettings settings = page::DefaultGvlbc();
        settings.grey.gamma = settings.colour.gamma = 9.0f;
        settings.fromRecord = true;
        page::ApplyGvlbcMode(c.record.data(), page::ReadRecord(c.record.data()).gvlbcMode, settings);
        EXPECT_EQ(settings.fromRecord, c.fromRecord) << c.name;
        EXPECT_EQ(settings.grey.enabled, c.greyOn) << c.name;
        EXPECT_EQ(settings.colour.enabled, c.colourOn) << c.name;
        EXPECT_FLOAT_EQ(settings.grey.gamma, c.greyGamma) << c.name;
        EXPECT_FLOAT_EQ(settings.colour.gamma, c.colourGamma) << c.name;
    }
    // Another mode leaves the settings as they were.
    page::GvlbcSettings settings = page::DefaultGvlbc();
    settings.grey.gamma = 2.5f;
    const auto other = Record({{140, 2}, {156, 9}});
    page::ApplyGvlbcMode(other.data(), 2, settings);
    EXPECT_FLOAT_EQ(settings.grey.gamma, 2.5f);
    EXPECT_FALSE(settings.fromRecord);
}

// A grey image with a faint dark column: the streak step lightens it, gamma and contrast move the rest.
std::vector<BYTE> Streaked() {
    return fixtures::FilledDib(64, 32, [](int x, int) { return BYTE(x == 20 ? 185 : 200); });
}

TEST(PageTone, GvlbcStepsByImageKindAndDocumentType) {
    TestFolders folders;
    LogCapture log;
    page::GvlbcSettings streaksOnly = page::DefaultGvlbc();
    streaksOnly.grey.gamma = streaksOnly.grey.brightness = streaksOnly.grey.contrast = 0;
    page::DeriveGvlbcSteps(streaksOnly.grey);
    page::GvlbcSettings greyOff = page::DefaultGvlbc();
    greyOff.grey = {};
    greyOff.grey.window = greyOff.grey.darkThreshold = greyOff.grey.tolerance = 0;
    greyOff.grey.gamma = greyOff.grey.contrast = 0;
    page::DeriveGvlbcSteps(greyOff.grey);

    // The expected images: the library's steps in their order.
    auto streaked = Streaked(), streakFree = Streaked(), toned = Streaked(), pageToned = Streaked();
    RemoveVerticalStreaks(streakFree.data(), 10, 40, 30);
    AdjustGamma(toned.data(), 1.8f);
    AdjustBrightnessContrast(toned.data(), 0.0f, 0.8f);
    RemoveVerticalStreaks(pageToned.data(), 10, 40, 30);
    AdjustGamma(pageToned.data(), 1.8f);
    AdjustBrightnessContrast(pageToned.data(), 0.0f, 0.8f);
    ASSERT_NE(streakFree, streaked);

    struct Case {
        const char* name;
        const page::GvlbcSettings* settings;
        uint32_t documentType;
        int result;
        const std::vector<BYTE>* expected;
        const char* logged;  // null: nothing
    } cases[] = {
        {"cheque, streaks only", &streaksOnly, 1, 0, &streaked, nullptr},
        {"page, streaks only", &streaksOnly, page::kPageDocumentType, 1, &streakFree,
         "COMP GVLBC Doc 7 Rear GL SNP2 ("},
        {"cheque, defaults", nullptr, 1, 1, &toned, "COMP GVLBC Doc 7 Rear GL SNP2 ("},
        {"page, defaults", nullptr, page::kPageDocumentType, 1, &pageToned, "COMP GVLBC Doc 7 Rear GL SNP2 ("},
        {"grey off", &greyOff, page::kPageDocumentType, 0, &streaked, "COMP GVLBC Doc 7 Rear GL SNP2 Not Done"},
    };
    const page::GvlbcSettings defaults = page::DefaultGvlbc();
    for (const Case& c : cases) {
        log.Clear();
        auto image = Streaked();
        const page::ToneTarget target{7, 0, c.documentType, 2};
        EXPECT_EQ(
            page::ApplyGVLBCPostproc(image.data(), false, target, c.settings ? *c.settings : defaults, nullptr, 0),
            c.result)
            << c.name;
        EXPECT_EQ(image, *c.expected) << c.name;
        EXPECT_EQ(log.Matching("COMP GVLBC").size(), c.logged ? 1u : 0u) << c.name;
        if (c.logged) {
            EXPECT_EQ(log.Matching(c.logged).size(), 1u) << c.name;
        }
    }
    EXPECT_EQ(page::ApplyGVLBCPostproc(nullptr, false, {}, defaults, nullptr, 0), 0);
}

TEST(PageTone, EachStepIsDumpedWithTheCropDumps) {
    TestFolders folders;
    const std::filesystem::path folder = std::filesystem::path(folders.Root()) / "dumps";
    std::filesystem::create_directories(folder);
    compression::CDebugDumps dumps;
    ASSERT_EQ(dumps.SetImageDumpFolder(1, folder.c_str()), 1);
    dumps.SetSettings({.saveCroppedImage = true});
    auto colour = fixtures::UniformDib(32, 8, 100, {24});
    ASSERT_EQ(page::ApplyGVLBCPostproc(colour.data(), true, {42, 1, page::kPageDocumentType, 0}, page::DefaultGvlbc(),
                                       &dumps, 0),
              1);
    for (const char* name : {"01GVLBCPostprocFrontTC000042.bmp", "02GVLBCPostprocFrontTC000042.bmp",
                             "03GVLBCPostprocFrontTC000042.bmp", "04GVLBCPostprocFrontTC000042.bmp"})
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
}

}  // namespace
}  // namespace sorvel::test
