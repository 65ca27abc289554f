// The firmware package images: what the writer makes passes the check, and every kind of
// damage is named before anything of the image is used.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "flash/FirmwareImage.h"

namespace {

using flash::CheckFirmwareImage;
using flash::FirmwareImageCheck;
using flash::FirmwareImageInfo;

constexpr uint32_t kPackageSize = 0x100000;

FirmwareImageInfo QuirnPackage(uint32_t seed = 24) {
    return flash::LayOutFirmwareImage(6, flash::kImageHasFirmware | flash::kImageHasFpga, 0x0201023F, 0xE516,
                                      kPackageSize, 0, seed);
}

void Put32(std::vector<uint8_t>& image, uint32_t at, uint32_t value) { std::memcpy(image.data() + at, &value, 4); }

TEST(FirmwareImage, AWrittenImageChecksGoodAndSaysWhatItHolds) {
    const std::vector<uint8_t> image = flash::MakeFirmwareImage(QuirnPackage());
    ASSERT_EQ(image.size(), kPackageSize);
    EXPECT_EQ(std::memcmp(image.data(), "FWIM", 4), 0);
    FirmwareImageInfo info;
    ASSERT_EQ(CheckFirmwareImage(image.data(), image.size(), info), FirmwareImageCheck::kGood);
    EXPECT_EQ(info.family, 6u);
    EXPECT_EQ(info.firmwareVersion, 0x0201023Fu);
    EXPECT_EQ(info.fpgaVersion, 0xE516u);
    EXPECT_EQ(info.firmwareOffset, 64u);
    EXPECT_EQ(info.firmwareLength, 0xC0000u - 64);
    EXPECT_EQ(info.fpgaOffset, 0xC0000u);
    EXPECT_EQ(info.fpgaLength, 0x40000u);
    EXPECT_EQ(info.seed, 24u);

    // The header fields at their offsets, little-endian.
    uint32_t field;
    std::memcpy(&field, image.data() + 16, 4);
    EXPECT_EQ(field, 0x0201023Fu);
    std::memcpy(&field, image.data() + 24, 4);
    EXPECT_EQ(field, kPackageSize);

    // An FPGA bitstream alone has one section after the header.
    const auto bitstream =
        flash::MakeFirmwareImage(flash::LayOutFirmwareImage(0, flash::kImageHasFpga, 0, 0xBC24, 0x80000, 0, 1));
    ASSERT_EQ(CheckFirmwareImage(bitstream.data(), bitstream.size(), info), FirmwareImageCheck::kGood);
    EXPECT_EQ(info.fpgaOffset, 64u);
    EXPECT_EQ(info.fpgaLength, 0x80000u - 64);
    EXPECT_EQ(info.firmwareLength, 0u);
}

TEST(FirmwareImage, TheSeedFixesTheContent) {
    const auto a = flash::MakeFirmwareImage(QuirnPackage(5));
    EXPECT_EQ(flash::MakeFirmwareImage(QuirnPackage(5)), a);
    const auto b = flash::MakeFirmwareImage(QuirnPackage(6));
    EXPECT_NE(std::memcmp(a.data() + 64, b.data() + 64, 4096), 0);
}

TEST(FirmwareImage, EveryKindOfDamageIsNamed) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        FirmwareImageCheck expected;
    } cases[] = {
        {"one byte of code flipped", [](auto& im) { im[0x12345] ^= 1; }, FirmwareImageCheck::kDataCorrupted},
        {"the last byte flipped", [](auto& im) { im.back() ^= 0x80; }, FirmwareImageCheck::kDataCorrupted},
        {"the version changed", [](auto& im) { im[16] ^= 1; }, FirmwareImageCheck::kHeaderCorrupted},
        {"cut short by a power cut", [](auto& im) { im.resize(im.size() / 2); }, FirmwareImageCheck::kWrongSize},
        {"one byte too many", [](auto& im) { im.push_back(0); }, FirmwareImageCheck::kWrongSize},
        {"shorter than a header", [](auto& im) { im.resize(63); }, FirmwareImageCheck::kTooShort},
        {"no magic", [](auto& im) { im[0] = 'X'; }, FirmwareImageCheck::kNotAnImage},
        {"another format",
         [](auto& im) {
             im[6] = 2;
             flash::SealFirmwareImage(im.data(), im.size());
         },
         FirmwareImageCheck::kNotAnImage},
        {"all zeros", [](auto& im) { std::fill(im.begin(), im.end(), 0); }, FirmwareImageCheck::kNotAnImage},
        {"FPGA section past the end",
         [](auto& im) {
             Put32(im, 40, 0x40001);
             flash::SealFirmwareImage(im.data(), im.size());
         },
         FirmwareImageCheck::kBadSections},
        {"FPGA length wrapping past 4 GiB",
         [](auto& im) {
             Put32(im, 40, 0xFFFFFFF0u);
             flash::SealFirmwareImage(im.data(), im.size());
         },
         FirmwareImageCheck::kBadSections},
        {"sections overlapping",
         [](auto& im) {
             Put32(im, 36, 0xBFFF0);
             Put32(im, 40, 0x100);
             flash::SealFirmwareImage(im.data(), im.size());
         },
         FirmwareImageCheck::kBadSections},
        {"firmware inside the header",
         [](auto& im) {
             Put32(im, 28, 32);
             flash::SealFirmwareImage(im.data(), im.size());
         },
         FirmwareImageCheck::kBadSections},
        {"no contents",
         [](auto& im) {
             Put32(im, 12, 0);
             flash::SealFirmwareImage(im.data(), im.size());
         },
         FirmwareImageCheck::kBadSections},
        {"an unknown contents flag",
         [](auto& im) {
             Put32(im, 12, 7);
             flash::SealFirmwareImage(im.data(), im.size());
         },
         FirmwareImageCheck::kBadSections},
        {"an absent section with a length",
         [](auto& im) {
             Put32(im, 12, 1);
             flash::SealFirmwareImage(im.data(), im.size());
         },
         FirmwareImageCheck::kBadSections},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = flash::MakeFirmwareImage(QuirnPackage());
        c.damage(image);
        FirmwareImageInfo info;
        EXPECT_EQ(CheckFirmwareImage(image.data(), image.size(), info), c.expected);
        EXPECT_STRNE(flash::FirmwareImageCheckText(c.expected), "good");
    }
    FirmwareImageInfo info;
    EXPECT_EQ(CheckFirmwareImage(nullptr, kPackageSize, info), FirmwareImageCheck::kTooShort);
}

TEST(FirmwareImage, ADamagedImageStillSaysWhatItClaimsWhenItsHeaderIsGood) {
    std::vector<uint8_t> image = flash::MakeFirmwareImage(QuirnPackage());
    image[0x80000] ^= 0xFF;
    FirmwareImageInfo info;
    EXPECT_EQ(CheckFirmwareImage(image.data(), image.size(), info), FirmwareImageCheck::kDataCorrupted);
    EXPECT_EQ(info.firmwareVersion, 0x0201023Fu);
    image[20] ^= 1;
    EXPECT_EQ(CheckFirmwareImage(image.data(), image.size(), info), FirmwareImageCheck::kHeaderCorrupted);
    EXPECT_EQ(info.firmwareVersion, 0u);
}

}  // namespace
