// Printing through the device API as a host uses it: libSorvelAPI.so loads libQnEngine.so, which
// prints on the simulated scanner's multi-line printer. Each cheque's endorsement comes back out
// of the printer's head data as the dots of its rendered text; a multi-area run chains its area
// jobs with their flags; a virtual endorsement lands in the rear image's areas.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "documents/DocumentMaker.h"
#include "print/StringFormat.h"
#include "print/VirtualEndorsement.h"
#include "quirn/sim/QuirnScanner.h"
#include "sim/DocumentDeck.h"
#include "quirn/sim/PrinterModel.h"
#include "support/CallbackLog.h"
#include "support/api/ScannerHost.h"
#include "support/images/ImageFixtures.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kSerial = 123456789;
constexpr uint32_t kPrinterOn = 0x1;
constexpr uint32_t kMultiArea = 0x10;
constexpr uint32_t kPerDocument = 0x10000;
constexpr uint32_t kVirtualEndorsement = 0x1000000;
constexpr uint32_t kHeadDotsPerMetre = 7874;
constexpr uint32_t kImagePrinted = 0x40000;  // a rear image format's printed flag

class ApiPrinting : public ScannerHost {
protected:
    void TearDown() override {
        if (device_.Id()) ShutDown(device_.Id());
        device_.SetId(0);
    }

    // Plugs the scanner in with `deck` and starts it; `onNewDocument` runs during each document's
    // new-document event, and the rear images of every images event are kept.
    void StartWith(sim::DocumentDeck deck, std::function<void(uint32_t)> onNewDocument,
                   const sim::ScannerDescription& description = sim::kQuirnScanner) {
        sim::Simulator::Instance().Attach(description, kSerial);
        sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
            [&](sim::ScannerState& s) { sim::LoadFeeders(std::move(deck), s.deck, s.cards); });
        device_.Events().SetHandler([this, onNewDocument](WPARAM code, LPARAM value) {
            const uint32_t id = device_.Id();
            if (code == DeviceEventNewDocument) {
                if (onNewDocument) onNewDocument(static_cast<uint32_t>(value));
            } else if (code == DeviceEventSetItemOutput) {
                if (onItemOutput_) onItemOutput_(static_cast<uint32_t>(value));
                SetPocket(id, static_cast<uint32_t>(value), 1);
            } else if (code == DeviceEventImages) {
                auto* images = reinterpret_cast<_ImagesStruct*>(value);
                std::lock_guard<std::mutex> lock(mutex_);
                for (uint32_t second = 0; second < 2; ++second) {
                    const ImageEntry& rear = images->table[2 + second];
                    if (rear.buffer) rears_[second][images->documentId].assign(rear.buffer, rear.buffer + rear.size);
                }
                FreeImagesBuffer(images);
            } else if (code == DeviceEventSnippets) {
                FreeSnippetBuffer(reinterpret_cast<_ImagesStruct*>(value));
            } else if (code == DeviceEventCartridgeMaintenance && onMaintenance_) {
                onMaintenance_(static_cast<uint32_t>(value));
            }
        });
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial)) << "API error " << TakeApiError();
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
    }

    // Sets the printer word (and `edit`), runs `beforeStart` on line and feeds until `count`
    // documents completed.
    void FeedAll(size_t count, uint32_t printerWord, const std::function<void(_DeviceParameters&)>& edit,
                 const std::function<void()>& beforeStart) {
        _DeviceParameters parameters{};
        ASSERT_EQ(GetDeviceParameters(device_.Id(), &parameters), 1);
        parameters.FeedingMode = 0;
        parameters.PrtEnable = printerWord;
        if (edit) edit(parameters);
        ASSERT_EQ(SetDeviceParameters(device_.Id(), parameters), 1) << "API error " << TakeApiError();
        ASSERT_EQ(OnLine(device_.Id()), 1);
        if (beforeStart) beforeStart();
        ASSERT_EQ(StartFeeding(device_.Id()), 1) << "API error " << TakeApiError();
        ASSERT_TRUE(device_.WaitForCompleted(count));
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
        // The run ends on the empty feeder (exception 30, no document); no document fails.
        for (const auto& [code, value] : device_.Events().Events()) {
            if (code == DeviceEventException) {
                EXPECT_EQ(static_cast<uint32_t>(value) >> 16, 0u) << std::hex << value;
            }
        }
    }

    std::vector<sim::ReceivedJob> Jobs() {
        return sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
            [](sim::ScannerState& s) { return s.printer.Jobs(); });
    }
    // The first or the second rear image of a document.
    std::vector<uint8_t> Rear(uint32_t document, bool second = false) {
        std::lock_guard<std::mutex> lock(mutex_);
        return rears_[second][document];
    }

    Device device_;
    std::function<void(uint32_t)> onMaintenance_;
    std::function<void(uint32_t)> onItemOutput_;

private:
    std::mutex mutex_;
    std::map<uint32_t, std::vector<uint8_t>> rears_[2];
};

std::string Endorsement(uint32_t document) { return "PAID " + std::to_string(document * 37) + " DEP"; }

// A rear image asked for as printed comes from the scanner's second take of the rear, behind its
// printer, and the other rear image from its first: both reach the host in the document's
// images, the printed one with the endorsement's ink where the plain one has none, and the
// feeding side counts both rears of every document.
TEST_F(ApiPrinting, APrintedRearImageIsTakenAgainBehindThePrinter) {
    constexpr uint32_t kCheques = 3;
    LOGFONTA font{};
    StartWith(sim::DocumentDeck::FromSeed(kCheques, 5), [&](uint32_t document) {
        std::string text = Endorsement(document);
        EXPECT_EQ(SendPrinterData(device_.Id(), 0, font, text.data(), 20, nullptr, 0, 0), 1)
            << "document " << document << ", API error " << TakeApiError();
    });
    ASSERT_FALSE(HasFatalFailure());
    FeedAll(
        kCheques, kPrinterOn | kPerDocument,
        [](_DeviceParameters& r) {
            r.ImgR1 = ImageSpec{2, 2, 200, 256, 90};
            r.ImgR2 = ImageSpec{2 | kImagePrinted, 2, 200, 256, 90};
            // Printing after the pocket is decided on a snippet, as a printed rear image needs.
            r.Snippets[0] = {0x101, 1, 0, 0, 100, 100, 0, 0, 0, 0};
        },
        nullptr);
    ASSERT_FALSE(HasFatalFailure());
    for (uint32_t document = 1; document <= kCheques; ++document) {
        SCOPED_TRACE("document " + std::to_string(document));
        const fixtures::Decoded plain = fixtures::DecodeJpeg(Rear(document));
        const fixtures::Decoded printed = fixtures::DecodeJpeg(Rear(document, true));
        ASSERT_TRUE(plain.ok && printed.ok);
        ASSERT_EQ(plain.width, printed.width);
        ASSERT_EQ(plain.height, printed.height);
        size_t inked = 0, lighter = 0;
        for (size_t i = 0; i < plain.pixels.size(); ++i) {
            inked += printed.pixels[i] + 64 < plain.pixels[i];
            lighter += plain.pixels[i] + 64 < printed.pixels[i];
        }
        EXPECT_GT(inked, 200u);
        EXPECT_EQ(lighter, 0u);
        EXPECT_EQ(Logged("-Feeding: TRASF ID " + std::to_string(document) + " Rear"), 2u);
    }
    // Every feed record (request 17) asks for the rear image (flag 0x008) and for it printed
    // (0x010) in its 32-bit flags at byte 1.
    const std::vector<uint32_t> flags =
        sim::Simulator::Instance().FindSerial(kSerial)->Inspect([](sim::ScannerState& s) {
            std::vector<uint32_t> words;
            for (const sim::ControlRecord& r : s.requests)
                if (r.setup.bRequest == 17 && r.data.size() == 17)
                    words.push_back(r.data[1] | r.data[2] << 8 | r.data[3] << 16 | uint32_t(r.data[4]) << 24);
            return words;
        });
    ASSERT_GE(flags.size(), kCheques);
    for (const uint32_t word : flags) EXPECT_EQ(word & 0x018, 0x018u) << std::hex << word;
    // Each rear taken counts one expected down: none is left expected once the run is over.
    std::string last;
    for (const std::string& line : Log())
        if (line.find("-Feeding: TRASF ID") != std::string::npos && line.find(" Rear (") != std::string::npos)
            last = line;
    EXPECT_THAT(last, ::testing::EndsWith(", 0)"));
}

// Each cheque's text, given during its own new-document event, is printed on that cheque: the
// head data the printer got decode to the text's rendered pixels from the job's start, row for
// row, with no dot anywhere else.
TEST_F(ApiPrinting, TenChequesEachGetTheDotsOfTheirOwnText) {
    constexpr uint32_t kTextMm = 20;
    LOGFONTA font{};
    StartWith(sim::DocumentDeck::FromSeed(10, 5), [&](uint32_t document) {
        std::string text = Endorsement(document);
        EXPECT_EQ(SendPrinterData(device_.Id(), 0, font, text.data(), kTextMm, nullptr, 0, 0), 1)
            << "document " << document << ", API error " << TakeApiError();
    });
    ASSERT_FALSE(HasFatalFailure());
    FeedAll(10, kPrinterOn | kPerDocument, nullptr, nullptr);
    ASSERT_FALSE(HasFatalFailure());

    std::map<uint32_t, sim::ReceivedJob> byDocument;
    for (const sim::ReceivedJob& job : Jobs())
        if (job.jobForm) byDocument[job.documentId] = job;
    ASSERT_EQ(byDocument.size(), 10u);
    for (const auto& [document, job] : byDocument) {
        SCOPED_TRACE("document " + std::to_string(document));
        EXPECT_EQ(job.start, kTextMm);
        EXPECT_EQ(job.flags, 0);
        EXPECT_TRUE(job.printed);
        print::CStringFormat format(0, print::HeadType::HP51645, 0, 2, 0, 0);
        ASSERT_TRUE(format.SetFont(format.PrepareLogFont(&font)));
        const std::optional<print::RenderedText> text = format.CreateBitmapFromString(Endorsement(document).c_str(), 0);
        ASSERT_TRUE(text);
        const sim::DotImage dots = sim::DecodeHP51645(job.data, false);
        size_t ink = 0, wrong = 0;
        for (int y = 0; y < dots.height; ++y)
            for (int x = 0; x < dots.width; ++x) {
                const bool expected =
                    x < text->surface.Width() && y < text->surface.Height() && text->surface.Ink(x, y);
                ink += expected;
                wrong += expected != dots.Dot(x, y);
            }
        EXPECT_GT(ink, 200u);
        EXPECT_EQ(wrong, 0u);
        // The text's drops, as the job says and as the head data fire them.
        EXPECT_EQ(job.dots, job.dropsFired);
    }
}

// Areas 0 and 2 on the leading edge: area 0 leads the sequence (next area 2, first area), area 2
// points back to area 0 and is the document's last; each document gets the pair again.
TEST_F(ApiPrinting, AMultiAreaRunChainsAreasZeroAndTwo) {
    StartWith(sim::DocumentDeck::FromSeed(3, 9), nullptr);
    ASSERT_FALSE(HasFatalFailure());
    FeedAll(3, kPrinterOn | kMultiArea, nullptr, [&] {
        const uint32_t id = device_.Id();
        uint32_t on = 1, textAt[] = {10, 0, 60}, quality = 0;
        char texts[][8] = {"AREA 0", "", "AREA 2"};
        for (uint32_t area : {0u, 2u}) {
            ASSERT_EQ(SetPrinterParam(id, area, 0, &on, 4), 1);
            ASSERT_EQ(SetPrinterParam(id, area, 3, texts[area], 0), 1);
            ASSERT_EQ(SetPrinterParam(id, area, 4, &textAt[area], 4), 1);
            ASSERT_EQ(SetPrinterParam(id, area, 8, &quality, 4), 1);
        }
        ASSERT_EQ(SetPrinterParam(id, 0, 9, nullptr, 0), 1);
    });
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<sim::ReceivedJob> jobs = Jobs();
    // The first document's pair went before the feed, then one pair after each fed document.
    ASSERT_GE(jobs.size(), 6u);
    ASSERT_EQ(jobs.size() % 2, 0u);
    for (size_t i = 0; i < jobs.size(); i += 2) {
        SCOPED_TRACE("pair " + std::to_string(i / 2));
        EXPECT_EQ(jobs[i].flags, 2 | 0x10 | 0x40);
        EXPECT_EQ(jobs[i + 1].flags, 4 | 0x80);
        EXPECT_EQ(jobs[i].start, 10u);
        EXPECT_EQ(jobs[i + 1].start, 60u);
        EXPECT_EQ(jobs[i].nozzleUse, 3);
        EXPECT_TRUE(jobs[i].printed && jobs[i + 1].printed);
    }
}

// Areas 0, 1 and 2 of the default layout get a text each on every odd cheque; every even cheque,
// the same as the one before it, gets an empty endorsement. The rears of a pair differ only inside
// the three areas as the layout places them (JPEG blocks around their edges aside), and each area
// has ink of its own.
TEST_F(ApiPrinting, AVirtualEndorsementInksTheRearsAreasOnly) {
    const documents::DocumentDescription cheque = documents::MakeCheque(codeline::Font::E13B, 31);
    sim::DocumentDeck deck;
    for (int i = 0; i < 4; ++i) deck.Add(sim::MakeDocument(cheque));
    StartWith(std::move(deck), [&](uint32_t document) {
        const uint32_t id = device_.Id();
        if (document % 2) {
            char texts[][16] = {"AREA ZERO", "MIDDLE TEXT", "LEFT AREA"};
            for (uint32_t area = 0; area < 3; ++area)
                EXPECT_EQ(SetVirtualEndorsement(id, area, texts[area], nullptr, 0), 1)
                    << "API error " << TakeApiError();
        } else {
            EXPECT_EQ(SetVirtualEndorsement(id, 7, nullptr, nullptr, 0), 1);
        }
    });
    ASSERT_FALSE(HasFatalFailure());
    FeedAll(
        4, kPrinterOn | kPerDocument | kVirtualEndorsement,
        [](_DeviceParameters& r) {
            r.ImgR1 = ImageSpec{2, 2, 200, 256, 90};
        },
        nullptr);
    ASSERT_FALSE(HasFatalFailure());

    for (uint32_t first : {1u, 3u}) {
        SCOPED_TRACE("documents " + std::to_string(first) + " and " + std::to_string(first + 1));
        const fixtures::Decoded endorsed = fixtures::DecodeJpeg(Rear(first));
        const fixtures::Decoded plain = fixtures::DecodeJpeg(Rear(first + 1));
        ASSERT_TRUE(endorsed.ok && plain.ok);
        ASSERT_EQ(endorsed.width, plain.width);
        ASSERT_EQ(endorsed.height, plain.height);
        const int w = static_cast<int>(endorsed.width), h = static_cast<int>(endorsed.height);
        const int dpi = 200, margin = print::CVirtualEndorsement::UnitsToDots(150, 1, dpi);
        print::CVirtualEndorsement layout(0);
        std::vector<print::EndorsementPlacement> boxes;
        for (uint32_t area = 0; area < 3; ++area) {
            const print::EndorsementRectangle r = layout.Area(area).rectangle;
            const print::EndorsementRectangle dots{print::CVirtualEndorsement::UnitsToDots(r.left, 1, dpi),
                                                   print::CVirtualEndorsement::UnitsToDots(r.top, 1, dpi),
                                                   print::CVirtualEndorsement::UnitsToDots(r.right, 1, dpi),
                                                   print::CVirtualEndorsement::UnitsToDots(r.bottom, 1, dpi)};
            boxes.push_back(print::CVirtualEndorsement::Place(dots, w, h, margin));
        }
        const auto near = [&](int x, int y, const print::EndorsementPlacement& b) {
            // An 8x8 JPEG block that touches the box.
            return x >= b.x0 / 8 * 8 && x < (b.x1 / 8 + 1) * 8 && y >= b.y0 / 8 * 8 && y < (b.y1 / 8 + 1) * 8;
        };
        std::vector<size_t> inkOf(boxes.size(), 0);
        size_t outside = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t at = (static_cast<size_t>(y) * w + x) * endorsed.components;
                if (std::abs(int(endorsed.pixels[at]) - int(plain.pixels[at])) < 64) continue;
                bool inAny = false;
                for (size_t b = 0; b < boxes.size(); ++b) {
                    const print::EndorsementPlacement& p = boxes[b];
                    if (x >= p.x0 && x <= p.x1 && y >= p.y0 && y <= p.y1 && endorsed.pixels[at] < 96) ++inkOf[b];
                    inAny = inAny || near(x, y, p);
                }
                outside += !inAny;
            }
        for (size_t b = 0; b < boxes.size(); ++b) EXPECT_GT(inkOf[b], 50u) << "area " << b;
        EXPECT_EQ(outside, 0u);
    }
}

// At speed a document's new-document event is when the host gives the next one's data. The
// host gives none during the second cheque's: the scanner reports it at once (exception 35 for
// that cheque) and the run stops before a third cheque leaves the feeder.
TEST_F(ApiPrinting, DataNotGivenInTimeStopTheRunBeforeTheNextCheque) {
    static char text[] = "PAID";
    const auto print = [this] { return SendPrinterData(device_.Id(), 0, LOGFONTA{}, text, 20, nullptr, 0, 0); };
    StartWith(sim::DocumentDeck::FromSeed(4, 5), [&](uint32_t document) {
        if (document == 2) return;
        EXPECT_EQ(print(), 1) << "document " << document << ", API error " << TakeApiError();
    });
    ASSERT_FALSE(HasFatalFailure());
    _DeviceParameters parameters{};
    ASSERT_EQ(GetDeviceParameters(device_.Id(), &parameters), 1);
    parameters.FeedingMode = 0;
    parameters.PrtEnable = kPrinterOn;
    ASSERT_EQ(SetDeviceParameters(device_.Id(), parameters), 1) << "API error " << TakeApiError();
    ASSERT_EQ(OnLine(device_.Id()), 1);
    ASSERT_EQ(print(), 1) << "the first cheque's data, API error " << TakeApiError();
    ASSERT_EQ(StartFeeding(device_.Id()), 1) << "API error " << TakeApiError();
    ASSERT_TRUE(Eventually([&] { return device_.Events().Count(DeviceEventException) > 0; }, 60000));
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));

    std::vector<LPARAM> exceptions;
    for (const auto& [code, value] : device_.Events().Events())
        if (code == DeviceEventException) exceptions.push_back(value);
    ASSERT_FALSE(exceptions.empty());
    EXPECT_EQ(exceptions.front(), (2 << 16) | 35);
    EXPECT_EQ(Logged("Missing PRINTER data on NEW ITEM (>60DPM) Enable 1 Requested 1"), 1u);
    EXPECT_EQ(device_.Events().Count(DeviceEventNewDocument), 2u);
    const size_t left =
        sim::Simulator::Instance().FindSerial(kSerial)->Inspect([](sim::ScannerState& s) { return s.deck.Size(); });
    EXPECT_EQ(left, 2u);
    // The two cheques fed got their own jobs.
    EXPECT_EQ(Jobs().size(), 2u);
}

// The franker's settings reach the scanner as its requests say: sensor power 100 % and stamp
// 50 % of their full scales (220 and 660). Franking a document waits for its downstream-options
// event: asked at the item output instead, it fails with API error 14 and the run goes on.
TEST_F(ApiPrinting, FrankingSettingsReachTheScannerAndFrankingWaitsForItsEvent) {
    std::vector<std::pair<int, uint32_t>> franked;
    std::mutex mutex;
    onItemOutput_ = [&](uint32_t) {
        const int result = EnableFranking(device_.Id(), 1, 40);
        uint32_t error = 0;
        GetEngineApiError(EngineTypeQuirn, &error);
        std::lock_guard<std::mutex> lock(mutex);
        franked.emplace_back(result, error);
    };
    StartWith(sim::DocumentDeck::FromSeed(3, 9), nullptr);
    ASSERT_FALSE(HasFatalFailure());
    FeedAll(3, 0, nullptr, [&] {
        uint32_t power = 100, stamp = 50;
        EXPECT_EQ(f111(device_.Id(), 0, &power, sizeof power), 1);
        EXPECT_EQ(f111(device_.Id(), 1, &stamp, sizeof stamp), 1);
    });
    ASSERT_FALSE(HasFatalFailure());
    const auto franker = sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
        [](sim::ScannerState& s) { return std::make_pair(s.printer.frankingSensorPwm, s.frankingStamp); });
    EXPECT_EQ(franker.first, 220);
    EXPECT_EQ(franker.second, 330u);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(franked, (std::vector<std::pair<int, uint32_t>>(3, {0, 14})));
    EXPECT_EQ(Logged("-SetFranking(0,1,40)"), 3u);
    EXPECT_EQ(Logged("-Feeding invalid Bridge Event (10)"), 3u);
}

// Without a maintenance station the head is purged at connection by firing it with the purge of
// the setting Purge1 (15 by default); the station's service is never asked for.
TEST_F(ApiPrinting, AHeadWithoutAStationIsFiredAtConnection) {
    sim::ScannerDescription description = sim::kQuirnScanner;
    description.maintenanceStation = false;
    StartWith(sim::DocumentDeck(), nullptr, description);
    ASSERT_FALSE(HasFatalFailure());
    const auto head = [] {
        return sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
            [](sim::ScannerState& s) { return std::make_pair(s.printer.purges, s.printer.services); });
    };
    ASSERT_TRUE(Eventually([&] { return Logged("-PurgePrinterCommand End(1)") == 1; }, 10000));
    EXPECT_EQ(head().first, (std::vector<uint16_t>{15}));
    EXPECT_TRUE(head().second.empty());
}

// The (virtual) time at which the engine logged the end of the capped head's purge, taken by the
// log callback as the line passes; 0 until then.
std::atomic<uint64_t> g_purgeEndMs{0};

void RecordPurgeEnd(char* line) {
    if (std::strstr(line, "-RequestMaintenanceCartridge End(1)")) g_purgeEndMs = platform::GetClock().NowMs();
    CallbackLog::Record(line);
}

// The scanner purges its head when it connects; left idle for more than the capping time of
// 300 s, it asks the host (event 16) for a cap and reports the maintenance pending (status 3)
// until the host answers, and the host's answer caps the head. The first 290 s pass in one jump of the
// virtual clock; the polls of the seconds after run one by one. The purge ends before the device
// is ready: its end is taken as it is logged.
TEST_F(ApiPrinting, AnIdleScannerAsksTheHostToCapItsHead) {
    SrApiSetLogCallback(&RecordPurgeEnd);
    struct Asked {
        uint32_t service;
        uint64_t atMs;
        unsigned char statusBefore;
        unsigned char statusAfter;
    };
    std::vector<Asked> asked;
    std::mutex mutex;
    onMaintenance_ = [&](uint32_t service) {
        Asked a{service, platform::GetClock().NowMs(), 0xFF, 0xFF};
        EXPECT_EQ(GetDeviceStatus(device_.Id(), &a.statusBefore), 1);
        EXPECT_EQ(ServicePrinterHead(device_.Id(), service), 1) << "API error " << TakeApiError();
        EXPECT_EQ(GetDeviceStatus(device_.Id(), &a.statusAfter), 1);
        std::lock_guard<std::mutex> lock(mutex);
        asked.push_back(a);
    };
    StartWith(sim::DocumentDeck(), nullptr);
    ASSERT_FALSE(HasFatalFailure());
    const auto services = [] {
        return sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
            [](sim::ScannerState& s) { return std::make_pair(s.printer.services, s.printer.capped); });
    };
    // The purge at connection: the capped drops of the settings.
    ASSERT_TRUE(Eventually([&] { return Logged("-RequestMaintenanceCartridge End(1)") == 1; }, 10000));
    const uint64_t purged = g_purgeEndMs;
    unsigned char idle = 0xFF;
    ASSERT_EQ(GetDeviceStatus(device_.Id(), &idle), 1);
    EXPECT_NE(idle, 3);
    EXPECT_EQ(services().first, (std::vector<std::pair<uint16_t, uint16_t>>{{3, 2500}}));
    EXPECT_FALSE(services().second);
    clock_.Jump(290000);
    const auto answered = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return asked.size();
    };
    ASSERT_TRUE(Eventually([&] { return answered() > 0; }, 30000));
    EXPECT_TRUE(services().second);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].service, 2u);
    // Past 300 whole seconds since the purge ended.
    EXPECT_GT(asked[0].atMs - purged, 300000u);
    EXPECT_LT(asked[0].atMs - purged, 302000u);
    EXPECT_EQ(asked[0].statusBefore, 3);
    EXPECT_EQ(asked[0].statusAfter, idle);
    EXPECT_EQ(services().first.back(), (std::pair<uint16_t, uint16_t>{2, 0}));
}

}  // namespace
}  // namespace sorvel::test
