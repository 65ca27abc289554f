// Buffer manager: the image pool, the magnetic-signal ring and the print-job ring.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pipeline/BufferManager.h"
#include "platform/virtual_memory.h"

namespace {

TEST(BufferManager, ThePoolHandsOutEightBuffersInIndexOrderAndTakesThemBack) {
    CBufferManager manager;
    ASSERT_EQ(manager.AllocateBuffers(1 << 20), 1);
    ImageBufferDescriptor* given[8];
    for (int i = 0; i < 8; ++i) {
        given[i] = manager.GetBuffer();
        ASSERT_NE(given[i], nullptr);
        EXPECT_EQ(given[i]->index, i);
        given[i]->buffer[(1 << 20) - 1] = static_cast<uint8_t>(i);  // the whole size is usable
    }
    EXPECT_EQ(manager.GetBuffer(), nullptr);
    EXPECT_EQ(manager.GetBusyBufferCount(), 8);
    EXPECT_EQ(manager.FreeBuffer(given[3]), 1);
    EXPECT_EQ(manager.FreeBuffer(given[3]), 0) << "already given back";
    ImageBufferDescriptor stranger{};
    EXPECT_EQ(manager.FreeBuffer(&stranger), 0);
    EXPECT_EQ(manager.FreeBuffer(nullptr), 0);
    ImageBufferDescriptor* again = manager.GetBuffer();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->index, 3);
    // A buffer given back keeps its pages for the next side, whose transfer writes every byte of
    // it; where released memory keeps no access it is decommitted and comes back cleared.
    EXPECT_EQ(again->buffer[(1 << 20) - 1], platform::kGuardedVirtualMemory ? 0 : 3);
    for (ImageBufferDescriptor* d : given) EXPECT_EQ(manager.FreeBuffer(d), 1);
    EXPECT_EQ(manager.FreeBuffers(), 1);
    EXPECT_EQ(manager.GetBusyBufferCount(), 0);
    EXPECT_EQ(manager.GetBuffer(), nullptr) << "nothing reserved after FreeBuffers";
    EXPECT_EQ(manager.ReallocateBuffers(2 << 20), 1);
    ImageBufferDescriptor* bigger = manager.GetBuffer();
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(bigger->index, 0);
    bigger->buffer[(2 << 20) - 1] = 1;
}

// A stop that gave up waiting for its workers lets the pool go, and the next start builds it
// again, while a worker may still read a side from its buffer: that buffer keeps its memory
// until it is given back, then joins the pool in force.
TEST(BufferManager, ABufferHandedOutWhenThePoolIsLetGoKeepsItsImageUntilGivenBack) {
    constexpr uint32_t kSize = 1 << 20;
    for (const uint32_t rebuiltSize : {0u, 2u << 20}) {  // no pool built meanwhile, or one of another size
        SCOPED_TRACE(rebuiltSize);
        CBufferManager manager;
        ASSERT_EQ(manager.AllocateBuffers(kSize), 1);
        ImageBufferDescriptor* first = manager.GetBuffer();
        ImageBufferDescriptor* held = manager.GetBuffer();
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(manager.FreeBuffer(first), 1);
        uint8_t* image = held->buffer;
        std::memset(image, 0x5A, kSize);
        EXPECT_EQ(manager.FreeBuffers(), 1);
        EXPECT_EQ(manager.GetBusyBufferCount(), 1);
        if (rebuiltSize) {
            ASSERT_EQ(manager.ReallocateBuffers(rebuiltSize), 1);
            std::vector<ImageBufferDescriptor*> pool;
            while (ImageBufferDescriptor* d = manager.GetBuffer()) {
                d->buffer[rebuiltSize - 1] = 1;
                pool.push_back(d);
            }
            EXPECT_EQ(pool.size(), 7u) << "the held slot stays out of the new pool";
            for (ImageBufferDescriptor* d : pool) EXPECT_EQ(manager.FreeBuffer(d), 1);
        }
        EXPECT_EQ(held->buffer, image);
        size_t whole = 0;
        while (whole < kSize && image[whole] == 0x5A) ++whole;
        EXPECT_EQ(whole, kSize) << "the held image was let go under its reader";
        EXPECT_EQ(manager.FreeBuffer(held), 1);
        EXPECT_EQ(manager.FreeBuffer(held), 0) << "given back once";
        EXPECT_EQ(manager.GetBusyBufferCount(), 0);
        if (!rebuiltSize) {
            EXPECT_EQ(manager.GetBuffer(), nullptr) << "no pool until it is built again";
            ASSERT_EQ(manager.AllocateBuffers(kSize), 1);
        }
        const uint32_t size = rebuiltSize ? rebuiltSize : kSize;
        int buffers = 0;
        while (ImageBufferDescriptor* d = manager.GetBuffer()) {
            d->buffer[size - 1] = 2;  // each at the pool's size
            ++buffers;
        }
        EXPECT_EQ(buffers, 8);
    }
}

TEST(BufferManager, MagneticBlocksQueueInOrderAndOversizeBlocksAreRefused) {
    CBufferManager manager;
    std::vector<uint8_t> block(CBufferManager::kMicrBlockSize + 1, 0x5A);
    EXPECT_EQ(manager.MICRBuffersAdd(block.data(), CBufferManager::kMicrBlockSize + 1, 9), 0);
    for (uint32_t id = 1; id <= 8; ++id) {
        block[0] = static_cast<uint8_t>(id);
        ASSERT_EQ(manager.MICRBuffersAdd(block.data(), 100 * static_cast<int32_t>(id), id), 1);
    }
    EXPECT_EQ(manager.MICRBuffersAdd(block.data(), 10, 9), 0) << "ring full";
    EXPECT_EQ(manager.MICRBuffersCount(), 8);
    std::vector<uint8_t> out(CBufferManager::kMicrBlockSize);
    int32_t length = 0;
    uint32_t id = 0;
    EXPECT_EQ(manager.MICRBuffersGet(out.data(), 50, length, id), 0) << "destination too small";
    for (uint32_t expected = 1; expected <= 8; ++expected) {
        ASSERT_EQ(manager.MICRBuffersGet(out.data(), static_cast<int32_t>(out.size()), length, id), 1);
        EXPECT_EQ(id, expected);
        EXPECT_EQ(length, 100 * static_cast<int32_t>(expected));
        EXPECT_EQ(out[0], expected);
    }
    EXPECT_EQ(manager.MICRBuffersGet(out.data(), static_cast<int32_t>(out.size()), length, id), 0);
    manager.MICRBuffersAdd(block.data(), 10, 1);
    manager.MICRBuffersReset();
    EXPECT_EQ(manager.MICRBuffersCount(), 0);
}

TEST(BufferManager, PrintJobsQueueInOrderWithinTheirSize) {
    CBufferManager manager;
    std::vector<uint8_t> data(CBufferManager::kPrintJobSize, 1);
    PrintJob job{};
    EXPECT_EQ(manager.PrinterBuffersAdd(data.data(), CBufferManager::kPrintJobSize, &job), 0);
    EXPECT_EQ(manager.PrinterBuffersAdd(data.data(), CBufferManager::kPrintJobSize - 1, &job), 1);
    EXPECT_EQ(manager.PrinterBuffersAdd(nullptr, 10, &job), 0);
    EXPECT_EQ(manager.PrinterBuffersAdd(data.data(), 10, nullptr), 0);
    for (uint32_t n = 2; n <= 8; ++n) {
        job.documentId = n;
        data[0] = static_cast<uint8_t>(n);
        ASSERT_EQ(manager.PrinterBuffersAdd(data.data(), static_cast<int32_t>(n), &job), 1);
    }
    EXPECT_EQ(manager.PrinterBuffersAdd(data.data(), 5, &job), 0) << "buffer full";
    uint8_t* out = nullptr;
    int32_t length = 0;
    PrintJob got{};
    ASSERT_EQ(manager.PrinterBuffersGet(&out, &length, &got, false), 1);
    EXPECT_EQ(length, CBufferManager::kPrintJobSize - 1);
    for (uint32_t n = 2; n <= 8; ++n) {
        ASSERT_EQ(manager.PrinterBuffersGet(&out, &length, &got, false), 1);
        EXPECT_EQ(got.documentId, n);
        EXPECT_EQ(length, static_cast<int32_t>(n));
        EXPECT_EQ(out[0], n);
    }
    EXPECT_EQ(manager.PrinterBuffersGet(&out, &length, &got, false), 0);
    ASSERT_EQ(manager.PrinterBuffersGet(&out, &length, &got, true), 1);
    EXPECT_EQ(length, CBufferManager::kPrintJobSize);
    for (int32_t i = 0; i < length; ++i) ASSERT_EQ(out[i], 0);
    EXPECT_EQ(manager.PrinterBuffersGet(&out, &length, &got, false), 0) << "the blank job leaves the ring empty";
}

TEST(BufferManager, AJobBeingSentIsNotOverwrittenByLaterJobs) {
    CBufferManager manager;
    PrintJob job{};
    std::vector<uint8_t> data(1000);
    for (int n = 0; n < 8; ++n) {
        std::memset(data.data(), n, data.size());
        manager.PrinterBuffersAdd(data.data(), 1000, &job);
    }
    uint8_t* sending = nullptr;
    int32_t length = 0;
    ASSERT_EQ(manager.PrinterBuffersGet(&sending, &length, nullptr, false), 1);
    // The ring has room again: the next job lands in the slot the first one came from.
    std::memset(data.data(), 0xEE, data.size());
    ASSERT_EQ(manager.PrinterBuffersAdd(data.data(), 1000, &job), 1);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(sending[i], 0) << "byte " << i;
}

TEST(BufferManager, TheBlankWhenEmptyFlagGivesAClearedSlotOnlyToAnEmptyRing) {
    const struct {
        int queued;  // jobs of 10 bytes of 0xAB in the ring
        bool blank;
        int result;
        int32_t length;
        bool cleared;
        int left;  // jobs left in the ring afterwards
    } kCases[] = {
        {0, false, 0, -1, false, 0}, {0, true, 1, CBufferManager::kPrintJobSize, true, 0},
        {1, false, 1, 10, false, 0}, {1, true, 1, 10, false, 0},
        {2, true, 1, 10, false, 1},
    };
    for (const auto& c : kCases) {
        CBufferManager manager;
        PrintJob job{};
        job.documentId = 77;
        std::vector<uint8_t> data(10, 0xAB);
        for (int i = 0; i < c.queued; ++i) manager.PrinterBuffersAdd(data.data(), 10, &job);
        uint8_t* out = nullptr;
        int32_t length = -1;
        PrintJob got{};
        EXPECT_EQ(manager.PrinterBuffersGet(&out, &length, &got, c.blank), c.result) << c.queued << c.blank;
        EXPECT_EQ(length, c.length) << c.queued << c.blank;
        if (c.result && c.cleared) {
            for (int32_t i = 0; i < length; ++i) ASSERT_EQ(out[i], 0);
        } else if (c.result) {
            EXPECT_EQ(out[0], 0xAB);
            EXPECT_EQ(got.documentId, 77u);
        }
        int left = 0;
        while (manager.PrinterBuffersGet(&out, &length, nullptr, false)) ++left;
        EXPECT_EQ(left, c.left) << c.queued << c.blank;
    }
}

// A family's layout: fewer image buffers and print jobs, set before the pool is reserved (three
// of 5 MB and one job for the Halvo family): the next buffer or job past them is refused.
TEST(BufferManager, AFamilysLayoutBoundsThePoolAndThePrintRing) {
    CBufferManager manager;
    EXPECT_EQ(manager.SetLayout(0, 1), 0);
    EXPECT_EQ(manager.SetLayout(9, 1), 0);
    EXPECT_EQ(manager.SetLayout(3, 0), 0);
    ASSERT_EQ(manager.SetLayout(3, 1), 1);
    ASSERT_EQ(manager.AllocateBuffers(5u << 20), 1);
    EXPECT_EQ(manager.SetLayout(8, 8), 0) << "the pool is reserved";
    ImageBufferDescriptor* given[3];
    for (ImageBufferDescriptor*& d : given) {
        d = manager.GetBuffer();
        ASSERT_NE(d, nullptr);
        d->buffer[(5u << 20) - 1] = 1;
    }
    EXPECT_EQ(manager.GetBuffer(), nullptr) << "a fourth while three are taken";
    EXPECT_EQ(manager.GetBusyBufferCount(), 3);
    EXPECT_EQ(manager.FreeBuffer(given[1]), 1);
    ImageBufferDescriptor* again = manager.GetBuffer();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->index, 1);

    const std::vector<uint8_t> job(0x1000, 0x33);
    const PrintJob descriptor{7, 0, 0x1000, 1, 2, 3, 0};
    ASSERT_EQ(manager.PrinterBuffersAdd(job.data(), 0x1000, &descriptor), 1);
    EXPECT_EQ(manager.PrinterBuffersAdd(job.data(), 0x1000, &descriptor), 0) << "one job waits already";
    uint8_t* data = nullptr;
    int32_t length = 0;
    PrintJob out{};
    ASSERT_EQ(manager.PrinterBuffersGet(&data, &length, &out, false), 1);
    EXPECT_EQ(out.documentId, 7u);
    EXPECT_EQ(manager.PrinterBuffersGet(&data, &length, &out, false), 0);
    EXPECT_EQ(manager.PrinterBuffersAdd(job.data(), 0x1000, &descriptor), 1) << "the slot is free again";
}

}  // namespace
