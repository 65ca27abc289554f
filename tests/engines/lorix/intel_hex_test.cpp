// The Intel HEX reader of the Lorix USB controller's programs: good texts and their segments,
// each kind of bad record refused as a whole, and the built-in programs as the engine has them.
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "lorix/usb/IntelHex.h"
#include "lorix/usb/LorixFirmware.h"

namespace lorix {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Field;

// A record line with its checksum (and the checksum given, when `checksum` is not -1).
std::string Line(uint32_t address, uint8_t type, const std::vector<uint8_t>& data, int checksum = -1) {
    // The longest record this builds here has 127 data bytes: 1 + 8 + 254 + 2 characters, then CR
    // LF and the zero, which is 268 and well within the buffer.
    char text[600];
    int n = std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
    // The address counts as its two separate bytes, as the checksum is a sum over bytes. Carries
    // beyond the low byte do no harm because only that byte is used below.
    uint32_t sum = static_cast<uint32_t>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    for (const uint8_t b : data) {
        n += std::snprintf(text + n, sizeof text - n, "%02X", b);
        sum += b;
    }
    // The checksum brings the sum of all the bytes to 0 modulo 256. For address 0x10 and data 1,
    // 2, 3 the sum is 3 + 0x10 + 6 = 0x19, so E7 is written. The outer mask turns 0x100 into 00
    // when the sum's low byte is already zero.
    std::snprintf(text + n, sizeof text - n, "%02X\r\n", checksum < 0 ? (0x100 - (sum & 0xFF)) & 0xFF : checksum);
    return text;
}

const std::string kEnd = ":00000001FF\r\n";

// Values wrap after 0xFF, so neighbouring records built with different first values can be told
// apart by their contents.
std::vector<uint8_t> Bytes(size_t count, uint8_t first) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

uint32_t Parse(const std::string& text, HexImage* image, HexError* error) {
    return ParseIntelHex(image, text.data(), static_cast<uint32_t>(text.size()), error);
}

TEST(IntelHex, DataRecordsLieInTheImageAndConsecutiveOnesMergeUpTo4096Bytes) {
    std::string text;
    // 260 records of 16 bytes from 0x1000: 4096 bytes in the first segment, 64 in the next.
    for (uint32_t r = 0; r < 260; ++r) text += Line(0x1000 + 16 * r, 0, Bytes(16, static_cast<uint8_t>(r)));
    // An address record between data records is read and skipped; a record elsewhere starts a segment.
    text += Line(0, 2, {0x10, 0x00}) + Line(0x8000, 0, {0xAA, 0xBB}) + kEnd;
    HexImage image;
    // Starts at a value other than the one expected, so the check for None also proves that a
    // successful read writes the error.
    HexError error = HexError::NoText;
    // The result counts data bytes only: the two bytes of the type 2 record are not in it.
    EXPECT_EQ(Parse(text, &image, &error), 260u * 16 + 2);
    EXPECT_EQ(error, HexError::None);
    EXPECT_THAT(image.segments,
                ElementsAre(AllOf(Field(&HexSegment::start, 0x1000u), Field(&HexSegment::length, 4096u)),
                            AllOf(Field(&HexSegment::start, 0x2000u), Field(&HexSegment::length, 64u)),
                            AllOf(Field(&HexSegment::start, 0x8000u), Field(&HexSegment::length, 2u))));
    // Record r holds r, r + 1 and so on. Address 0x1011 is the second byte of record 1, hence 2.
    EXPECT_EQ(image.ram[0x1000], 0);
    EXPECT_EQ(image.ram[0x1011], 2);
    EXPECT_EQ(image.ram[0x8001], 0xBB);
    // The type 2 record before this one carried 0x1000, yet the data still lie at 0x8000: its
    // value is not added to later addresses.
    EXPECT_EQ(image.Bytes(image.segments[2])[0], 0xAA);
}

TEST(IntelHex, ABlankAfterTheColonMovesTheFieldsOfThatLineAndTheLinesAfterIt) {
    // ": 02 0100 00 1234 B7": count 2, address 0x0100, type 0, data 12 34, checksum.
    const std::string text = ": 02 0100 00 1234 B7\r\n: 01 0102 00 56 A6\r\n: 00 0000 01 FF\r\n";
    HexImage image;
    HexError error;
    EXPECT_EQ(Parse(text, &image, &error), 3u) << static_cast<int>(error);
    EXPECT_THAT(std::vector<uint8_t>(image.ram.begin() + 0x100, image.ram.begin() + 0x103),
                ElementsAre(0x12, 0x34, 0x56));
    // The second record begins at 0x102, just where the first one's two bytes end, so both make
    // one segment.
    EXPECT_THAT(image.segments, ElementsAre(AllOf(Field(&HexSegment::start, 0x100u), Field(&HexSegment::length, 3u))));
}

TEST(IntelHex, ATextWithOneBadRecordIsRefusedWhole) {
    // Put before the fault in several cases, so that a sound record has already been read when the
    // bad one is met.
    const std::string good = Line(0x0000, 0, Bytes(16, 0));
    const struct {
        const char* name;
        std::string text;
        HexError error;
    } cases[] = {
        {"empty text", "", HexError::NoText},
        {"no end record", good, HexError::NoEndRecord},
        {"no CR LF after a line", good + ":00000001FF", HexError::NoLineEnd},
        {"LF line ends only", ":0100000000FF\n:00000001FF\n", HexError::NoLineEnd},
        {"a line without its colon", good + "00000001FF\r\n", HexError::NoColon},
        {"an empty line", good + "\r\n" + kEnd, HexError::NoColon},
        {"a bad checksum", Line(0x10, 0, {1, 2, 3}, 0x00) + kEnd, HexError::BadChecksum},
        {"a count larger than the data", ":04001000010203E6\r\n" + kEnd, HexError::BadDigits},
        {"a count smaller than the data", ":0200100001020304E6\r\n" + kEnd, HexError::BadDigits},
        {"a digit that is not hex", ":02001000010G00\r\n" + kEnd, HexError::BadDigits},
        {"an unknown record type", Line(0x10, 6, {1}) + kEnd, HexError::BadType},
        {"an end record with data", good + Line(0, 1, {0}), HexError::BadEndRecord},
        {"data past the address space", Line(0xFFF8, 0, Bytes(16, 0)) + kEnd, HexError::OutsideMemory},
        {"a line longer than 255 characters", Line(0, 0, Bytes(127, 0)) + kEnd, HexError::BadDigits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HexImage image;
        // No case expects None, so a refusal that left the error unwritten would fail here.
        HexError error = HexError::None;
        EXPECT_EQ(Parse(c.text, &image, &error), 0u);
        EXPECT_EQ(error, c.error);
        // Segments of the sound records before the fault must not remain either; the result of 0
        // alone would not show that.
        EXPECT_TRUE(image.segments.empty());
    }
    // The planted faults are the only faults: the same texts mended are read.
    HexImage image;
    // One image serves all three reads, and each result counts its own text alone. The error
    // pointer may be null.
    EXPECT_EQ(Parse(Line(0x10, 0, {1, 2, 3}) + kEnd, &image, nullptr), 3u);
    // The last record that fits: 0xFFF0 + 16 is exactly 0x10000, while the refused one at 0xFFF8
    // would run to 0x10008.
    EXPECT_EQ(Parse(Line(0xFFF0, 0, Bytes(16, 0)) + kEnd, &image, nullptr), 16u);
    // 120 data bytes make a line of 251 characters; the 127 refused above make 265.
    EXPECT_EQ(Parse(Line(0, 0, Bytes(120, 0)) + kEnd, &image, nullptr), 120u);
}

TEST(IntelHex, TheEndRecordEndsTheText) {
    HexImage image;
    // The trailing words have neither colon nor line end, so reading on past the end record would
    // give an error instead of 1.
    EXPECT_EQ(Parse(Line(0x20, 0, {9}) + kEnd + "anything after it", &image, nullptr), 1u);
}

TEST(IntelHex, TheBuiltInProgramsReadWholeAndReachTheExternalRam) {
    const struct {
        const char* name;
        const char* text;
        uint32_t length;
        uint32_t characters;
    } programs[] = {
        {"Lorix", kLorixUsbFirmware, kLorixUsbFirmwareLength, 110358},
        {"other maker's", kMyLorixUsbFirmware, kMyLorixUsbFirmwareLength, 93582},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.length, p.characters);
        // Equal lengths show that the constant leaves out the closing zero and that no zero lies
        // inside the text.
        EXPECT_EQ(std::strlen(p.text), p.characters);
        HexImage image;
        HexError error;
        EXPECT_GT(ParseIntelHex(&image, p.text, p.length, &error), 0u);
        EXPECT_EQ(error, HexError::None);
        // Stops the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(image.segments.empty());
        EXPECT_GE(image.segments.back().start + image.segments.back().length, 0x2000u);
    }
}

TEST(IntelHex, TheRamLoaderIs291RecordsInInternalRamAndAnEndRecord) {
    // The loop and the check after it index the table by fixed record numbers, so a table of
    // another size must stop the test first.
    ASSERT_EQ(kUsbRamLoaderRecords, 292u);
    uint32_t bytes = 0, last = 0;
    for (uint32_t r = 0; r < 291; ++r) {
        const uint8_t* record = kUsbRamLoader + r * kLoadRecordBytes;
        EXPECT_EQ(record[4], 0) << r;
        EXPECT_LE(record[0], kLoadRecordData) << r;
        bytes += record[0];
        // The address is stored low byte first, and the sum gives the record's last byte. Each
        // round overwrites it, so what remains is the end of record 290.
        last = record[2] + (record[3] << 8) + record[0] - 1;
    }
    // Index 291 is the 292nd record, the only one whose type is not 0.
    EXPECT_NE(kUsbRamLoader[291 * kLoadRecordBytes + 4], 0);
    EXPECT_EQ(bytes, 3477u);
    EXPECT_EQ(last, 0x0E05u);
}

}  // namespace
}  // namespace lorix
