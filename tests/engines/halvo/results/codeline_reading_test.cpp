// The Halvo reading of a code line in a host's image, behind a double of the device that records
// what reaches the libraries and the counters: each font kind's library code and the refused
// kinds, the registry's overrides, the refusals with their API errors and traps, and the SNMP
// summary's counters of a character font's text; the serial number's text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "halvo/results/HalvoCodelineReading.h"

namespace sorvel::test {
namespace {

class ReadingDevice final : public halvo::CodelineReadingOwner {
public:
    uint32_t LogSerial() const override { return 7; }
    void SetApiError(uint32_t code) override { apiError = code; }
    void SendSoftwareErrorTrap(int32_t code, const char* text) override {
        traps.push_back(std::to_string(code) + " " + text);
    }
    bool OcrAvailable() const override { return available; }
    int ReadOcr(const void*, char* text, int length, uint32_t code, int threshold) override {
        codes.push_back(code);
        thresholds.push_back(threshold);
        std::strncpy(text, reading.c_str(), static_cast<size_t>(length));
        return status;
    }
    DWORD OcrFontOverride() const override { return fontOverride; }
    DWORD OcrThresholdOverride() const override { return thresholdOverride; }
    void CountTrap(int32_t counter) override { counters.push_back(counter); }
    OcrFontRange OcrFonts() const override { return fonts; }

    int Read(int kind, int threshold = 50) {
        char text[64] = {};
        return halvo::GetOCRCodeline(*this, image, text, sizeof text, kind, threshold);
    }

    bool available = true;
    std::string reading = "123";
    int status = 0;
    DWORD fontOverride = 0, thresholdOverride = 0;
    OcrFontRange fonts;
    uint32_t apiError = 0;
    std::vector<std::string> traps;
    std::vector<uint32_t> codes;
    std::vector<int> thresholds;
    std::vector<int32_t> counters;
    const unsigned char image[4] = {};
};

TEST(HalvoCodelineReading, EachFontKindReadsWithItsLibraryCode) {
    const struct {
        int kind;
        uint32_t code;
    } kRead[] = {{1, 0x2},         {4, 0x10},        {5, 0x20},        {10, 0x1000},     {16, 0x10000},
                 {18, 0x40007},    {24, 0x1},        {28, 0x80000001}, {29, 0x10000000}, {31, 0x40008},
                 {37, 0xF0000001}, {39, 0xF0000005}, {41, 0xF0000007}, {45, 0xF000000B}};
    for (const auto& c : kRead) {
        ReadingDevice d;
        EXPECT_EQ(d.Read(c.kind), 1) << c.kind;
        EXPECT_EQ(d.codes, std::vector<uint32_t>{c.code}) << c.kind;
    }
    for (int kind : {0, 11, 15, 40, 46, -1}) {
        ReadingDevice d;
        EXPECT_EQ(d.Read(kind), 0) << kind;
        EXPECT_EQ(d.apiError, 5u) << kind;
        EXPECT_EQ(d.traps, std::vector<std::string>{"5 OCR invalid font : err=5"}) << kind;
        EXPECT_TRUE(d.codes.empty()) << kind;
    }
}

// A font override of 1 to 38 takes the place of every kind the host passes, an invalid one too;
// a threshold override of 1 to 100 of the host's threshold; others leave the host's.
TEST(HalvoCodelineReading, TheRegistrysOverridesComeFirst) {
    const struct {
        DWORD font, threshold;
        int kind;
        uint32_t code;
        int usedThreshold;
    } kCases[] = {
        {37, 0, 1, 0xF0000001, 50}, {37, 0, 40, 0xF0000001, 50}, {38, 100, 16, 0xF0000002, 100},
        {39, 101, 1, 0x2, 50},      {0, 1, 2, 0x4, 1},
    };
    for (const auto& c : kCases) {
        ReadingDevice d;
        d.fontOverride = c.font;
        d.thresholdOverride = c.threshold;
        EXPECT_EQ(d.Read(c.kind), 1);
        EXPECT_EQ(d.codes, std::vector<uint32_t>{c.code}) << c.font;
        EXPECT_EQ(d.thresholds, std::vector<int>{c.usedThreshold}) << c.threshold;
    }
}

// A device that reads fonts 1 to 34 (the page scanner): each with its code as the table gives
// it, 11 to 15 and the kinds after 34 refused; its override takes 1 to 34 only.
TEST(HalvoCodelineReading, ADeviceOfFontsOneTo34ReadsEachWithItsCode) {
    const uint32_t kCodes[35] = {0,          0x2,        0x4,        0x6,     0x10,       0x20,       0x40,
                                 0x200,      0x400,      0x800,      0x1000,  0,          0,          0,
                                 0,          0,          0x10000,    0x20000, 0x40007,    0x80000,    0x100000,
                                 0x200000,   0x400000,   0x800000,   0x1,     0x2000000,  0x1000000,  0x4000000,
                                 0x80000001, 0x10000000, 0x20000000, 0x40008, 0x40000000, 0x80000000, 0x8000000};
    for (int kind = 0; kind <= 46; ++kind) {
        ReadingDevice d;
        d.fonts = {34, 34};
        const bool read = kind >= 1 && kind <= 34 && (kind < 11 || kind > 15);
        EXPECT_EQ(d.Read(kind), read ? 1 : 0) << kind;
        EXPECT_EQ(d.codes, read ? std::vector<uint32_t>{kCodes[kind]} : std::vector<uint32_t>{}) << kind;
        EXPECT_EQ(d.apiError, read ? 0u : 5u) << kind;
    }
    const struct {
        DWORD font;
        int kind;
        uint32_t code;
    } kOverrides[] = {{34, 1, 0x8000000}, {35, 1, 0x2}, {0, 2, 0x4}};
    for (const auto& c : kOverrides) {
        ReadingDevice d;
        d.fonts = {34, 34};
        d.fontOverride = c.font;
        EXPECT_EQ(d.Read(c.kind), 1) << c.font;
        EXPECT_EQ(d.codes, std::vector<uint32_t>{c.code}) << c.font;
    }
}

TEST(HalvoCodelineReading, RefusalsGiveTheirApiErrorAndTrap) {
    ReadingDevice off;
    off.available = false;
    EXPECT_EQ(off.Read(1), 0);
    EXPECT_EQ(off.apiError, 6u);
    EXPECT_EQ(off.traps, std::vector<std::string>{"5 OCR disabled : err=6"});
    EXPECT_TRUE(off.codes.empty());

    ReadingDevice failing;
    failing.status = -3;
    EXPECT_EQ(failing.Read(1), 0);
    EXPECT_EQ(failing.apiError, 5u);
    EXPECT_EQ(failing.traps, std::vector<std::string>{"5 OCRGetCodeline failed (-3) : err=5"});
    EXPECT_TRUE(failing.counters.empty()) << "a failed reading is not counted";

    ReadingDevice d;
    char text[8];
    EXPECT_EQ(halvo::GetOCRCodeline(d, nullptr, text, sizeof text, 1, 50), 0);
    EXPECT_EQ(halvo::GetOCRCodeline(d, d.image, text, 0, 1, 50), 0);
    EXPECT_TRUE(d.codes.empty());
}

// Readings of a character font count for the summary: one reading, a reject when the text holds
// a "?", a total reject when nothing but rejects and blanks is left; a barcode's do not count.
TEST(HalvoCodelineReading, CharacterReadingsCountReadingsRejectsAndTotalRejects) {
    const struct {
        int kind;
        const char* reading;
        std::vector<int32_t> counters;
    } kCases[] = {
        {1, "12345", {68}}, {1, "12?45", {68, 69}}, {24, "? ??", {68, 69, 70}},
        {37, "", {68, 70}}, {16, "12?45", {}},      {29, "?", {}},
    };
    for (const auto& c : kCases) {
        ReadingDevice d;
        d.reading = c.reading;
        EXPECT_EQ(d.Read(c.kind), 1);
        EXPECT_EQ(d.counters, c.counters) << c.kind << " \"" << c.reading << '"';
    }
}

TEST(HalvoCodelineReading, SerialNumbersAreNineDigitsInElevenBytes) {
    char text[16];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(halvo::FormatSerialNumber(text, 11, 1234), 1);
    EXPECT_STREQ(text, "000001234");
    ASSERT_EQ(halvo::FormatSerialNumber(text, 11, 123456789), 1);
    EXPECT_STREQ(text, "123456789");
    EXPECT_EQ(halvo::FormatSerialNumber(text, 10, 1234), 0);
    EXPECT_EQ(halvo::FormatSerialNumber(nullptr, 11, 1234), 0);
}

}  // namespace
}  // namespace sorvel::test
