// The device object of an engine built from the page-scanner sources (this program is built once
// per engine): its buffer pool as its start-up builds it, 76 MB input buffers (two on the page
// scanner, three on the Tavik) and one more refused while all are out, and one pending print
// job; and its checks of the host's print data around the bridge's new-document and item-output
// events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PageSourcesEngine.h"
#include "device/ErrorCodes.h"
#include "page/device/SorterDevice.h"
#include "page/images/PageBuffers.h"
#include "pipeline/BufferManager.h"
#include "platform/clock.h"
#include "settings/RegistryParams.h"
#include "support/LogCapture.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

TEST(PageSorterDevice, BuildsTheEnginesInputBuffersOfAPageSideAndOnePrintJob) {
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

    std::vector<ImageBufferDescriptor*> taken;
    for (int i = 0; i < (kTavik ? 3 : 2); ++i) {
        ImageBufferDescriptor* input = page::GetInputBuffer(buffers, 600, 0);
        ASSERT_NE(input, nullptr) << i;
        // A whole 600-dpi side fits in each.
        input->buffer[page::kInputBufferBytes - 1] = 1;
        taken.push_back(input);
    }
    EXPECT_EQ(buffers.GetBuffer(), nullptr) << "one input buffer more";
    for (ImageBufferDescriptor* input : taken) EXPECT_EQ(buffers.FreeBuffer(input), 1);

    const PrintJob job{0, 0, 64, 9, 20, 5, 0};
    const std::vector<uint8_t> data(64, 0x5A);
    EXPECT_EQ(buffers.PrinterBuffersAdd(data.data(), 64, &job), 1);
    EXPECT_EQ(buffers.PrinterBuffersAdd(data.data(), 64, &job), 0) << "a second pending print job";
}

// The bridge's hooks around a document's events: the new document (N) and its item output (I).
struct PrintDataCase {
    const char* name;
    DWORD printer;  // the printer word of the parameters
    const char* events;
    const char* missing;  // the exception's text; null: none
};

TEST(PageSorterDevice, PrintDataNotGivenForADocumentStopTheRunWithException35) {
    const PrintDataCase cases[] = {
        {"printer off", 0, "NINI", nullptr},
        {"the first document asks", 1, "N", nullptr},
        {"asked again at the next document", 1, "NN", "Missing PRINTER data on NEW ITEM OUTPUT Enable 1 Requested 1"},
        {"still asked at the item output", 1, "NI",
         "Missing PRINTER data on SET ITEM OUTPUT (<=60DPM) Enable 1 Requested 1"},
        {"an item output with nothing asked", 1, "I", nullptr},
    };
    for (const PrintDataCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolders folders;
        platform::VirtualClock clock;
        platform::ScopedClock installed{clock};
        LogCapture log;
        RegistryParams params;
        EngineServices services;
        services.params = &params;
        page::CSorterDevice device("123456789", services);
        _DeviceParameters record{};
        record.MicrRejectSymbol = '?';
        record.ImgF1 = {2, 0, 200, 256, 75};
        record.ImgR1 = {2, 0, 200, 256, 75};
        record.FeedingMode = 1;
        record.PrtEnable = c.printer;
        ASSERT_EQ(device.InForce().SetDeviceParameters(record), 1);
        for (const char* e = c.events; *e; ++e) {
            if (*e == 'N') device.BeforeNewDocument();
            else device.AfterSetItemOutput();
        }
        const size_t reported = log.Matching("-Start ReportException 35 for ID 0").size();
        if (!c.missing) {
            EXPECT_EQ(reported, 0u);
            EXPECT_FALSE(device.PrinterUnit().PrintDataAvailable());
            continue;
        }
        EXPECT_EQ(log.Matching(c.missing, "ERROR").size(), 1u);
        // The data count as given, so that the feeding step does not wait for them.
        EXPECT_TRUE(device.PrinterUnit().PrintDataAvailable());
        EXPECT_EQ(reported, 1u);
        EXPECT_EQ(device.GetDeviceError(), uint32_t{kDeviceErrorPrinterSequence});
    }
}

}  // namespace
}  // namespace sorvel::test
