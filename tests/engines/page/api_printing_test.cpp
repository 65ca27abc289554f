// Printing on a page scanner, as a host drives it through the device API library in virtual
// time: print data are taken during a document's new-document and set-item-output events and
// refused during its images event; each job reaches the simulated scanner behind its 19-byte
// header with its print mode, document, dot count and positions, the HP96 head's columns in the
// head's nozzle order; the two-line printer's HP 51645 job goes in whole blocks; a trailing-edge
// print starts at 35 mm at the earliest, counted from there; the cartridge as the status shows it.
#include <gmock/gmock.h>

#include <bit>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/print/PrintFixtures.h"
#include "halvo/sim/HalvoPrinterModel.h"
#include "halvo/sim/HalvoScannerState.h"
#include "page/sim/PageScanner.h"
#include "sim/DocumentDeck.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

const std::string kPageKey = "Software\\Corvan\\SorvelApi\\LxA4Engine";
constexpr uint32_t kSerial = 445566778;
constexpr DWORD kPrinterOn = 1;
constexpr DWORD kTrailingEdge = 2;
constexpr DWORD kPerDocument = 0x10000;
constexpr uint32_t kBitmapInMemory = 1;
constexpr uint32_t kPrinterSequenceError = 35;

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The ink dots of a job of the HP96 head: the nozzle words of its 6-byte elements.
uint32_t ElementDots(const std::vector<uint8_t>& data) {
    uint32_t dots = 0;
    for (size_t at = 0; at + 6 <= data.size(); at += 6)
        dots += static_cast<uint32_t>(std::popcount(static_cast<unsigned>(data[at] | data[at + 1] << 8)));
    return dots;
}

class PagePrintingThroughTheApi : public ScannerHost {
protected:
    PagePrintingThroughTheApi() {
        WriteApiSettings({}, {{kPageKey, {}},
                              {kPageKey + "\\Micr+Ocr", {{"LibraryPath", std::string("/nonexistent")}}},
                              {kPageKey + "\\Overrides\\Extended", {{"IgnoreCropError", 1u}}}});
    }
    ~PagePrintingThroughTheApi() override {
        if (device_.Id()) ShutDown(device_.Id());
    }

    // Plugs the scanner in with `cheques` and starts it: every document to pocket 1, `onEvent`
    // run during each new-document, set-item-output and images event.
    void StartWith(const sim::ScannerDescription& scanner, uint32_t cheques,
                   std::function<void(WPARAM, uint32_t)> onEvent = nullptr) {
        sim::Simulator::Instance().Attach(scanner, kSerial);
        sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
            [&](sim::CommonState& s) { sim::LoadFeeders(sim::DocumentDeck::FromSeed(cheques, 11), s.deck, s.cards); });
        device_.Events().SetHandler([this, onEvent](WPARAM code, LPARAM value) {
            if (code == DeviceEventImages) {
                auto* images = reinterpret_cast<_ImagesStruct*>(value);
                if (onEvent) onEvent(code, images->documentId);
                FreeImagesBuffer(images);
                return;
            }
            if (code == DeviceEventSnippets || code == DeviceEventImageForDecision) {
                FreeSnippetBuffer(reinterpret_cast<_ImagesStruct*>(value));
                return;
            }
            if (code == DeviceEventSetItemOutput) SetPocket(device_.Id(), static_cast<uint32_t>(value), 1);
            if ((code == DeviceEventNewDocument || code == DeviceEventSetItemOutput) && onEvent)
                onEvent(code, static_cast<uint32_t>(value));
        });
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, EngineTypeLorixPage));
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
    }
    // Sets the printer word, goes on line and, with `feed`, feeds by hand without the magnetic
    // code line until `count` documents completed, then stops the run.
    void OnLineWith(DWORD printer) {
        _DeviceParameters parameters{};
        ASSERT_EQ(GetDeviceParameters(device_.Id(), &parameters), 1);
        parameters.FeedingMode = 1;
        parameters.MicrEnable = 0;
        parameters.PrtEnable = printer;
        ASSERT_EQ(SetDeviceParameters(device_.Id(), parameters), 1) << "API error " << TakeApiError();
        ASSERT_EQ(OnLine(device_.Id()), 1);
    }
    void FeedAll(size_t count) {
        ASSERT_EQ(StartFeeding(device_.Id()), 1) << "API error " << TakeApiError();
        ASSERT_TRUE(device_.WaitForCompleted(count));
        EXPECT_EQ(StopFeeding(device_.Id()), 1);
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    }
    std::vector<uint32_t> Exceptions() const {
        std::vector<uint32_t> values;
        for (const auto& [code, value] : device_.Events().Events())
            if (code == DeviceEventException) values.push_back(static_cast<uint32_t>(value));
        return values;
    }
    static sim::HalvoPrinterState Printer() {
        return sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
            [](sim::CommonState& s) { return static_cast<sim::HalvoScannerState&>(s).printer; });
    }
    uint32_t DeviceError() const {
        uint32_t error = 0;
        GetDeviceError(device_.Id(), &error);
        return error;
    }
    int Send(char* text, uint32_t textMm, const std::vector<uint8_t>* dib = nullptr, uint32_t bitmapMm = 0) {
        LOGFONTA font{};
        return SendPrinterData(device_.Id(), 0, font, text, textMm,
                               dib ? reinterpret_cast<char*>(const_cast<uint8_t*>(dib->data())) : nullptr, bitmapMm,
                               dib ? kBitmapInMemory : 0);
    }

    Device device_;
};

// Per document on the HP96 head: the first and third cheques' bitmaps given at their new-document
// events, the second's at its item output; print data during the images event are refused with
// the sequence error. Each job is its cheque's: 24 blocks (12,288 bytes), print mode 5 (leading
// edge, per document), the header's dots those of the bitmap and of the data sent, its end the
// start and the printed length.
TEST_F(PagePrintingThroughTheApi, EachChequesJobGoesBehindItsHeaderDuringItsNewDocumentOrItemOutput) {
    constexpr uint32_t kCheques = 3;
    // 12 rows (the head's), ink in column 0 and 9, one pixel more per cheque.
    const auto inkOf = [](uint32_t document) {
        printtest::Pixels ink = {{0, 0}, {0, 11}, {9, 5}};
        for (uint32_t i = 0; i < document; ++i) ink.push_back({3, static_cast<int>(i)});
        return ink;
    };
    std::mutex mutex;
    std::map<uint32_t, int> given, late;
    std::map<uint32_t, uint32_t> lateError;
    ASSERT_NO_FATAL_FAILURE(StartWith(sim::kPageScanner, kCheques, [&](WPARAM code, uint32_t document) {
        const bool itsEvent = code == (document == 2 ? DeviceEventSetItemOutput : DeviceEventNewDocument);
        if (code == DeviceEventImages) {
            char text[] = "LATE";
            const int result = Send(text, 0);
            std::lock_guard<std::mutex> lock(mutex);
            late[document] = result;
            lateError[document] = DeviceError();
        } else if (itsEvent) {
            const std::vector<uint8_t> dib = printtest::MakeMonoDib(16, 12, inkOf(document));
            const int result = Send(nullptr, 0, &dib, 20);
            std::lock_guard<std::mutex> lock(mutex);
            given[document] = result;
        }
    }));
    ASSERT_NO_FATAL_FAILURE(OnLineWith(kPrinterOn | kPerDocument));
    ASSERT_NO_FATAL_FAILURE(FeedAll(kCheques));
    EXPECT_THAT(Exceptions(), ::testing::IsEmpty());

    std::lock_guard<std::mutex> lock(mutex);
    const sim::HalvoPrinterState p = Printer();
    std::map<uint32_t, const sim::HalvoPrintJob*> byDocument;
    for (const sim::HalvoPrintJob& job : p.jobs)
        if (job.documentId) byDocument[job.documentId] = &job;
    ASSERT_EQ(byDocument.size(), kCheques);
    for (const auto& [document, job] : byDocument) {
        SCOPED_TRACE("document " + std::to_string(document));
        EXPECT_EQ(given[document], 1);
        ASSERT_EQ(job->header.size(), 19u);
        EXPECT_EQ(job->header[0], 0x18);
        EXPECT_EQ(job->header[1], 0x00);
        EXPECT_EQ(job->header[2], 5) << "leading edge, per document";
        EXPECT_EQ(job->data.size(), 12288u);
        EXPECT_EQ(job->dots, inkOf(document).size());
        EXPECT_EQ(ElementDots(job->data), job->dots);
        EXPECT_EQ(job->start, 20u);
        EXPECT_EQ(Get32(job->header, 7), job->end);
        EXPECT_GT(job->end, job->start);
        EXPECT_EQ(Get32(job->header, 15), document);
        EXPECT_EQ(late[document], 0);
        EXPECT_EQ(lateError[document], kPrinterSequenceError);
    }
}

// The two-line printer's job of the HP 51645 head, 88,704 bytes, goes as its 173 whole blocks;
// without per-document printing the header still has its 19 bytes, print mode 1 and document 0.
TEST_F(PagePrintingThroughTheApi, TheTwoLinePrintersJobGoesInWholeBlocks) {
    // The first cheque's data before feeding, the next one's during the first's new document.
    int given = -1;
    char text[] = "PAID";
    ASSERT_NO_FATAL_FAILURE(StartWith(sim::kPageTwoLinePrinterScanner, 1, [&](WPARAM code, uint32_t) {
        if (code == DeviceEventNewDocument) given = Send(text, 10);
    }));
    ASSERT_NO_FATAL_FAILURE(OnLineWith(kPrinterOn));
    ASSERT_EQ(Send(text, 10), 1) << "API error " << TakeApiError();
    ASSERT_NO_FATAL_FAILURE(FeedAll(1));
    EXPECT_EQ(given, 1);
    EXPECT_THAT(Exceptions(), ::testing::IsEmpty());
    const sim::HalvoPrinterState p = Printer();
    ASSERT_FALSE(p.jobs.empty());
    for (const sim::HalvoPrintJob& job : p.jobs) {
        ASSERT_EQ(job.header.size(), 19u);
        EXPECT_EQ(job.blocks, 173);
        EXPECT_EQ(job.data.size(), 173u * 512);
        EXPECT_EQ(job.header[2], 1);
        EXPECT_EQ(job.documentId, 0u);
        EXPECT_EQ(job.start, 10u);
        EXPECT_GT(job.dots, 0u);
    }
}

// Before feeding, on line: a trailing-edge text at 35 mm is taken and starts at 0; one at 34 mm
// is refused with the trailing-edge text; a second job while one waits is refused as already
// sent and empties the slot, so that a third is taken.
TEST_F(PagePrintingThroughTheApi, ATrailingEdgePrintStartsAt35MillimetresAndOneJobWaitsAtATime) {
    ASSERT_NO_FATAL_FAILURE(StartWith(sim::kPageScanner, 1));
    ASSERT_NO_FATAL_FAILURE(OnLineWith(kPrinterOn | kTrailingEdge));
    char text[] = "X";
    EXPECT_EQ(Send(text, 34), 0);
    EXPECT_EQ(DeviceError(), kPrinterSequenceError);
    EXPECT_EQ(Logged("Cannot print on the trailing edge starting before 35 mm"), 1u);
    EXPECT_EQ(Send(text, 35), 1) << "API error " << TakeApiError();
    EXPECT_EQ(Logged("Text Offset for Printer Trailing decreased by 35 from 35 to 0"), 1u);
    EXPECT_EQ(Send(text, 40), 0);
    EXPECT_EQ(Logged("-PRINTER data already sent (1)"), 1u);
    EXPECT_EQ(Send(text, 40), 1) << "the slot was emptied";

    // Once the polling read a status word: its bit 25.
    int present = -1;
    uint32_t identifier = 7;
    EXPECT_TRUE(
        WaitFor([&] { return GetPrinterCartridgeInfo(device_.Id(), &present, &identifier) == 1 && present == 1; }));
    EXPECT_EQ(identifier, 0u);
    EXPECT_EQ(GetPrinterCartridgeInfo(device_.Id(), nullptr, &identifier), 0);
}

}  // namespace
}  // namespace sorvel::test
