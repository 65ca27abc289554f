// The page scanner's buffer pool: two input buffers committed by resolution, a third asked for
// while both are busy refused, all set free at the start of a run; its one print job converted
// into the head's nozzle order, the caller's data left as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "page/images/PageBuffers.h"
#include "support/LogCapture.h"

namespace sorvel::test {
namespace {

class PageBuffers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(manager_.SetLayout(page::kBufferLayout.imageBuffers, page::kBufferLayout.printJobs), 1);
        ASSERT_EQ(manager_.AllocateBuffers(page::kBufferLayout.imageBufferBytes), 1);
    }

    LogCapture log_;
    CBufferManager manager_;
};

TEST_F(PageBuffers, InputBuffersAreCommittedByResolutionAndTheThirdIsRefused) {
    const struct {
        uint32_t dpi;
        uint32_t committed;
    } cases[] = {{600, 0x4C00000}, {300, 0x2800000}, {200, 0x2800000}, {1200, 0x2800000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        ImageBufferDescriptor* first = page::GetInputBuffer(manager_, c.dpi, 0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->committedBytes, c.committed);
        // Every committed byte may be written.
        first->buffer[0] = 1;
        first->buffer[c.committed - 1] = 1;
        const std::vector<LogCapture::Line> lines = log_.Matching("--GetInputBuffer 0 0x", "MESS");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].text.find(" (Busy 1) Committed at " + std::to_string(c.dpi) + " DPI"), std::string::npos);
        ImageBufferDescriptor* second = page::GetInputBuffer(manager_, c.dpi, 0);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second->buffer, first->buffer);
        EXPECT_EQ(page::GetInputBuffer(manager_, c.dpi, 0), nullptr);
        EXPECT_EQ(manager_.GetBusyBufferCount(), 2);
        EXPECT_EQ(manager_.FreeBuffer(second), 1);
        EXPECT_EQ(manager_.FreeBuffer(first), 1);
        log_.Clear();
    }
    // Asking more than a buffer holds is refused.
    EXPECT_EQ(manager_.GetBuffer(page::kInputBufferBytes + 1), nullptr);
}

TEST_F(PageBuffers, DeleteAllBuffersSetsEveryInputBufferFree) {
    ImageBufferDescriptor* first = page::GetInputBuffer(manager_, 300, 0);
    ASSERT_NE(page::GetInputBuffer(manager_, 600, 0), nullptr);
    ASSERT_EQ(page::GetInputBuffer(manager_, 300, 0), nullptr);
    EXPECT_EQ(manager_.DeleteAllBuffers(), 1);
    EXPECT_EQ(manager_.GetBusyBufferCount(), 0);
    EXPECT_TRUE(log_.Has("MESS", "--DeleteAllBuffers : All Image buffers deleted"));
    EXPECT_EQ(page::GetInputBuffer(manager_, 300, 0), first);
    EXPECT_NE(page::GetInputBuffer(manager_, 300, 0), nullptr);
    EXPECT_EQ(manager_.GetBusyBufferCount(), 2);
}

TEST(PagePrintData, EachColumnBitGoesToItsNozzle) {
    const uint16_t nozzles[16] = {0x0010, 0x0008, 0x0001, 0x0002, 0x0004, 0x0200, 0x0400, 0x0800,
                                  0x0100, 0x0080, 0x0040, 0x0020, 0,      0,      0,      0};
    for (int bit = 0; bit < 16; ++bit)
        EXPECT_EQ(page::NozzleWord(static_cast<uint16_t>(1u << bit)), nozzles[bit]) << bit;
    EXPECT_EQ(page::NozzleWord(0x0800), 0x0020);
    EXPECT_EQ(page::NozzleWord(0xF000), 0);
    EXPECT_EQ(page::NozzleWord(0xFFFF), 0x0FFF);
}

std::vector<uint8_t> Bytes(std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return bytes;
}

TEST(PagePrintData, ColumnsAreReversedUpToTheLastThatPrints) {
    const struct {
        const char* name;
        std::vector<uint8_t> in;
        bool reverse;
        std::vector<uint8_t> out;
    } cases[] = {
        {"reversed", Bytes({1, 2, 0, 0, 0, 0}), true, Bytes({0x0008, 0, 0, 0x0010, 0, 0})},
        {"in order", Bytes({1, 2, 0, 0, 0, 0}), false, Bytes({0x0010, 0, 0, 0x0008, 0, 0})},
        {"one printing column", Bytes({0x0800, 0, 0, 0, 0, 0}), true, Bytes({0x0020, 0, 0, 0, 0, 0})},
        {"three columns, the trailing blank kept last", Bytes({1, 0, 4, 0, 0, 0, 0, 0, 0}), true,
         Bytes({0x0001, 0, 0, 0, 0, 0, 0x0010, 0, 0})},
        {"no printing column", Bytes({0, 0, 0}), true, Bytes({0, 0, 0})},
        // A last part shorter than an element stays blank.
        {"a length past whole elements", Bytes({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}), false, Bytes({0x0FFF, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> in = c.in;
        EXPECT_EQ(page::ConvertPrintData(in.data(), static_cast<uint32_t>(in.size()), c.reverse), c.out);
        EXPECT_EQ(in, c.in);
    }
}

TEST_F(PageBuffers, APrintJobIsQueuedConvertedAndTheCallersDataKept) {
    const std::vector<uint8_t> caller = Bytes({1, 2, 0, 0, 0, 0});
    std::vector<uint8_t> data = caller;
    const PrintJob job{7, 0, 12, 2, 10, 5, 0};
    ASSERT_EQ(page::PrinterBuffersAdd(manager_, data.data(), 12, &job, true), 1);
    EXPECT_EQ(data, caller);
    // The one job slot is taken until the job is sent.
    EXPECT_EQ(page::PrinterBuffersAdd(manager_, data.data(), 12, &job, true), 0);
    uint8_t* queued = nullptr;
    int32_t length = 0;
    PrintJob sent{};
    ASSERT_EQ(manager_.PrinterBuffersGet(&queued, &length, &sent, false), 1);
    ASSERT_EQ(length, 12);
    EXPECT_EQ(std::vector<uint8_t>(queued, queued + length), Bytes({0x0008, 0, 0, 0x0010, 0, 0}));
    EXPECT_EQ(sent.documentId, 7u);

    std::vector<uint8_t> large(0x40000, 0xFF);
    EXPECT_EQ(page::PrinterBuffersAdd(manager_, large.data(), 0x40000, &job, true), 0);
    EXPECT_EQ(page::PrinterBuffersAdd(manager_, large.data(), 0x3FFFF, &job, true), 1);
    EXPECT_EQ(page::PrinterBuffersAdd(manager_, nullptr, 12, &job, false), 0);
    manager_.PrinterBuffersReset();
    EXPECT_EQ(page::PrinterBuffersAdd(manager_, data.data(), 0, &job, false), 0);
    EXPECT_EQ(page::PrinterBuffersAdd(manager_, data.data(), 12, nullptr, false), 0);
    EXPECT_TRUE(log_.Has("ERROR", "--PrinterBuffersAdd invalid params"));
}

}  // namespace
}  // namespace sorvel::test
