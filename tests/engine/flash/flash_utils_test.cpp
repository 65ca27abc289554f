// The flash image: partition map, image files, calibration area, packed tables, CRC and work
// table, at the byte offsets of the scanner's flash layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "common/Crc32Static.h"
#include "flash/FlashUtils.h"
#include "support/TestFolders.h"

namespace {

using sorvel::test::TestFolders;
using sorvel::test::WriteFile;

constexpr uint32_t kImageSize = CFlashUtils::kImageSize;

std::unique_ptr<CFlashUtils> NewImage() { return std::make_unique<CFlashUtils>(); }

// Six-bit values back out of a packed table: four values from every three bytes.
std::vector<uint8_t> Unpack(const uint8_t* table, uint32_t count) {
    std::vector<uint8_t> values;
    for (uint32_t group = 0; values.size() < count; ++group) {
        const uint8_t* at = table + 3 * group;
        const uint32_t bits = uint32_t{at[0]} << 16 | uint32_t{at[1]} << 8 | at[2];
        for (int k = 3; k >= 0 && values.size() < count; --k) values.push_back(bits >> (6 * k) & 0x3F);
    }
    return values;
}

TEST(FlashImage, AFreshImageIsZerosWithTheFixedPartitionMap) {
    auto flash = NewImage();
    EXPECT_EQ(flash->GetImageSize(), kImageSize);
    const uint8_t* bytes = flash->GetImageData();
    EXPECT_TRUE(std::all_of(bytes, bytes + kImageSize, [](uint8_t b) { return b == 0; }));
    const CFlashUtils::Partition expected[] = {
        {0x0, 0x101D0},    {0x101D0, 512}, {0x103D0, 512},    {0x105D0, 0x8C40},  {0x19210, 0x8C40},
        {0x21E50, 512},    {0x22050, 512}, {0x22250, 0xA500}, {0x2C750, 512},     {0x2C950, 512},
        {0x2CB50, 0xCC30}, {0x39780, 512}, {0x39980, 512},    {0x39B80, 1860736},
    };
    for (uint32_t p = 0; p < CFlashUtils::kPartitions; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(flash->GetPartition(p).offset, expected[p].offset);
        EXPECT_EQ(flash->GetPartition(p).size, expected[p].size);
        uint32_t size = 0;
        EXPECT_EQ(flash->GetPartitionData(p, &size), flash->GetImageData() + expected[p].offset);
        EXPECT_EQ(size, expected[p].size);
    }
    EXPECT_EQ(flash->GetPartitionData(14, nullptr), nullptr);
    // Each partition ends where the next begins.
    for (uint32_t p = 0; p + 1 < CFlashUtils::kPartitions; ++p)
        EXPECT_EQ(expected[p].offset + expected[p].size, expected[p + 1].offset) << p;
}

TEST(FlashImage, TheImageSizeSetsTheFirmwarePartitionAndStaysWithinTheImage) {
    auto flash = NewImage();
    EXPECT_EQ(flash->SetImageSize(0x100000), 1);
    EXPECT_EQ(flash->GetPartition(13).size, 0x100000u - 236416);
    EXPECT_EQ(flash->SetImageSize(kImageSize + 1), 0);
    // Shorter than the firmware partition's start: no room for the firmware.
    EXPECT_EQ(flash->SetImageSize(236415), 0);
    EXPECT_EQ(flash->SetImageSize(236416), 1);
    EXPECT_EQ(flash->GetPartition(13).size, 0u);
    EXPECT_EQ(flash->GetImageSize(), 236416u);
}

TEST(FlashImage, ImageFilesLoadUpToTheImageSizeAndAFailedLoadChangesNothing) {
    TestFolders folders;
    struct Case {
        const char* name;
        uint32_t length;
        bool loads;
    } cases[] = {
        {"exactly the image", kImageSize, true},
        {"one byte more", kImageSize + 1, false},
        {"a flash read", CFlashUtils::kFlashReadSize, true},
        {"shorter than the firmware partition's start", 236415, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folders.Root() + "/image.bin";
        ASSERT_TRUE(WriteFile(path, std::string(c.length, '\x5A')));
        auto flash = NewImage();
        flash->GetImageData()[0] = 0x11;
        EXPECT_EQ(flash->LoadImageFromFile(path), c.loads ? 1 : 0);
        EXPECT_EQ(flash->GetImageSize(), c.loads ? c.length : kImageSize);
        EXPECT_EQ(flash->GetImageData()[0], c.loads ? 0x5A : 0x11);
    }
    EXPECT_EQ(NewImage()->LoadImageFromFile(folders.Root() + "/missing.bin"), 0);
}

TEST(FlashImage, MemoryLoadsTakeAtMostTheImage) {
    std::vector<uint8_t> bytes(kImageSize + 100, 7);
    auto flash = NewImage();
    EXPECT_EQ(flash->LoadImageFromMemory(nullptr, 300000), 0);
    EXPECT_EQ(flash->LoadImageFromMemory(bytes.data(), 0), 0);
    EXPECT_EQ(flash->LoadImageFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
    EXPECT_EQ(flash->GetImageSize(), kImageSize);
    EXPECT_EQ(flash->GetImageData()[kImageSize - 1], 7);
}

TEST(FlashImage, CalibrationAreaFieldsSitAtTheirOffsets) {
    auto flash = NewImage();
    uint8_t* image = flash->GetImageData();
    flash->SetTablesVersion(3, 1);
    EXPECT_EQ(image[134870], 0x03);
    EXPECT_EQ(image[134871], 0x01);
    EXPECT_EQ(flash->GetTablesVersion(), 0x0103);

    flash->SetHeaderWord(0x1234);
    EXPECT_EQ(image[119433], 0x12);
    EXPECT_EQ(image[119434], 0x34);
    EXPECT_EQ(flash->GetHeaderWord(), 0x1234);
    flash->SetHeaderByte(0xA5);
    EXPECT_EQ(image[119435], 0xA5);

    struct ByteCase {
        const char* field;
        int (CFlashUtils::*set)(uint8_t);
        uint8_t value;
        int accepted;
        uint32_t offset;
    } cases[] = {
        {"flags 0x11", &CFlashUtils::SetFlagsByte, 0x11, 1, 119509},
        {"flags 0x10", &CFlashUtils::SetFlagsByte, 0x10, 1, 119509},
        {"flags 0x02", &CFlashUtils::SetFlagsByte, 0x02, 0, 119509},
        {"flags 0x80", &CFlashUtils::SetFlagsByte, 0x80, 0, 119509},
        {"index 63", &CFlashUtils::SetIndexByte, 63, 1, 119500},
        {"index 64", &CFlashUtils::SetIndexByte, 64, 0, 119500},
    };
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(c.field);
        image[c.offset] = 0;
        EXPECT_EQ((flash.get()->*c.set)(c.value), c.accepted);
        EXPECT_EQ(image[c.offset], c.accepted ? c.value : 0);
    }
}

TEST(FlashImage, CalibrationEntriesNeverReachTheFlagsByte) {
    auto flash = NewImage();
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    flash->SetFlagsByte(0x11);
    EXPECT_EQ(flash->SetCalibrationEntry(1, bytes, 8), 1);
    EXPECT_EQ(std::memcmp(flash->GetImageData() + 119505, bytes, 4), 0);
    EXPECT_EQ(flash->GetFlagsByte(), 0x11);
    EXPECT_EQ(flash->SetCalibrationEntry(0, bytes, 8), 1);
    uint8_t out[8] = {};
    EXPECT_EQ(flash->GetCalibrationEntry(1, out, 8), 1);
    EXPECT_EQ(std::memcmp(out, bytes + 4, 4), 0);
    EXPECT_EQ(out[4], 0);  // only entry 1's four bytes were moved
    EXPECT_EQ(flash->SetCalibrationEntry(2, bytes, 8), 0);
    EXPECT_EQ(flash->GetCalibrationEntry(0, out, 0), 0);
}

TEST(FlashImage, SixBitValuesPackFourIntoThreeBytes) {
    auto flash = NewImage();
    const uint8_t four[] = {63, 0, 63, 0};
    ASSERT_EQ(flash->PackCompensationRow(0, four, 4), 1);
    const uint8_t* table = flash->GetTableAddress(0);
    EXPECT_EQ(table, flash->GetImageData() + 119510);
    EXPECT_EQ(table[0], 0xFC);
    EXPECT_EQ(table[1], 0x0F);
    EXPECT_EQ(table[2], 0xC0);

    // A whole row of 1280 values fills 960 bytes and comes back value for value.
    std::vector<uint8_t> row(1280);
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>((i * 37 + 11) % 64);
    ASSERT_EQ(flash->PackCompensationRow(11, row.data(), 1280), 1);
    const uint8_t* last = flash->GetTableAddress(11);
    EXPECT_EQ(last, flash->GetImageData() + 119510 + 11 * 1280);
    EXPECT_EQ(Unpack(last, 1280), row);
    EXPECT_TRUE(std::all_of(last + 960, last + 1280, [](uint8_t b) { return b == 0; }));
}

TEST(FlashImage, PackingRefusesWhatDoesNotFitAndClearsTheTableFirst) {
    auto flash = NewImage();
    std::vector<uint8_t> row(1281, 63);
    struct Case {
        const char* name;
        uint32_t table, count, format;
        int result;
        uint32_t packedBytes;  // bytes of the table left non-zero
    } cases[] = {
        {"five values: two groups, the second completed with zeros", 3, 5, 6, 1, 4},
        {"no values: the table is left zero", 3, 0, 6, 1, 0},
        {"more values than a row", 3, 1281, 6, 0, 0},
        {"a format other than 6", 3, 4, 5, 0, 1280},
        {"a table above 11", 12, 4, 6, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t* table = flash->GetTableAddress(3);
        std::memset(table, 0xFF, 1280);
        EXPECT_EQ(flash->PackCompensationRow(c.table, row.data(), c.count, nullptr, c.format), c.result);
        if (c.table > 11) continue;
        EXPECT_EQ(std::count_if(table, table + 1280, [](uint8_t b) { return b != 0; }), c.packedBytes);
    }
    EXPECT_EQ(flash->GetTableAddress(12), nullptr);
}

TEST(FlashImage, TheStoredCrcChecksTheImageThatHoldsIt) {
    auto flash = NewImage();
    // A fresh image: the CRC-32 of 0x1FFFFC zeros.
    std::vector<uint8_t> zeros(CFlashUtils::kCrcCoverage, 0);
    uint32_t expected = 0;
    CCrc32Static::ComputeCrc32(zeros.data(), CFlashUtils::kCrcCoverage, expected);
    EXPECT_EQ(flash->GetCrc(nullptr, true), expected);
    EXPECT_FALSE(flash->IsCrcValid());
    EXPECT_EQ(flash->UpdateCrc(), expected);
    uint32_t stored;
    std::memcpy(&stored, flash->GetImageData() + 134872, 4);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(flash->GetCrc(), expected);
    EXPECT_TRUE(flash->IsCrcValid());
    // Storing it again gives the same value: the field itself counts as zeros.
    EXPECT_EQ(flash->UpdateCrc(), expected);

    for (uint32_t offset : {0u, 119436u, 1000000u, CFlashUtils::kCrcCoverage - 1}) {
        flash->GetImageData()[offset] ^= 0x40;
        EXPECT_FALSE(flash->IsCrcValid()) << offset;
        flash->GetImageData()[offset] ^= 0x40;
    }
    // The last four bytes lie outside the CRC.
    flash->GetImageData()[kImageSize - 1] = 9;
    EXPECT_TRUE(flash->IsCrcValid());
}

TEST(FlashImage, TheCalibrationAreaIsBuiltFromTheRowsAtTheImageEnd) {
    auto flash = NewImage();
    uint8_t* image = flash->GetImageData();
    const uint32_t rows[] = {0x1FE000, 0x1FE500, 0x1FEA00, 0x1FEF00};
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t i = 0; i < 1280; ++i) image[rows[r] + i] = static_cast<uint8_t>((i + 10 * r) % 64);
    for (uint32_t i = 0; i < 10; ++i) image[0x1FF400 + i] = static_cast<uint8_t>(0xA0 + i);
    ASSERT_EQ(flash->BuildCalibrationArea(), 1);

    const uint32_t sourceOfTable[12] = {0, 1, 2, 3, 2, 2, 2, 2, 3, 3, 3, 3};
    for (uint32_t t = 0; t < 12; ++t) {
        const std::vector<uint8_t> row(image + rows[sourceOfTable[t]], image + rows[sourceOfTable[t]] + 1280);
        EXPECT_EQ(Unpack(flash->GetTableAddress(t), 1280), row) << t;
    }
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(image[119500 + i], 0xA0 + i);
    EXPECT_TRUE(flash->IsCrcValid());
}

TEST(FlashImage, ColoursMapToTheirCompensationTables) {
    struct Case {
        bool rear;
        uint32_t colour, table;
    } cases[] = {
        {false, 0, 2}, {true, 0, 3},  {false, 1, 4}, {false, 4, 7},
        {true, 1, 8},  {true, 4, 11}, {false, 5, 2}, {true, 9, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFlashUtils::GetCompTableIndex(c.rear, c.colour), c.table) << c.rear << " colour " << c.colour;
}

TEST(FlashImage, OneSidesTablesArePreparedByThePassPattern) {
    auto flash = NewImage();
    // Each table filled with its own number, the gain table with 64 + i.
    for (uint32_t t = 0; t < 12; ++t) std::memset(flash->GetTableAddress(t), static_cast<int>(t + 1), 1280);
    uint8_t gains[64];
    for (int i = 0; i < 64; ++i) gains[i] = static_cast<uint8_t>(64 + i);
    ASSERT_EQ(flash->SetGainTable(gains, 64), 1);
    struct Case {
        bool rear;
        uint32_t pattern, colours[3];
        uint32_t base, passTables[3];
    } cases[] = {
        {false, 0, {1, 2, 3}, 0, {4, 4, 4}}, {false, 2, {1, 0, 3}, 0, {4, 2, 4}}, {true, 4, {0, 4, 1}, 1, {3, 11, 11}},
        {true, 1, {1, 2, 3}, 1, {8, 9, 10}}, {false, 3, {3, 4, 0}, 0, {6, 7, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        ASSERT_EQ(flash->PrepareCompensationTables(c.rear, c.pattern, c.colours[0], c.colours[1], c.colours[2]), 1);
        EXPECT_EQ(flash->GetWorkTableAddress(c.rear ? 1 : 0)[1279], c.base + 1);
        for (uint32_t pass = 0; pass < 3; ++pass)
            EXPECT_EQ(flash->GetWorkTableAddress((c.rear ? 5 : 2) + pass)[0], c.passTables[pass] + 1) << pass;
        EXPECT_EQ(std::memcmp(flash->GetWorkTableAddress(8), gains, 64), 0);
    }
    EXPECT_EQ(flash->PrepareCompensationTables(false, 5, 1, 1, 1), 0);
    EXPECT_EQ(flash->GetWorkTableAddress(8), flash->GetWorkTable() + 10240);
    EXPECT_EQ(flash->GetWorkTableAddress(9), nullptr);
}

TEST(FlashImage, ACompensationBlockFillsTheTablesAndNothingBeyond) {
    auto flash = NewImage();
    flash->SetTablesVersion(3, 1);
    const uint32_t crc = flash->UpdateCrc();
    std::vector<uint8_t> block(30848, 0x2A);
    ASSERT_EQ(flash->LoadCompensationBlock(block.data(), static_cast<uint32_t>(block.size())), 1);
    const uint8_t* tables = flash->GetTableArea();
    EXPECT_TRUE(std::all_of(tables, tables + 15360, [](uint8_t b) { return b == 0x2A; }));
    EXPECT_EQ(flash->GetTablesVersion(), 0x0103);
    EXPECT_EQ(flash->GetCrc(), crc);
    EXPECT_EQ(flash->LoadCompensationBlock(block.data(), 0), 0);
}

TEST(FlashImage, PartitionsCopyWithinTheirRoom) {
    auto source = NewImage();
    std::memset(source->GetImageData(), 0x77, kImageSize);
    auto flash = NewImage();
    // Size 0 takes the recorded size.
    EXPECT_EQ(flash->CopyPartition(0, source->GetImageData(), 0), 1);
    EXPECT_EQ(flash->FindFirstDifference(source->GetImageData(), kImageSize), 0x101D0);
    EXPECT_EQ(flash->FindFirstDifference(source->GetImageData(), 0x101D0), -1);
    EXPECT_EQ(flash->CopyPartition(13, source->GetImageData(), 1000), 1);
    EXPECT_EQ(flash->GetPartition(13).size, 1000u);
    const uint8_t* image = flash->GetImageData();
    EXPECT_EQ(image[236416 - 1], 0);  // partition 12 is untouched
    EXPECT_EQ(image[236416], 0x77);
    EXPECT_EQ(image[236416 + 999], 0x77);
    EXPECT_EQ(image[236416 + 1000], 0);

    struct Case {
        const char* name;
        uint32_t index, size;
    } refused[] = {
        {"boot partition into the next", 0, 0x101D0 + 1},
        {"firmware past the image end", 13, kImageSize - 236416 + 1},
        {"no partition 14", 14, 10},
    };
    for (const Case& c : refused) EXPECT_EQ(flash->CopyPartition(c.index, source->GetImageData(), c.size), 0) << c.name;
    EXPECT_EQ(flash->CopyPartition(1, nullptr, 0), 0);
    EXPECT_EQ(flash->FindFirstDifference(nullptr, 10), 0);
}

TEST(FlashImage, GainCodesAreTheNearestFactorTiesGoingLower) {
    auto flash = NewImage();
    uint8_t gains[64];
    for (int i = 0; i < 64; ++i) gains[i] = static_cast<uint8_t>(64 + 2 * i);  // factors 1.0 to 2.96875
    ASSERT_EQ(flash->SetGainTable(gains, 64), 1);
    struct Case {
        double factor;
        uint32_t code;
    } cases[] = {
        {0.5, 0},      {1.0, 0},  {1.03125, 1}, {65.0 / 64, 0}, {67.0 / 64, 1}, {67.5 / 64, 2}, {65.0 / 64 + 0.001, 1},
        {2.96875, 63}, {5.0, 63},
    };
    for (const Case& c : cases) EXPECT_EQ(flash->GetGainCode(c.factor), c.code) << c.factor;
    EXPECT_DOUBLE_EQ(flash->GetGainFactor(63), 190.0 / 64);
    EXPECT_DOUBLE_EQ(flash->GetGainFactor(64), 1.0);
    EXPECT_TRUE(flash->IsGainTableValid());
    EXPECT_EQ(flash->SetGainTable(gains, 63), 0);
    EXPECT_EQ(flash->CompareGainTable(gains, 10), 1);
    gains[5] ^= 1;
    EXPECT_EQ(flash->CompareGainTable(gains, 64), 0);
    uint8_t out[64] = {};
    EXPECT_EQ(flash->GetGainTable(out, 200), 1);
    EXPECT_EQ(out[63], 190);
    EXPECT_FALSE(NewImage()->IsGainTableValid());
}

TEST(FlashImage, TheCalibrationAreaCopiesWhole) {
    auto source = NewImage();
    std::memset(source->GetImageData() + 119433, 0x3C, 15437);
    source->GetImageData()[119432] = 1;
    source->GetImageData()[134870] = 1;
    auto flash = NewImage();
    ASSERT_EQ(flash->CopyCalibrationArea(source->GetImageData()), 1);
    const uint8_t* image = flash->GetImageData();
    EXPECT_EQ(image[119432], 0);
    EXPECT_EQ(image[119433], 0x3C);
    EXPECT_EQ(image[134869], 0x3C);
    EXPECT_EQ(image[134870], 0);
    EXPECT_EQ(flash->CopyCalibrationArea(nullptr), 0);
}

}  // namespace
