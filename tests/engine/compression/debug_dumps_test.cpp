// Debug dumps: only under a configured absolute folder, each kind only with its setting; the
// anticopy strength and the tone curve.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compression/DebugDumps.h"
#include "compression/ImageTreatments.h"
#include "imaging/Dib.h"
#include "support/images/ImageFixtures.h"
#include "support/TestFolders.h"

using namespace compression;

namespace {

// Counts the entries directly inside the folder, without descending. The iterator throws if the
// folder does not exist, so the caller creates it first.
size_t FilesIn(const std::string& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

}  // namespace

TEST(DebugDumps, FolderRules) {
    CDebugDumps dumps;
    EXPECT_FALSE(dumps.ErrorDumpsOn());  // no folder yet: nothing is ever written
    EXPECT_EQ(dumps.SetImageDumpFolder(1, "relative/folder"), 0);
    EXPECT_EQ(dumps.SetImageDumpFolder(1, nullptr), 0);
    // The inserted slash makes this path absolute, so only its length, kMaxDumpFolder + 2
    // characters, is left as a reason to reject it.
    EXPECT_EQ(dumps.SetImageDumpFolder(1, std::string(kMaxDumpFolder + 1, 'a').insert(0, "/").c_str()), 0);
    EXPECT_EQ(dumps.SetImageDumpFolder(1, "/tmp/dumps"), 1);
    EXPECT_EQ(dumps.PathOf("x.bmp"), "/tmp/dumps/x.bmp");
    EXPECT_TRUE(dumps.ErrorDumpsOn());
    // Switching off also returns 1, and from then on PathOf gives an empty string although the
    // folder passed is a valid one.
    EXPECT_EQ(dumps.SetImageDumpFolder(0, "/tmp/dumps"), 1);
    EXPECT_FALSE(dumps.ErrorDumpsOn());
    EXPECT_EQ(dumps.PathOf("x.bmp"), "");
}

TEST(DebugDumps, EachKindOnlyWithItsSetting) {
    sorvel::test::TestFolders folders;
    const std::string folder = folders.Root() + "/dumps";
    std::filesystem::create_directories(folder);
    CDebugDumps dumps;
    ASSERT_EQ(dumps.SetImageDumpFolder(1, folder.c_str()), 1);
    const auto dib = fixtures::UniformDib(8, 4, 100, {8, 0});

    dumps.DumpCropImage(dib.data(), "Cropped.bmp");
    dumps.AppendCodelineDebug("T123T", "T123T", "T123T");
    EXPECT_EQ(FilesIn(folder), 0u);  // crop dumps and code lines are off by default

    // Error images need only the folder: this one is written before any setting is turned on. The
    // %06d pads 12 to 000012.
    dumps.DumpErrorImage(dib.data(), DumpName("ErrCrop%s%06d.bmp", "Front", 12));
    ASSERT_TRUE(std::filesystem::exists(folder + "/ErrCropFront000012.bmp"));
    // A .bmp file is the DIB preceded by the 14-byte bitmap file header.
    EXPECT_EQ(std::filesystem::file_size(folder + "/ErrCropFront000012.bmp"), 14 + dib.size());

    dumps.SetSettings({true, true, true});
    dumps.DumpCropImage(dib.data(), "Cropped.bmp");
    dumps.AppendCodelineDebug("M", "O", "C");
    EXPECT_TRUE(std::filesystem::exists(folder + "/Cropped.bmp"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/rv_micr_debug.log"));
}

TEST(ImageTreatments, AnticopyOnlyForItsFormatAndStrengthDefaults) {
    struct Case {
        uint32_t setting;
        int strength;
    } cases[] = {{0, 75}, {101, 75}, {1, 1}, {100, 100}, {40, 40}};
    // 0 and 101 fall outside 1 to 100 and give 75; both ends of the range are kept as they are.
    for (const Case& c : cases) EXPECT_EQ(AnticopyStrengthOf(c.setting), c.strength);

    auto dib = fixtures::UniformDib(16, 16, 200, {8, 0});
    // Dark even columns on a light ground give the filter contrast to work on. At 16 pixels a row
    // needs no padding, so the stride equals the width.
    for (int x = 0; x < 16; x += 2)
        for (int y = 0; y < 16; ++y) dib[imaging::kGreyDibPixelOffset + size_t(y) * 16 + x] = 20;
    const auto before = dib;
    // Another format must leave every byte alone. This call comes first because the next one
    // changes the buffer.
    ApplyAnticopyFilter(1, 1, 2, dib.data(), 75, nullptr, 0);
    EXPECT_EQ(dib, before);
    ApplyAnticopyFilter(1, 1, kFormatJpegAnticopy, dib.data(), 75, nullptr, 0);
    EXPECT_NE(dib, before);
}

TEST(ImageTreatments, ToneCurve) {
    struct Case {
        BYTE in, out;
    } cases[] = {{0, 0}, {16, 7}, {128, 129}, {200, 243}, {255, 255}};
    for (const Case& c : cases) {
        auto dib = fixtures::UniformDib(8, 2, c.in, {8, 0});
        ApplyToneCurve(dib.data());
        // Offset 15 is the last of the 8 x 2 pixels, so the curve must reach the end of the second
        // row.
        EXPECT_EQ(dib[imaging::kGreyDibPixelOffset + 15], c.out) << int(c.in);
    }
    ApplyToneCurve(nullptr);
}
