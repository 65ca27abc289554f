// The Halvo flash image: its partition map and calibration block in the framework's flash
// image, the packing of its 963-byte rows and the work table, the check of its checksum and
// upgrade-test pages, and the merge of a package into the scanner's flash.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/Crc32Static.h"
#include "halvo/flash/HalvoFlashImage.h"

namespace sorvel::test {
namespace {

using halvo::HalvoFlashLayout;

TEST(HalvoFlashLayout, PlacesTheFourteenPartitionsAndTheCalibrationBlock) {
    CFlashUtils image(HalvoFlashLayout());
    const uint32_t offsets[] = {0x00000, 0x101D0, 0x103E0, 0x105F0, 0x19230, 0x21E70, 0x22080,
                                0x22290, 0x2C790, 0x2C9A0, 0x2CBB0, 0x397E0, 0x399F0, 0x39C00};
    const uint32_t sizes[] = {66000, 528, 528, 35904, 35904, 528, 528, 42240, 528, 528, 52272, 528, 528, 0xCE400};
    for (uint32_t i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        uint32_t size = 0;
        EXPECT_EQ(image.GetPartitionData(i, &size), image.GetImageData() + offsets[i]);
        EXPECT_EQ(size, sizes[i]);
        if (i < 13) {
            EXPECT_EQ(size % 528, 0u);
        }
    }
    EXPECT_EQ(image.GetPartitionData(14, nullptr), nullptr);
    EXPECT_EQ(image.ImageBytes(), 0x108000u);
    EXPECT_EQ(image.WorkTableBytes(), 7768u);
    EXPECT_EQ(image.GetTableAddress(0), image.GetImageData() + 0x1D2D6);
    EXPECT_EQ(image.GetTableAddress(11), image.GetImageData() + 0x1D2D6 + 11 * 963);
    EXPECT_EQ(image.GetGainTableAddress(), image.GetImageData() + 0x1D28C);
    EXPECT_EQ(image.GetWorkTableAddress(8), image.GetWorkTable() + 8 * 963);

    // The used size fixes the firmware partition; more than the image is refused.
    EXPECT_EQ(image.SetImageSize(0x100000), 1);
    EXPECT_EQ(image.GetPartition(13).size, 0xC6400u);
    EXPECT_EQ(image.SetImageSize(0x108001), 0);
    EXPECT_EQ(image.GetImageSize(), 0x100000u);
}

TEST(HalvoFlashLayout, KeepsTheTablesVersionLowByteFirstAndTheCrcOverTheImage) {
    std::vector<uint8_t> bytes(0x108000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    CFlashUtils image(HalvoFlashLayout(), bytes.data());
    image.SetTablesVersion(0x34, 0x12);
    EXPECT_EQ(image.GetImageData()[0x1FFFA], 0x34);
    EXPECT_EQ(image.GetImageData()[0x1FFFB], 0x12);
    EXPECT_EQ(image.GetTablesVersion(), 0x1234);

    const uint32_t crc = image.UpdateCrc();
    uint32_t stored;
    std::memcpy(&stored, image.GetImageData() + 0x1FFFC, 4);
    EXPECT_EQ(stored, crc);
    // The CRC covers the image but its last four bytes, with its own field as zeros.
    std::vector<uint8_t> copy(image.GetImageData(), image.GetImageData() + 0x107FFC);
    std::memset(copy.data() + 0x1FFFC, 0, 4);
    uint32_t expected = 0;
    CCrc32Static::ComputeCrc32(copy.data(), static_cast<uint32_t>(copy.size()), expected);
    EXPECT_EQ(crc, expected);
    EXPECT_TRUE(image.IsCrcValid());
    image.GetImageData()[0x107FFB] ^= 1;
    EXPECT_FALSE(image.IsCrcValid());
}

TEST(HalvoFlashLayout, PacksRowsOf1284CodesAndPreparesTheWorkTable) {
    CFlashUtils image(HalvoFlashLayout());
    std::vector<uint8_t> codes(1284, 63);
    ASSERT_EQ(image.PackCompensationRow(2, codes.data(), 1280), 1);
    const uint8_t* row = image.GetTableAddress(2);
    for (uint32_t i = 0; i < 963; ++i) ASSERT_EQ(row[i], i < 960 ? 0xFF : 0) << i;
    // The row's 1284 codes fill it; a code more is refused.
    EXPECT_EQ(image.PackCompensationRow(2, codes.data(), 1284), 1);
    EXPECT_EQ(row[962], 0xFF);
    EXPECT_EQ(row[963], 0);  // row 3 untouched
    EXPECT_EQ(image.PackCompensationRow(2, codes.data(), 1285), 0);
    EXPECT_EQ(image.PackCompensationRow(2, codes.data(), 4, nullptr, 5), 0);
    EXPECT_EQ(row[0], 0);

    // Each row filled with its own number; colour mode 2 of side 1 with colours 1, 2, 3 takes
    // rows 8, 9, 8 into slots 5, 6, 7.
    for (uint32_t r = 0; r < 12; ++r) std::memset(image.GetTableAddress(r), static_cast<int>(r + 1), 963);
    uint8_t gains[64];
    for (uint32_t i = 0; i < 64; ++i) gains[i] = static_cast<uint8_t>(64 + i);
    ASSERT_EQ(image.SetGainTable(gains, 64), 1);
    ASSERT_EQ(image.PrepareCompensationTables(true, 2, 1, 2, 3), 1);
    const uint8_t want[] = {0, 2, 0, 0, 0, 9, 10, 9};
    for (uint32_t slot = 0; slot < 8; ++slot) {
        const uint8_t* at = image.GetWorkTableAddress(slot);
        EXPECT_EQ(at[0], want[slot]) << slot;
        EXPECT_EQ(at[962], want[slot]) << slot;
    }
    EXPECT_EQ(std::memcmp(image.GetWorkTableAddress(8), gains, 64), 0);
    // The default layout's rows are not kept in this image.
    EXPECT_EQ(image.BuildCalibrationArea(), 0);
}

// A flash image with a boot loader, a firmware of `length` bytes and its checksum page.
std::vector<uint8_t> SealedImage(uint32_t size, uint32_t length) {
    std::vector<uint8_t> image(size, 0);
    for (uint32_t i = 0; i < halvo::kBootBytes; ++i) image[i] = static_cast<uint8_t>(i * 13 + 1);
    for (uint32_t i = 0; i < length; ++i) image[halvo::kFirmwareOffset + i] = static_cast<uint8_t>(i * 31 + 5);
    EXPECT_TRUE(halvo::SealFlashImage(image.data(), size, length));
    return image;
}

void Put32(std::vector<uint8_t>& image, uint32_t at, uint32_t value) { std::memcpy(image.data() + at, &value, 4); }

TEST(HalvoFlashImageCheck, TellsWhatTheChecksumAndUpgradeTestPagesSay) {
    struct Case {
        const char* name;
        uint32_t size;
        void (*damage)(std::vector<uint8_t>&);
        bool whole, boot, fits, firmware;
    };
    const Case cases[] = {
        {"a sealed image", 0x108000, [](std::vector<uint8_t>&) {}, true, true, true, true},
        {"the second variant's megabyte", 0x100000, [](std::vector<uint8_t>&) {}, true, true, true, true},
        {"a boot byte changed", 0x108000, [](std::vector<uint8_t>& i) { i[65999] ^= 1; }, true, false, true, true},
        {"a firmware byte changed", 0x108000, [](std::vector<uint8_t>& i) { i[0x39C00 + 99] ^= 1; }, true, true, true,
         false},
        {"a byte after the firmware changed", 0x108000, [](std::vector<uint8_t>& i) { i[0x39C00 + 4096] ^= 1; }, true,
         true, true, true},
        {"the upgrade-test mark 0xBE", 0x108000, [](std::vector<uint8_t>& i) { i[0x399F0] = 0xBE; }, true, true, true,
         true},
        {"no upgrade-test mark", 0x108000, [](std::vector<uint8_t>& i) { i[0x399F0] = 0xFF; }, true, true, true, false},
        {"a firmware length of 0xFFFFFFFF", 0x108000, [](std::vector<uint8_t>& i) { Put32(i, 0x101D8, 0xFFFFFFFF); },
         true, true, false, false},
        {"a firmware length one past the image", 0x100000,
         [](std::vector<uint8_t>& i) { Put32(i, 0x101D8, 0x100000 - 0x39C00 + 1); }, true, true, false, false},
        {"an image that ends at the firmware partition", 0x39C00, [](std::vector<uint8_t>&) {}, false, false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = SealedImage(std::max<uint32_t>(c.size, 0x108000), 4096);
        c.damage(image);
        const halvo::FlashImageCheck check = halvo::CheckFlashImage(image.data(), c.size);
        EXPECT_EQ(check.whole, c.whole);
        EXPECT_EQ(check.BootGood(), c.boot);
        EXPECT_EQ(check.firmwareFits, c.fits);
        EXPECT_EQ(check.FirmwareGood(), c.firmware);
        if (c.whole && !c.fits) {
            EXPECT_EQ(check.firmwareCrc, 0xFFFFFFFFu);
        }
    }
    EXPECT_FALSE(halvo::CheckFlashImage(nullptr, 0x108000).whole);
    std::vector<uint8_t> small(0x100000);
    EXPECT_FALSE(halvo::SealFlashImage(small.data(), 0x100000, 0x100000 - 0x39C00 + 1));
}

TEST(HalvoPackageMerge, TakesTheFourRangesOfThePackageAndKeepsTheScannersOwn) {
    std::vector<uint8_t> flash(0x100000, 0x11);
    const std::vector<uint8_t> package(0x100000, 0x22);
    ASSERT_TRUE(halvo::MergePackage(flash, package.data(), 0x100000));
    struct Span {
        uint32_t from, to;
        uint8_t value;
    };
    const Span spans[] = {{0x00000, 0x10000, 0x11},
                          {0x10000, 0x50000, 0x22},
                          {0x50000, 0x60000, 0x11},
                          {0x60000, 0xA0000, 0x22},
                          {0xA0000, 0x100000, 0x11}};
    for (const Span& s : spans)
        for (uint32_t at : {s.from, s.to - 1}) EXPECT_EQ(flash[at], s.value) << std::hex << at;
    std::vector<uint8_t> before = flash;
    EXPECT_FALSE(halvo::MergePackage(flash, package.data(), 0xFFFFF));
    EXPECT_EQ(flash, before);
    std::vector<uint8_t> whole(0x108000);
    EXPECT_FALSE(halvo::MergePackage(whole, package.data(), 0x100000));
}

}  // namespace
}  // namespace sorvel::test
