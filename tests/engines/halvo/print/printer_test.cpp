// The Halvo printer on the simulated scanner through the USB kit: the host's print data turned
// into a job and downloaded, decoded back into dots on the scanner's side; the order the bridge
// events and the device state allow; the overrides; the job's header byte for byte; the purge;
// the cartridge; franking; and a virtual endorsement drawn into an image.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/ParamsOverride.h"
#include "compression/DocumentWaits.h"
#include "device/DeviceState.h"
#include "device/ErrorCodes.h"
#include "engine/print/PrintFixtures.h"
#include "engines/halvo/HalvoWireBus.h"
#include "halvo/print/HalvoPrinter.h"
#include "halvo/sim/HalvoPrinterModel.h"
#include "pipeline/BufferManager.h"
#include "support/LogCapture.h"
#include "support/TestFolders.h"
#include "support/settings/SettingsTestSupport.h"

namespace sorvel::test {
namespace {

constexpr uint8_t OUT = kVendorOut;
constexpr uint8_t IN = kVendorIn;
using Dots = std::vector<std::pair<int, int>>;

class TestPrinterOwner final : public halvo::PrinterOwner {
public:
    uint32_t GetDeviceState() const override { return state; }
    halvo::PrinterSettings Printing() const override { return settings; }
    int32_t CurrentBridgeEvent(uint32_t* id) const override {
        *id = bridgeId;
        return event;
    }
    uint32_t FeedingDocumentId() const override { return bridgeId; }
    CParamsOverride* ParameterOverrides() override { return overrides; }
    int QueuePrintJob(const uint8_t* block, uint32_t length, const ::PrintJob& descriptor) override {
        return !refuseJobs && jobs.PrinterBuffersAdd(block, static_cast<int32_t>(length), &descriptor);
    }
    bool TakePrintJob(print::PrintJob& job) override {
        uint8_t* data = nullptr;
        int32_t length = 0;
        if (!jobs.PrinterBuffersGet(&data, &length, &taken, false)) return false;
        job.documentId = taken.documentId;
        job.buffer.assign(data, data + length);
        job.dots = taken.dotCount;
        job.lengthMm = taken.printedLength;
        job.startMm = taken.startPosition;
        return true;
    }
    void ResetPrintJobs() override { jobs.PrinterBuffersReset(); }

    // The bridge thread's and the feeding thread's, as the device's are.
    std::atomic<uint32_t> state{kDeviceStateOnLine};
    halvo::PrinterSettings settings;
    std::atomic<int32_t> event{0};
    std::atomic<uint32_t> bridgeId{0};
    CParamsOverride* overrides = nullptr;
    bool refuseJobs = false;
    CBufferManager jobs;
    ::PrintJob taken{};  // the descriptor of the job taken last
};

class HalvoPrinterTest : public HalvoWireTest {
protected:
    explicit HalvoPrinterTest(bool realClock = false)
        : HalvoWireTest(sim::kHalvoScanner, 123456789, realClock), printer_(*commands_, *link_, owner_printer_) {
        halvo::PrinterSettings& s = owner_printer_.settings;
        s.inkjet = true;
        s.printerKind = 1;
        s.printQuality = 1;  // all three nozzles of a row
        s.printLines = 2;
        TakeRequests();
    }

    // What the feeding step does once the print data are there: 1 when the job went out.
    int SendQueuedJob() {
        if (!printer_.TakeDataReady()) return 0;
        return printer_.SendNextJob(false, 0, nullptr) == print::JobSending::Sent ? 1 : 0;
    }
    bool JobQueued() {
        print::PrintJob job;
        return owner_printer_.TakePrintJob(job);
    }
    sim::HalvoPrinterState PrinterState() {
        return Scanner([](sim::HalvoScannerState& s) { return s.printer; });
    }
    // The scanner's last job decoded into dots.
    Dots LastJobDots() {
        const sim::HalvoPrinterState p = PrinterState();
        return p.jobs.empty() ? Dots{} : sim::DecodeHalvoHeadData(p.headType, p.jobs.back().data);
    }
    void ExpectSequenceFailure(const char* name, int result, const char* logged, const char* trapText) {
        SCOPED_TRACE(name);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(owner_->deviceError, kDeviceErrorPrinterSequence);
        ASSERT_FALSE(owner_->deviceTraps.empty());
        EXPECT_EQ(owner_->deviceTraps.back().code, 18u);
        EXPECT_EQ(owner_->deviceTraps.back().text, trapText);
        EXPECT_FALSE(log_.Matching(logged, "ERROR").empty()) << logged;
        owner_->deviceError = 0;
        log_.Clear();
    }

    TestPrinterOwner owner_printer_;
    halvo::CHalvoPrinter printer_;
    LogCapture log_;
};

TEST_F(HalvoPrinterTest, TextAndBitmapReachTheScannerAndDecodeToTheirDots) {
    // A bitmap of the two lines' 50 rows at 40 mm (column 314), the text "A" and "B" from 0 mm.
    const printtest::Pixels ink = {{0, 0}, {5, 10}, {15, 49}, {8, 30}};
    const std::vector<uint8_t> dib = printtest::MakeMonoDib(16, 50, ink);
    ASSERT_EQ(printer_.SendPrinterDataVesk(nullptr, "A\nB", 0, dib.data(), 40, 1), 1);
    EXPECT_TRUE(printer_.PrintDataAvailable());
    ASSERT_EQ(SendQueuedJob(), 1);
    const ::PrintJob queued = owner_printer_.taken;

    const sim::HalvoPrinterState p = PrinterState();
    ASSERT_EQ(p.jobs.size(), 1u);
    const sim::HalvoPrintJob& job = p.jobs[0];
    EXPECT_FALSE(job.direct);
    EXPECT_EQ(job.header.size(), 15u);
    EXPECT_EQ(job.blocks, 173);  // 88704 bytes cut to whole blocks
    EXPECT_EQ(job.dots, queued.dotCount);
    EXPECT_EQ(job.start, 0u);
    EXPECT_EQ(job.end, queued.printedLength);
    EXPECT_EQ(p.jobsFired, 1u);

    const Dots dots = LastJobDots();
    const int x0 = 314;
    Dots bitmap;
    std::copy_if(dots.begin(), dots.end(), std::back_inserter(bitmap), [&](auto d) { return d.first >= x0; });
    Dots want;
    for (auto [x, y] : ink) want.emplace_back(x0 + x, y);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(bitmap, want);
    // "A\nB": two lines of text, one in each band of the rows in use.
    EXPECT_EQ(printtest::BandsOf(dots, x0), (std::set<int>{0, 1}));
    EXPECT_EQ(job.dots, 3 * dots.size());  // every dot fires its row's three nozzles
    const uint32_t drops = Scanner([](sim::HalvoScannerState& s) {
        uint32_t v;
        std::memcpy(&v, s.historical.data() + 44, 4);
        return v;
    });
    EXPECT_EQ(drops, job.dots);
}

TEST_F(HalvoPrinterTest, TheSequenceOfBridgeEventsAndDeviceStates) {
    halvo::PrinterSettings& s = owner_printer_.settings;
    // A job the queue refuses is not taken for queued.
    owner_printer_.refuseJobs = true;
    ExpectSequenceFailure("queue refuses", printer_.SendPrinterDataVesk(nullptr, "X", 0, nullptr, 0, 0),
                          "-PRINTER ID 0 Data Add refused", "SendPrinterDataVesk failed");
    EXPECT_FALSE(printer_.PrintDataAvailable());
    owner_printer_.refuseJobs = false;
    ASSERT_EQ(printer_.SendPrinterDataVesk(nullptr, "X", 0, nullptr, 0, 0), 1);
    // A second call before the job went out: refused, and on line the queue is emptied.
    ExpectSequenceFailure("second call", printer_.SendPrinterDataVesk(nullptr, "X", 0, nullptr, 0, 0),
                          "-PRINTER data already sent (1)", "PRINTER data already sent (1)");
    EXPECT_FALSE(printer_.PrintDataAvailable());
    EXPECT_FALSE(JobQueued());

    owner_printer_.state = kDeviceStateFeeding;
    owner_printer_.event = 7;
    owner_printer_.bridgeId = 12;
    ExpectSequenceFailure("during the images event", printer_.SendPrinterDataVesk(nullptr, "X", 0, nullptr, 0, 0),
                          "-PRT Invalid Bridge Event (7)", "SendPrinterDataVesk failed");
    owner_printer_.event = 5;
    owner_printer_.bridgeId = 0;
    ExpectSequenceFailure("new document without an id", printer_.SendPrinterDataVesk(nullptr, "X", 0, nullptr, 0, 0),
                          "-PRT Invalid Bridge ID (0)", "SendPrinterDataVesk failed");
    owner_printer_.bridgeId = 12;
    ExpectSequenceFailure("feeding, not asked for", printer_.SendPrinterDataVesk(nullptr, "X", 0, nullptr, 0, 0),
                          "-PRINTER data sequence wrong", "SendPrinterDataVesk failed");
    s.virtualEndorsement = true;
    ExpectSequenceFailure("virtual endorsement on", printer_.SendPrinterDataVesk(nullptr, "X", 0, nullptr, 0, 0),
                          "-PRINTER Invalid call. Virtual endorsement is enabled (1)",
                          "PRINTER Invalid call. Virtual endorsement is enabled (1)");
    s.virtualEndorsement = false;
    EXPECT_FALSE(JobQueued());  // none of them queued anything
    EXPECT_EQ(printer_.SendNextJob(false, 0, nullptr), print::JobSending::NoJob);

    // Per document: asked for by the bridge, the job carries the document and its header is 19 bytes.
    s.perDocument = true;
    printer_.RequestPrintData();
    ASSERT_EQ(printer_.SendPrinterDataVesk(nullptr, "X", 0, nullptr, 0, 0), 1);
    EXPECT_FALSE(printer_.PrintDataRequested());
    ASSERT_EQ(SendQueuedJob(), 1);
    EXPECT_EQ(owner_printer_.taken.documentId, 12u);
    const sim::HalvoPrintJob job = PrinterState().jobs.back();
    EXPECT_EQ(job.header.size(), 19u);
    EXPECT_EQ(job.documentId, 12u);

    // The feeding start and end reset the sequence.
    printer_.RequestPrintData();
    ASSERT_EQ(printer_.SendPrinterDataVesk(nullptr, "X", 0, nullptr, 0, 0), 1);
    printer_.ResetPrinterSequence();
    EXPECT_FALSE(printer_.PrintDataAvailable());
    EXPECT_FALSE(JobQueued());
    EXPECT_EQ(printer_.NozzleRotation(), 0);  // advanced by each of the six calls past the bridge checks
}

TEST_F(HalvoPrinterTest, OverridesTakeTheTextWithItsLineBreaksAndTheFontHeight) {
    TestFolders folders;
    const std::string key = "Software\\Corvan\\SorvelApi\\HvEngine";
    // The letter A, a backslash, the letter n and the letter B (the hive file escapes the backslash).
    WriteMachineHive(folders, {{key + "\\Overrides\\Miscellaneous",
                                {{"PrinterText", std::string("A\\\\nB")}, {"PrinterFontHeight", 12u}}}});
    CParamsOverride overrides(nullptr, key.c_str(), 0, 1);
    owner_printer_.overrides = &overrides;
    LOGFONTA font{};
    font.lfHeight = -30;
    std::strcpy(font.lfFaceName, "Arial");
    ASSERT_EQ(printer_.SendPrinterDataVesk(&font, "HOST", 0, nullptr, 0, 0), 1);
    EXPECT_EQ(font.lfHeight, -16);  // -(12 x 96 / 72)
    ASSERT_EQ(SendQueuedJob(), 1);
    EXPECT_EQ(printtest::BandsOf(LastJobDots(), 2016), (std::set<int>{0, 1}));
}

TEST_F(HalvoPrinterTest, JobHeadersByteForByte) {
    // With the moded header (the page scanner's) the second byte names the print mode and the
    // header always has its 19 bytes, the document word 0 without a document: its heads' jobs
    // of 12,288 and 88,704 bytes (173 whole blocks).
    struct Case {
        const char* name;
        uint32_t length, documentId;
        int result;
        std::vector<uint8_t> header;  // empty: nothing sent
        size_t bulk;
        bool moded = false;
    } cases[] = {
        {"1000 bytes", 1000, 0, 1, {0x01, 0x00, 0x00, 7, 0, 0, 0, 25, 0, 0, 0, 5, 0, 0, 0}, 512},
        {"with its document",
         1024,
         0x01020304,
         1,
         {0x02, 0x00, 0x00, 7, 0, 0, 0, 25, 0, 0, 0, 5, 0, 0, 0, 0x04, 0x03, 0x02, 0x01},
         1024},
        {"the longest", 261120, 0, 1, {0xFE, 0x01, 0x00, 7, 0, 0, 0, 25, 0, 0, 0, 5, 0, 0, 0}, 261120},
        {"one byte too long", 261121, 0, 0, {}, 0},
        {"no bytes", 0, 0, 0, {}, 0},
        {"the HP96 head's", 12288, 0, 1, {24, 0, 1, 7, 0, 0, 0, 25, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}, 12288, true},
        {"the HP 51645 head's",
         88704,
         0,
         1,
         {173, 0, 1, 7, 0, 0, 0, 25, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0},
         173 * 512,
         true},
        {"one byte too long, moded", 261121, 0, 0, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        print::PrintJob job;
        job.buffer.assign(c.length, 0xA5);
        job.documentId = c.documentId;
        job.dots = 7;
        job.lengthMm = 20;
        job.startMm = 5;
        owner_printer_.settings.modedHeader = c.moded;
        EXPECT_EQ(printer_.SendInkjetData(0, c.moded ? 1 : 0, job), c.result);
        if (c.header.empty()) {
            EXPECT_TRUE(TakeRequests().empty());
            continue;
        }
        ExpectSeen(TakeRequests(), {{OUT, 40, 0, 0, static_cast<uint16_t>(c.header.size()), c.header}});
        EXPECT_EQ(job.Length(), c.bulk);  // cut to whole blocks
        const sim::HalvoPrintJob got = PrinterState().jobs.back();
        EXPECT_EQ(got.data, std::vector<uint8_t>(c.bulk, 0xA5));
    }
    owner_printer_.settings.modedHeader = false;
    // With the virtual endorsement on, a job of no bytes is nothing to print.
    owner_printer_.settings.virtualEndorsement = true;
    print::PrintJob empty;
    EXPECT_EQ(printer_.SendInkjetData(0, 0, empty), 1);
    // The direct form: 3 header bytes.
    const std::vector<uint8_t> data(1536, 0x11);
    EXPECT_EQ(printer_.SendInkjetData(4, 5, data.data(), 1536), 1);
    ExpectSeen(TakeRequests(), {{OUT, 40, 0, 0, 3, {3, 4, 5}}});
    EXPECT_TRUE(PrinterState().jobs.back().direct);
}

TEST_F(HalvoPrinterTest, PurgeFiresEveryNozzleAndPulsesTheHead) {
    struct Case {
        uint32_t type, cycles;
    } cases[] = {{2, 200}, {1, 15}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const uint32_t pulsesBefore = PrinterState().headPulses;
        const size_t jobsBefore = PrinterState().jobs.size();
        EXPECT_EQ(printer_.PurgePrinter(c.type), 1);
        const sim::HalvoPrinterState p = PrinterState();
        ASSERT_EQ(p.jobs.size(), jobsBefore + 2);
        std::vector<uint8_t> block(4096, 0);
        std::fill_n(block.begin(), 44, 0xFF);
        EXPECT_EQ(p.jobs[jobsBefore].dots, c.cycles * 300);
        EXPECT_EQ(p.jobs[jobsBefore].data, block);
        EXPECT_EQ(p.jobs[jobsBefore + 1].dots, 0u);
        EXPECT_EQ(p.headPulses - pulsesBefore, c.cycles);
        EXPECT_FALSE(p.headPulseOn);
    }
    EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.link.switchAligns; }), 3u);
    // Only the HP 51645 head is purged.
    owner_printer_.settings.printerKind = 0;
    TakeRequests();
    EXPECT_EQ(printer_.PurgePrinter(2), 0);
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(HalvoPrinterTest, CartridgeIdentity) {
    int valid = -1;
    uint32_t id = 1;
    // Without the cartridge check every cartridge is valid, and nothing is asked.
    EXPECT_EQ(printer_.GetCartridgeInfo(&valid, &id), 1);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(TakeRequests().empty());

    owner_printer_.settings.cartridgeCheck = true;
    struct Case {
        std::array<uint8_t, 4> status;
        uint32_t state;
        int valid;
        uint32_t id;
    } cases[] = {
        {{0x45, 0x16, 0xC5, 0x00}, kDeviceStateOnLine, 1, 0x051645},
        {{0xFF, 0xFF, 0xFF, 0x00}, kDeviceStateOnLine, 0, 0},          // 0x3FFFFF: not valid
        {{0xFF, 0xFF, 0xFF, 0x00}, kDeviceStateOffLine, 0, 0x3FFFFF},  // off line it is told
        {{0x00, 0x00, 0x00, 0x00}, kDeviceStateOnLine, 0, 0},          // no cartridge
    };
    for (const Case& c : cases) {
        Scanner([&](sim::HalvoScannerState& s) { return s.printerStatus = c.status; });
        owner_printer_.state = c.state;
        EXPECT_EQ(printer_.GetCartridgeInfo(&valid, &id), 1);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(id, c.id);
        ExpectSeen(TakeRequests(), {{IN, 72, 0, 0, 4}});
    }
    EXPECT_EQ(printer_.GetCartridgeInfo(nullptr, &id), 0);
    EXPECT_EQ(owner_->deviceError, kDeviceErrorWrongParameters);
    EXPECT_EQ(owner_->deviceTraps.back().text, "GetCartridgeInfo invalid paramters");
}

TEST_F(HalvoPrinterTest, FrankingLevelsAndTheScannersFrankingBits) {
    const uint16_t fifty[2] = {50, 0};
    struct Case {
        const char* name;
        uint32_t item;
        const void* values;
        uint32_t length;
        int result;
        std::vector<SeenRequest> sent;
        const char* trap;  // null: none
    } cases[] = {
        {"sensor, 2 bytes", 0, fifty, 2, 0, {}, nullptr},
        {"sensor", 0, fifty, 4, 1, {{OUT, 88, 110, 0, 0}}, nullptr},
        {"level", 1, fifty, 4, 1, {{OUT, 243, 330, 0, 0}}, nullptr},
        {"item 2", 2, fifty, 4, 0, {}, "Invalid Franking Param ID"},
        {"no values", 0, nullptr, 4, 0, {}, "SetFrankingParameter failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner_->deviceError = 0;
        owner_->deviceTraps.clear();
        EXPECT_EQ(printer_.SetFrankingParameters(c.item, c.values, c.length), c.result);
        ExpectSeen(TakeRequests(), c.sent);
        EXPECT_EQ(owner_->deviceError, c.result == 0 ? kDeviceErrorWrongParameters : 0u);
        ASSERT_EQ(owner_->deviceTraps.size(), c.trap ? 1u : 0u);
        if (c.trap) {
            EXPECT_EQ(owner_->deviceTraps[0].text, c.trap);
        }
    }
    // The scanner franks a document the post-acquisition command flags: Fd, or FTO once it times out.
    uint32_t status = 0;
    ASSERT_EQ(commands_->SendPostAcquisitionCommand(1, 1, 0), 1);
    ASSERT_EQ(commands_->ReadSorterStatus(&status), 1);
    EXPECT_EQ(status & (1u << 20 | 1u << 19), 1u << 20);
    Scanner([](sim::HalvoScannerState& s) { return s.printer.frankingTimesOut = true; });
    ASSERT_EQ(commands_->SendPostAcquisitionCommand(1, 1, 0), 1);
    ASSERT_EQ(commands_->ReadSorterStatus(&status), 1);
    EXPECT_EQ(status & (1u << 20 | 1u << 19), 1u << 19);
    EXPECT_EQ(PrinterState().frankedDocuments, 1u);
}

// The compression thread's side of the printer, as the device gives it.
class CompressionSide final : public compression::IDocumentWaitSource {
public:
    explicit CompressionSide(halvo::CHalvoPrinter& printer) : printer_(printer) {}
    bool IsVirtualEndorsementEnabled() override { return printer_.VirtualEndorsementEnabled(); }
    bool IsFeeding() override { return false; }
    bool FindVirtualEndorsement(uint32_t, compression::IVirtualEndorsement*& endorsement) override {
        endorsement = printer_.ActiveEndorsement();
        return endorsement != nullptr;
    }
    void RemoveVirtualEndorsement(uint32_t) override { printer_.ReleaseActiveEndorsement(); }
    void SignalSoftwareOverload(uint32_t) override {}
    bool IsMicrCompleted(uint32_t, bool& known) override {
        known = false;
        return true;
    }

private:
    halvo::CHalvoPrinter& printer_;
};

// Columns of an image region holding ink, in runs: one a glyph.
int InkRuns(const std::vector<uint8_t>& dib, int x0, int x1, int y0, int y1) {
    int runs = 0;
    bool inRun = false;
    for (int x = x0; x <= x1; ++x) {
        bool ink = false;
        for (int y = y0; y <= y1 && !ink; ++y) ink = printtest::GreyAt(dib, x, y) < 128;
        if (ink && !inRun) ++runs;
        inRun = ink;
    }
    return runs;
}

TEST_F(HalvoPrinterTest, AVirtualEndorsementIsDrawnAtItsArea) {
    halvo::PrinterSettings& s = owner_printer_.settings;
    // Off, the endorsement is refused.
    ExpectSequenceFailure("off", printer_.SetVE(1, "PAID", nullptr, 0), "-VE Invalid call. It's non enabled (0)",
                          "SetVE");
    s.virtualEndorsement = true;
    // Area 1 in millimetres: from 20 mm off the left edge to 100 mm off the right, 30 to 10 mm
    // above the bottom.
    const print::EndorsementRectangle rectangle{20, 30, 100, 10};
    const int32_t millimetres = 0;
    LOGFONTA font = print::CVirtualEndorsement::DefaultFont();
    font.lfHeight = 20;
    ASSERT_EQ(printer_.SetVEAreaProperty(1, print::kAreaUnit, &millimetres), 1);
    ASSERT_EQ(printer_.SetVEAreaProperty(1, print::kAreaRectangle, &rectangle), 1);
    ASSERT_EQ(printer_.SetVEAreaProperty(1, print::kAreaFont, &font), 1);
    print::EndorsementRectangle back{};
    ASSERT_EQ(printer_.GetVEAreaProperty(1, print::kAreaRectangle, &back), 1);
    EXPECT_EQ(back.right, 100);
    ASSERT_EQ(printer_.SetVE(1, "PAID", nullptr, 0), 1);
    EXPECT_TRUE(printer_.PrintDataAvailable());
    // An area past the eighth is refused.
    EXPECT_EQ(printer_.SetVE(9, "PAID", nullptr, 0), 0);
    EXPECT_EQ(owner_->deviceError, kDeviceErrorWrongParameters);

    // The endorsement stands for the document's print data; there is no ink to send.
    EXPECT_TRUE(printer_.TakeDataReady());
    EXPECT_FALSE(printer_.TakeDataReady());
    EXPECT_EQ(printer_.SendNextJob(false, 0, nullptr), print::JobSending::Sent);
    EXPECT_TRUE(PrinterState().jobs.empty());
    // The feeding start takes it into the active list; the compression thread's endorsement step
    // draws it into the document's rear image.
    printer_.TakeNextVirtualEndorsement();
    CompressionSide compression(printer_);
    compression::CDocumentWaits waits(compression, 0);
    // A cheque's rear at 200 dpi, 1700 x 800 pixels (216 x 102 mm).
    std::vector<uint8_t> rear = printtest::MakeGreyDib(1700, 800, 255, 200);
    ASSERT_EQ(waits.WaitForVirtualEndorsement(7, 0), 1);
    waits.ApplyVirtualEndorsement(7, 0, rear.data());
    waits.ReleaseVirtualEndorsement(7, 0);
    EXPECT_EQ(printer_.ActiveEndorsement(), nullptr);
    // The area: columns 157 (20 mm) to 912 (100 mm from the right), rows 563 (30 mm up) to 721.
    EXPECT_EQ(InkRuns(rear, 157, 912, 563, 721), 4);  // P, A, I, D
    EXPECT_EQ(InkRuns(rear, 0, 1699, 0, 562) + InkRuns(rear, 0, 1699, 722, 799) + InkRuns(rear, 0, 156, 0, 799) +
                  InkRuns(rear, 913, 1699, 0, 799),
              0);
    printer_.ResetPrinterSequence();
    EXPECT_FALSE(printer_.PrintDataAvailable());
}

class HalvoPrinterRealClock : public HalvoPrinterTest {
protected:
    HalvoPrinterRealClock() : HalvoPrinterTest(true) {}
};

// Per-document printing on the real clock: the bridge thread asks for each document's print data
// and the host gives them within the event, while the feeding thread sends each job once it is
// there; every document's job reaches the scanner once, in order.
TEST_F(HalvoPrinterRealClock, EachDocumentsJobReachesTheScannerOnceInOrder) {
    constexpr uint32_t kDocuments = 12;
    owner_printer_.settings.perDocument = true;
    owner_printer_.state = kDeviceStateFeeding;
    owner_printer_.event = 5;
    std::atomic<bool> stop{false};
    std::thread feeding([&] {
        while (!stop) {
            if (!SendQueuedJob()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (uint32_t id = 1; id <= kDocuments; ++id) {
        while (printer_.PrintDataAvailable() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        owner_printer_.bridgeId = id;
        printer_.RequestPrintData();
        EXPECT_EQ(printer_.SendPrinterDataVesk(nullptr, "X", 0, nullptr, 0, 0), 1) << id;
    }
    while (PrinterState().jobsFired < kDocuments && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    feeding.join();
    const sim::HalvoPrinterState p = PrinterState();
    ASSERT_EQ(p.jobs.size(), kDocuments);
    for (uint32_t i = 0; i < kDocuments; ++i) EXPECT_EQ(p.jobs[i].documentId, i + 1);
}

}  // namespace
}  // namespace sorvel::test
