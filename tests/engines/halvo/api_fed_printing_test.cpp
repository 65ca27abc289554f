// Printing on a Halvo scanner that feeds, as a host drives it through the device API library in
// virtual time: each cheque's print data given during its new-document event reach the simulated
// scanner as the job of that cheque, whose head data decode back to the text's lines and the
// bitmap's dots; print data given during the images event are refused; a virtual endorsement
// given per cheque is drawn, legible, into its area of the cheque's rear image.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "documents/DocumentMaker.h"
#include "engine/print/PrintFixtures.h"
#include "halvo/sim/HalvoPrinterModel.h"
#include "halvo/sim/HalvoScanner.h"
#include "print/VirtualEndorsement.h"
#include "sim/DocumentDeck.h"
#include "support/api/ScannerHost.h"
#include "support/images/ImageFixtures.h"

namespace sorvel::test {
namespace {

const std::string kHalvoKey = "Software\\Corvan\\SorvelApi\\HvEngine";
constexpr uint32_t kSerial = 334455667;
constexpr DWORD kPrinterOn = 1;
constexpr DWORD kPerDocument = 0x10000;
constexpr DWORD kVirtualEndorsement = 0x1000000;
constexpr uint32_t kBitmapInMemory = 1;
constexpr uint32_t kPrinterSequenceError = 35;
using Dots = std::vector<std::pair<int, int>>;

class HalvoFedPrinting : public ScannerHost {
protected:
    HalvoFedPrinting() {
        WriteApiSettings({}, {{kHalvoKey, {}},
                              {kHalvoKey + "\\Micr+Ocr",
                               {{"AllowMissingCorvanOCR", 1u}, {"LibraryPath", std::string("/nonexistent")}}}});
    }
    ~HalvoFedPrinting() override {
        if (device_.Id()) ShutDown(device_.Id());
    }

    // Plugs the scanner in with `deck` and starts it: every document to pocket 1, `onNewDocument`
    // run during each new-document event and `onImages` during each images event, whose first
    // rear image is kept.
    void StartWith(sim::DocumentDeck deck, std::function<void(uint32_t)> onNewDocument,
                   std::function<void(uint32_t)> onImages = nullptr) {
        // A head of two print lines, as the printer record tells the device.
        sim::ScannerDescription scanner = sim::kHalvoScanner;
        scanner.printerLines = 2;
        sim::Simulator::Instance().Attach(scanner, kSerial);
        sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
            [&](sim::CommonState& s) { sim::LoadFeeders(std::move(deck), s.deck, s.cards); });
        device_.Events().SetHandler([this, onNewDocument, onImages](WPARAM code, LPARAM value) {
            if (code == DeviceEventNewDocument) {
                if (onNewDocument) onNewDocument(static_cast<uint32_t>(value));
            } else if (code == DeviceEventSetItemOutput) {
                SetPocket(device_.Id(), static_cast<uint32_t>(value), 1);
            } else if (code == DeviceEventImages) {
                auto* images = reinterpret_cast<_ImagesStruct*>(value);
                if (onImages) onImages(images->documentId);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    const ImageEntry& rear = images->table[2];
                    if (rear.buffer) rears_[images->documentId].assign(rear.buffer, rear.buffer + rear.size);
                }
                FreeImagesBuffer(images);
            } else if (code == DeviceEventSnippets) {
                FreeSnippetBuffer(reinterpret_cast<_ImagesStruct*>(value));
            }
        });
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, EngineTypeHalvo));
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
    }
    // Sets the printer word (and `edit`), feeds by hand without the magnetic code line until
    // `count` documents completed and stops the run.
    void FeedAll(size_t count, DWORD printer, const std::function<void(_DeviceParameters&)>& edit = nullptr) {
        ASSERT_NO_FATAL_FAILURE(StartFeedingWith(printer, edit));
        ASSERT_TRUE(device_.WaitForCompleted(count));
        EXPECT_EQ(StopFeeding(device_.Id()), 1);
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
        for (const auto& [code, value] : device_.Events().Events())
            if (code == DeviceEventException) ADD_FAILURE() << "exception 0x" << std::hex << value;
    }
    void StartFeedingWith(DWORD printer, const std::function<void(_DeviceParameters&)>& edit) {
        _DeviceParameters parameters{};
        ASSERT_EQ(GetDeviceParameters(device_.Id(), &parameters), 1);
        parameters.FeedingMode = 1;
        parameters.MicrEnable = 0;
        parameters.PrtEnable = printer;
        if (edit) edit(parameters);
        ASSERT_EQ(SetDeviceParameters(device_.Id(), parameters), 1) << "API error " << TakeApiError();
        ASSERT_EQ(OnLine(device_.Id()), 1);
        ASSERT_EQ(StartFeeding(device_.Id()), 1) << "API error " << TakeApiError();
    }
    std::vector<uint32_t> Exceptions() const {
        std::vector<uint32_t> values;
        for (const auto& [code, value] : device_.Events().Events())
            if (code == DeviceEventException) values.push_back(static_cast<uint32_t>(value));
        return values;
    }
    sim::HalvoPrinterState Printer() {
        return sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
            [](sim::HalvoScannerState& s) { return s.printer; });
    }
    std::vector<uint8_t> Rear(uint32_t document) {
        std::lock_guard<std::mutex> lock(mutex_);
        return rears_[document];
    }
    uint32_t DeviceError() const {
        uint32_t error = 0;
        GetDeviceError(device_.Id(), &error);
        return error;
    }

    Device device_;

private:
    std::mutex mutex_;
    std::map<uint32_t, std::vector<uint8_t>> rears_;
};

// Each cheque's print data, a text of two lines from 0 mm and a bitmap in memory at 40 mm (head
// column 314 at 200 dpi), given during the cheque's new-document event, reach the scanner as
// that cheque's job (its 19-byte header names it): the bitmap's dots come back exactly, moved by
// a column a cheque so that no job is taken for another's, the text in both lines of the head.
// Print data given during a cheque's images event are refused with the sequence error.
TEST_F(HalvoFedPrinting, EachChequesTextAndBitmapReachTheScannerAsItsOwnJob) {
    constexpr uint32_t kCheques = 3;
    constexpr int kBitmapColumn = 314;
    const auto inkOf = [](uint32_t document) {
        return printtest::Pixels{{0, 0}, {5, 10}, {15, 49}, {8, static_cast<int>(20 + document)}};
    };
    std::map<uint32_t, int> duringImages;
    std::map<uint32_t, uint32_t> errorDuringImages;
    LOGFONTA font{};
    StartWith(
        sim::DocumentDeck::FromSeed(kCheques, 7),
        [&](uint32_t document) {
            std::vector<uint8_t> dib = printtest::MakeMonoDib(16, 50, inkOf(document));
            char text[] = "A\nB";
            EXPECT_EQ(SendPrinterData(device_.Id(), 0, font, text, 0, reinterpret_cast<char*>(dib.data()), 40,
                                      kBitmapInMemory),
                      1)
                << "document " << document << ", API error " << TakeApiError();
        },
        [&](uint32_t document) {
            char text[] = "LATE";
            duringImages[document] = SendPrinterData(device_.Id(), 0, font, text, 0, nullptr, 0, 0);
            errorDuringImages[document] = DeviceError();
        });
    ASSERT_FALSE(HasFatalFailure());
    ClearLog();
    FeedAll(kCheques, kPrinterOn | kPerDocument);
    ASSERT_FALSE(HasFatalFailure());

    const sim::HalvoPrinterState p = Printer();
    std::map<uint32_t, const sim::HalvoPrintJob*> byDocument;
    for (const sim::HalvoPrintJob& job : p.jobs) {
        EXPECT_FALSE(job.direct);
        EXPECT_TRUE(job.Complete());
        if (job.documentId) {
            EXPECT_EQ(byDocument.count(job.documentId), 0u) << "a second job for " << job.documentId;
            byDocument[job.documentId] = &job;
        }
    }
    ASSERT_EQ(byDocument.size(), kCheques);
    for (const auto& [document, job] : byDocument) {
        SCOPED_TRACE("document " + std::to_string(document));
        EXPECT_EQ(job->header.size(), 19u);
        const Dots dots = sim::DecodeHalvoHeadData(p.headType, job->data);
        Dots bitmap;
        std::copy_if(dots.begin(), dots.end(), std::back_inserter(bitmap),
                     [&](auto d) { return d.first >= kBitmapColumn; });
        Dots want;
        for (auto [x, y] : inkOf(document)) want.emplace_back(kBitmapColumn + x, y);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(bitmap, want);
        EXPECT_EQ(printtest::BandsOf(dots, kBitmapColumn), (std::set<int>{0, 1})) << "a line of text in each band";
        EXPECT_EQ(job->dots, 2 * dots.size()) << "print quality 0: every dot fires two nozzles of its row";
    }
    EXPECT_GE(p.jobsFired, kCheques);

    ASSERT_EQ(duringImages.size(), kCheques);
    for (const auto& [document, result] : duringImages) {
        EXPECT_EQ(result, 0) << document;
        EXPECT_EQ(errorDuringImages[document], kPrinterSequenceError) << document;
    }
    EXPECT_EQ(Logged("-PRT Invalid Bridge Event (7)"), kCheques);
}

// Per document, the host that gives no print data for the second cheque by its item output
// stops the run there: the scanner gets no job for it, the run ends on line with exception 35,
// and the first cheque, printed, completes.
TEST_F(HalvoFedPrinting, PrintDataMissingByTheItemOutputStopTheRun) {
    LOGFONTA font{};
    StartWith(sim::DocumentDeck::FromSeed(3, 7), [&](uint32_t document) {
        if (document != 1) return;
        char text[] = "FIRST";
        EXPECT_EQ(SendPrinterData(device_.Id(), 0, font, text, 0, nullptr, 0, 0), 1) << "API error " << TakeApiError();
    });
    ASSERT_FALSE(HasFatalFailure());
    ClearLog();
    ASSERT_NO_FATAL_FAILURE(StartFeedingWith(kPrinterOn | kPerDocument, nullptr));
    ASSERT_TRUE(WaitFor([&] { return !Exceptions().empty() && State(device_.Id()) == DeviceStateOnLine; }));
    EXPECT_THAT(Exceptions(), ::testing::Contains(::testing::Truly([](uint32_t v) { return (v & 0xFFFF) == 35; })));
    EXPECT_EQ(Logged("Missing PRINTER data on SET ITEM OUTPUT (<=60DPM) Enable 1 Requested 1"), 1u);
    ASSERT_TRUE(device_.WaitForCompleted(1));
    const sim::HalvoPrinterState p = Printer();
    ASSERT_EQ(p.jobs.size(), 1u);
    EXPECT_EQ(p.jobs[0].documentId, 1u);
    EXPECT_EQ(
        sim::Simulator::Instance().FindSerial(kSerial)->Inspect([](sim::CommonState& s) { return s.deck.Size(); }), 1u)
        << "the third cheque stays in the feeder";
}

// Columns of a decoded grey image's region holding ink, in runs: one a glyph.
int InkRuns(const fixtures::Decoded& image, int x0, int x1, int y0, int y1) {
    int runs = 0;
    bool inRun = false;
    for (int x = x0; x <= x1; ++x) {
        bool ink = false;
        for (int y = y0; y <= y1 && !ink; ++y)
            ink = image.pixels[(static_cast<size_t>(y) * image.width + x) * image.components] < 96;
        if (ink && !inRun) ++runs;
        inRun = ink;
    }
    return runs;
}

// A virtual endorsement given per cheque during its new-document event is drawn into the cheque's
// rear image in its area: the odd cheques of pairs of the same cheque get "PAID" in area 1, the
// even ones an empty endorsement. The rears of a pair differ only inside the area (the JPEG
// blocks that touch it aside), where the endorsed rear holds the word's four glyphs.
TEST_F(HalvoFedPrinting, AVirtualEndorsementIsDrawnIntoItsAreaOfTheRear) {
    const documents::DocumentDescription cheque = documents::MakeCheque(codeline::Font::E13B, 31);
    sim::DocumentDeck deck;
    for (int i = 0; i < 4; ++i) deck.Add(sim::MakeDocument(cheque));
    // Area 1 in millimetres: 20 mm off the left edge to 100 mm off the right, 62 to 42 mm above
    // the bottom, on the blank paper of the rear.
    const print::EndorsementRectangle rectangle{20, 62, 100, 42};
    StartWith(std::move(deck), [&](uint32_t document) {
        char text[] = "PAID";
        EXPECT_EQ(SetVirtualEndorsement(device_.Id(), 1, document % 2 ? text : nullptr, nullptr, 0), 1)
            << "document " << document << ", API error " << TakeApiError();
    });
    ASSERT_FALSE(HasFatalFailure());
    const int32_t millimetres = 0;
    LOGFONTA font = print::CVirtualEndorsement::DefaultFont();
    font.lfHeight = 20;
    ASSERT_EQ(SetVirtualEndorsementAreaProperty(device_.Id(), 1, print::kAreaUnit, const_cast<int32_t*>(&millimetres)),
              1);
    ASSERT_EQ(SetVirtualEndorsementAreaProperty(device_.Id(), 1, print::kAreaRectangle,
                                                const_cast<print::EndorsementRectangle*>(&rectangle)),
              1);
    ASSERT_EQ(SetVirtualEndorsementAreaProperty(device_.Id(), 1, print::kAreaFont, &font), 1);
    FeedAll(4, kPrinterOn | kPerDocument | kVirtualEndorsement, [](_DeviceParameters& r) {
        r.ImgR1 = ImageSpec{2, 2, 200, 256, 90};
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(Printer().jobs.empty()) << "nothing goes to the head";

    for (uint32_t first : {1u, 3u}) {
        SCOPED_TRACE("documents " + std::to_string(first) + " and " + std::to_string(first + 1));
        const fixtures::Decoded endorsed = fixtures::DecodeJpeg(Rear(first));
        const fixtures::Decoded plain = fixtures::DecodeJpeg(Rear(first + 1));
        ASSERT_TRUE(endorsed.ok && plain.ok);
        ASSERT_EQ(endorsed.width, plain.width);
        ASSERT_EQ(endorsed.height, plain.height);
        const int w = static_cast<int>(endorsed.width), h = static_cast<int>(endorsed.height);
        const int margin = print::CVirtualEndorsement::UnitsToDots(150, 1, 200);
        const print::EndorsementRectangle dots{print::CVirtualEndorsement::UnitsToDots(rectangle.left, 0, 200),
                                               print::CVirtualEndorsement::UnitsToDots(rectangle.top, 0, 200),
                                               print::CVirtualEndorsement::UnitsToDots(rectangle.right, 0, 200),
                                               print::CVirtualEndorsement::UnitsToDots(rectangle.bottom, 0, 200)};
        const print::EndorsementPlacement box = print::CVirtualEndorsement::Place(dots, w, h, margin);
        ASSERT_LT(box.x0, box.x1);
        ASSERT_LT(box.y0, box.y1);
        size_t inside = 0, outside = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t at = (static_cast<size_t>(y) * w + x) * endorsed.components;
                if (std::abs(int(endorsed.pixels[at]) - int(plain.pixels[at])) < 64) continue;
                const bool near =
                    x >= box.x0 / 8 * 8 && x < (box.x1 / 8 + 1) * 8 && y >= box.y0 / 8 * 8 && y < (box.y1 / 8 + 1) * 8;
                inside += near;
                outside += !near;
            }
        EXPECT_GT(inside, 50u);
        EXPECT_EQ(outside, 0u);
        EXPECT_EQ(InkRuns(endorsed, box.x0, box.x1, box.y0, box.y1), 4) << "P, A, I, D";
        EXPECT_EQ(InkRuns(plain, box.x0, box.x1, box.y0, box.y1), 0);
    }
}

}  // namespace
}  // namespace sorvel::test
