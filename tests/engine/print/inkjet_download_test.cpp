// The two download headers, byte by byte, and the block counts of raw and queued downloads.
#include <gtest/gtest.h>

#include <vector>

#include "print/InkjetDownload.h"

namespace {

TEST(RawInkjetDownload, LengthsAndTheFiveByteHeader) {
    struct Case {
        uint32_t length;
        bool sent;
        uint16_t blocks;
    } cases[] = {{0, false, 0}, {1, true, 1}, {512, true, 1}, {513, true, 2}, {153600, true, 300}, {153601, false, 0}};
    std::vector<uint8_t> data(153601, 0xA5);
    for (const Case& c : cases) {
        const auto raw = print::MakeRawInkjetDownload(data.data(), c.length, 0x11, 0x22, 0x33, 0x44);
        ASSERT_EQ(raw.has_value(), c.sent) << c.length;
        if (!raw) continue;
        EXPECT_EQ(raw->blocks, c.blocks);
        EXPECT_EQ(raw->header, (std::array<uint8_t, 5>{static_cast<uint8_t>(c.blocks), 0x11, 0x22, 0x33, 0x44}));
        ASSERT_EQ(raw->data.size(), c.blocks * 512u);
        EXPECT_EQ(raw->data[c.length - 1], 0xA5);
        if (c.length < raw->data.size()) {
            EXPECT_EQ(raw->data[c.length], 0);  // padded, never read past the data
        }
    }
    EXPECT_FALSE(print::MakeRawInkjetDownload(nullptr, 10, 0, 0, 0, 0));
}

TEST(JobInkjetDownload, TheTwentyByteHeaderAndTheJobsWholeBlocks) {
    print::PrintJob job;
    job.documentId = 0x01020304;
    job.buffer.assign(513, 0x7E);
    job.dots = 0x11223344;
    job.lengthMm = 100;
    job.startMm = 20;
    job.flags = 0x52;
    const auto download = print::PrepareJobDownload(job, 0x09, 2);
    ASSERT_TRUE(download);
    EXPECT_EQ(download->blocks, 2);
    EXPECT_EQ(download->header, (std::array<uint8_t, 20>{0x02, 0x00, 0x52, 0x44, 0x33, 0x22, 0x11, 120,  0,    0,
                                                         0,    20,   0,    0,    0,    0x04, 0x03, 0x02, 0x01, 0x02}));
    EXPECT_EQ(job.Length(), 1024u);
    EXPECT_EQ(job.buffer[512], 0x7E);
    EXPECT_EQ(job.buffer[513], 0x00);
    EXPECT_EQ(job.flags, 0x02u);  // bits 4..7 cleared once the header is built

    // Flags 0 take the caller's default; a document-less job carries identifier 0.
    print::PrintJob plain;
    plain.buffer.assign(159104, 1);
    const auto whole = print::PrepareJobDownload(plain, 0x09, 0);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->blocks, 311);
    EXPECT_EQ(whole->header[0], 311 & 0xFF);
    EXPECT_EQ(whole->header[1], 311 >> 8);
    EXPECT_EQ(whole->header[2], 0x09);
    EXPECT_EQ(plain.Length(), 311u * 512);

    print::PrintJob empty;
    EXPECT_FALSE(print::PrepareJobDownload(empty, 0, 0));
}

TEST(JobInkjetDownload, NozzleUseCodeByFirmwareAndFirstArea) {
    struct Case {
        uint32_t firmware;
        bool multiArea;
        uint32_t firstArea;
        uint8_t code;
    } cases[] = {
        {0x02010200, true, 0, 3},  {0x02010200, true, 1, 2}, {0x02010200, true, 2, 1},  {0x02010200, true, 3, 0},
        {0x02020110, false, 3, 2}, {0x020101FF, true, 0, 0}, {0x020101FF, false, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(print::NozzleUseCode(c.firmware, c.multiArea, c.firstArea), c.code)
            << std::hex << c.firmware << " " << c.multiArea << " " << c.firstArea;
}

}  // namespace
