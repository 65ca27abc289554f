// The page-scanner device object's buffer pool as its start-up builds it: two 76 MB input
// buffers, a third refused while both are out, and one pending print job.
#include <gtest/gtest.h>

#include <vector>

#include "page/device/SorterDevice.h"
#include "page/images/PageBuffers.h"
#include "pipeline/BufferManager.h"
#include "platform/clock.h"
#include "settings/RegistryParams.h"
#include "support/LogCapture.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

TEST(PageSorterDevice, BuildsTwoInputBuffersOfAPageSideAndOnePrintJob) {
    TestFolders folders;
    platform::VirtualClock clock;
    platform::ScopedClock installed{clock};
    LogCapture log;
    RegistryParams params;
    EngineServices services;
    services.params = &params;
    page::CSorterDevice device("123456789", services);
    ASSERT_EQ(device.InitializeBufferManager(), 1);
    CBufferManager& buffers = device.BufferManager();
    EXPECT_EQ(buffers.ImageBufferSize(), page::kInputBufferBytes);

    ImageBufferDescriptor* first = page::GetInputBuffer(buffers, 600, 0);
    ImageBufferDescriptor* second = page::GetInputBuffer(buffers, 600, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // A whole 600-dpi side fits in each.
    first->buffer[page::kInputBufferBytes - 1] = 1;
    second->buffer[page::kInputBufferBytes - 1] = 1;
    EXPECT_EQ(buffers.GetBuffer(), nullptr) << "a third input buffer";
    EXPECT_EQ(buffers.FreeBuffer(second), 1);
    EXPECT_EQ(buffers.FreeBuffer(first), 1);

    const PrintJob job{0, 0, 64, 9, 20, 5, 0};
    const std::vector<uint8_t> data(64, 0x5A);
    EXPECT_EQ(buffers.PrinterBuffersAdd(data.data(), 64, &job), 1);
    EXPECT_EQ(buffers.PrinterBuffersAdd(data.data(), 64, &job), 0) << "a second pending print job";
}

}  // namespace
}  // namespace sorvel::test
