// What users rely on most, held for every engine family that is built: each document a scanner
// feeds ends in exactly one terminal event (completed, or an exception naming it), whatever the
// deck's size and whatever goes wrong on the way. A family, a deck size and a fault make a row:
// every fault the simulated scanner can play (in the middle document, with documents behind it),
// the host's stop, unplug, pace and status reads, faults of the USB transfers, and the
// configurations a deck can run in (full-speed USB, cards, each colour mode).
#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "FeedingHost.h"
#include "device/DeviceState.h"
#include "device/DocumentRecord.h"
#include "device/ErrorCodes.h"
#include "entry/DeviceOperationEntries.h"
#include "sim/FaultPlan.h"

namespace sorvel::test {
namespace {

// An engine library and the simulated scanner of its family.
struct Family {
    const char* name;
    const char* engine;
    sim::ScannerDescription scanner;
    sim::ScannerDescription fullSpeedScanner;  // the same on a full-speed (USB 1.1) bus
};
const Family kFamilies[] = {
    {"QnEngine", SORVEL_QN_ENGINE, sim::kQuirnScanner, sim::kQuirnFullSpeedScanner},
};

// What the host does when the middle document of the deck is announced.
enum class HostAction { None, Stop, Unplug, ReadStatus };

// A fault: of the middle document's deck row, of the host, of a USB transfer or of the
// scanner's plug; or a configuration of the run that must lose nothing either.
struct Fault {
    const char* name;
    const char* deckFault = nullptr;  // the middle document's fault= setting
    const char* middleRow = nullptr;  // the middle document's row, when not a plain cheque
    HostAction action = HostAction::None;
    DWORD answerDelayMs = 0;           // a host slow to answer each event
    FeedingRun run = {};
    bool fullSpeed = false;            // the family's scanner on a full-speed bus
    // A transfer fault the scanner plays once the middle document is announced.
    std::optional<sim::FaultRule> transfer = std::nullopt;
    uint32_t exception = 0;            // reported for the fault, when not 0
    bool everyDocumentCompletes = false;
    bool everyAnnouncedCompletes = false;  // each document the host heard of completes
    bool longDeck = false;                 // also runs over the long deck
};

// A fault of the bulk IN pipe, `skip` reads after the middle document's announcement.
sim::FaultRule BulkRead(sim::Fault fault, uint32_t skip) { return {sim::FaultTarget::Bulk(0x81), fault, skip}; }

constexpr const char* kCard = "card lines=64 micr=640";

const Fault kFaults[] = {
    {.name = "none", .everyDocumentCompletes = true, .longDeck = true},
    {.name = "stop", .action = HostAction::Stop, .everyAnnouncedCompletes = true, .longDeck = true},
    // Jams at every place a document can stop, each with the documents behind it.
    {.name = "jam", .deckFault = "jam@images", .exception = kDeviceErrorSorterErrorPending, .longDeck = true},
    {.name = "jam at feed", .deckFault = "jam@feed", .exception = kDeviceErrorSorterErrorPending},
    {.name = "jam when fed", .deckFault = "jam@fed", .exception = kDeviceErrorSorterErrorPending},
    {.name = "jam at length", .deckFault = "jam@length", .exception = kDeviceErrorSorterErrorPending},
    {.name = "jam at micr", .deckFault = "jam@micr", .exception = kDeviceErrorSorterErrorPending},
    {.name = "jam at pocket", .deckFault = "jam@pocket", .exception = kDeviceErrorSorterErrorPending},
    {.name = "double feed", .deckFault = "doublefeed", .exception = kDeviceErrorSorterErrorPending, .longDeck = true},
    {.name = "feed failure retried", .deckFault = "feedfailure:2", .everyDocumentCompletes = true},
    {.name = "feed failure", .deckFault = "feedfailure:3", .exception = kDeviceErrorFeedFailure},
    {.name = "full up feeder", .deckFault = "fullupfeeder", .exception = kDeviceErrorFeedFailure},
    {.name = "full pocket", .deckFault = "fullpocket", .exception = kDeviceErrorFullPocket},
    {.name = "cover open", .deckFault = "coveropen", .exception = kDeviceErrorCoverOpened},
    {.name = "lost front", .deckFault = "lost@front", .exception = kDeviceErrorAcquisition},
    {.name = "lost rear", .deckFault = "lost@rear", .exception = kDeviceErrorAcquisition},
    {.name = "no micr", .deckFault = "nomicr", .everyDocumentCompletes = true},
    // The rear image's document stays 0 for every read: the run ends with the acquisition error.
    {.name = "rear id zero", .deckFault = "rearzero", .exception = kDeviceErrorAcquisition},
    {.name = "rear id zero once", .deckFault = "rearzero:1", .everyDocumentCompletes = true},
    // The host.
    {.name = "unplug", .action = HostAction::Unplug, .longDeck = true},
    // The scanner sorts by itself, so that only the host's pace holds the documents back.
    {.name = "slow host",
     .answerDelayMs = 50,
     .run = {.hostChoosesPockets = false},
     .everyDocumentCompletes = true,
     .longDeck = true},
    {.name = "status reads", .action = HostAction::ReadStatus, .everyDocumentCompletes = true},
    // The bulk reads from the middle document on: its magnetic samples come first (a read and
    // the rest of its block), its front image next. A magnetic read that fails takes the scanner
    // from the engine, which reconnects; a failed image is the acquisition error of its document.
    // A short magnetic read is the waveform the scanner had.
    {.name = "micr read timeout", .transfer = BulkRead({sim::FaultKind::Timeout}, 0), .exception = kDeviceErrorMicrWaveformChunk},
    {.name = "micr short read", .transfer = BulkRead({sim::FaultKind::ShortRead, 24}, 0), .everyDocumentCompletes = true},
    {.name = "micr read stall", .transfer = BulkRead({sim::FaultKind::Stall}, 0), .exception = kDeviceErrorMicrWaveformChunk},
    {.name = "micr read kit error", .transfer = BulkRead({sim::FaultKind::KitError, 0, 5}, 0), .exception = kDeviceErrorMicrWaveformChunk},
    {.name = "micr read disconnect", .transfer = BulkRead({sim::FaultKind::Disconnect, 100}, 0), .exception = kDeviceErrorMicrWaveformChunk},
    {.name = "image timeout", .transfer = BulkRead({sim::FaultKind::Timeout}, 2), .exception = kDeviceErrorAcquisition},
    {.name = "image short read", .transfer = BulkRead({sim::FaultKind::ShortRead, 24}, 2), .exception = kDeviceErrorAcquisition},
    {.name = "image stall", .transfer = BulkRead({sim::FaultKind::Stall}, 2), .exception = kDeviceErrorAcquisition},
    {.name = "image kit error", .transfer = BulkRead({sim::FaultKind::KitError, 0, 5}, 2), .exception = kDeviceErrorAcquisition},
    {.name = "image disconnect", .transfer = BulkRead({sim::FaultKind::Disconnect, 100}, 2), .exception = kDeviceErrorAcquisition},
    // Configurations.
    {.name = "full speed", .run = {.hostChoosesPockets = false}, .fullSpeed = true, .everyDocumentCompletes = true},
    {.name = "full speed host pockets", .fullSpeed = true, .everyDocumentCompletes = true},
    {.name = "card", .middleRow = kCard, .everyDocumentCompletes = true},
    {.name = "colour", .run = {.frontFormat = 6}, .everyDocumentCompletes = true},
    {.name = "red dropout", .run = {.frontFormat = 7}, .everyDocumentCompletes = true},
    {.name = "green dropout", .run = {.frontFormat = 8}, .everyDocumentCompletes = true},
    {.name = "blue dropout", .run = {.frontFormat = 9}, .everyDocumentCompletes = true},
    {.name = "infrared dropout", .run = {.frontFormat = 15}, .everyDocumentCompletes = true},
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

const int kDeckSizes[] = {1, 2, 3, 5, 8};
constexpr int kLongDeck = 89;

using Row = std::tuple<Family, int, Fault>;

// Every family with every fault over every deck size, and over the long deck the faults marked.
std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (const Family& family : kFamilies) {
        for (int size : kDeckSizes)
            for (const Fault& fault : kFaults) rows.emplace_back(family, size, fault);
        for (const Fault& fault : kFaults)
            if (fault.longDeck) rows.emplace_back(family, kLongDeck, fault);
    }
    return rows;
}

std::string Name(const std::string& text) {
    std::string name = text;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

class Compliance : public FeedingHost, public ::testing::WithParamInterface<Row> {
protected:
    // No document reached a pocket without the host hearing of it; one that the run left in
    // the track unheard of is there to be freed, and the device's status says so.
    void ExpectNoDocumentUnheardOf(size_t size) {
        const auto [pocketed, inTrack] = Scanner()->Inspect(
            [](sim::ScannerState& s) { return std::make_pair(s.track.Pocketed(), s.track.InTrack()); });
        const auto heard = ByDocument();
        for (const sim::PocketedDocument& p : pocketed)
            EXPECT_EQ(heard.count(p.id), 1u) << "document " << p.id << " reached its pocket unheard of";
        EXPECT_EQ(pocketed.size() + inTrack, size - LeftInFeeder());
        if (heard.size() < pocketed.size() + inTrack) {
            unsigned char status = 0;
            ASSERT_EQ(Entry<decltype(&devfunc082)>("devfunc082")(id_, &status), 1);
            EXPECT_NE(status, 0) << "a document is left in the track and the device says it is ready";
        }
    }
};

TEST_P(Compliance, EveryFedDocumentEndsInExactlyOneTerminalEvent) {
    const auto& [family, size, fault] = GetParam();
    const uint32_t middle = static_cast<uint32_t>(size + 1) / 2;
    std::string deck = Cheques(middle - 1);
    deck += std::string(fault.middleRow ? fault.middleRow : kPlaceholderCheque) +
            (fault.deckFault ? std::string(" fault=") + fault.deckFault : "") + "\n";
    deck += Cheques(size - static_cast<int>(middle));

    enginePath_ = family.engine;
    SetAnswerDelay(fault.answerDelayMs);
    if (fault.action == HostAction::Stop) {
        OnNewDocument(middle, [this] { EXPECT_EQ(Entry<decltype(&devfunc035)>("devfunc035")(id_), 1); });
    } else if (fault.action == HostAction::ReadStatus) {
        OnNewDocument(middle, [this] {
            uint32_t full = 0;
            for (int read = 0; read < 5; ++read) {
                EXPECT_EQ(Entry<decltype(&devfunc102)>("devfunc102")(id_, &full), 1);
                Sleep(40);
            }
        });
    } else if (fault.transfer) {
        OnNewDocument(middle, [this, rule = *fault.transfer] {
            if (auto scanner = Scanner()) scanner->Faults().Add(rule);
        });
    }
    Run(deck, fault.run, fault.fullSpeed ? family.fullSpeedScanner : family.scanner);
    if (HasFatalFailure()) return;

    if (fault.action == HostAction::Unplug) {
        ASSERT_TRUE(WaitForHostEvent({kHostNewDocument, middle}));
        Unplug();
        ASSERT_TRUE(WaitFor([&] { return State() != kDeviceStateFeeding; }));
    } else if (fault.transfer) {
        // A transfer that fails for good can take the scanner from the engine.
        ASSERT_TRUE(WaitFor([&] { return State() != kDeviceStateFeeding; }));
    } else {
        ASSERT_TRUE(WaitForState(kDeviceStateOnLine));
        ExpectNoDocumentUnheardOf(static_cast<size_t>(size));
    }
    ExpectEveryDocumentEndsOnce();
    if (fault.everyAnnouncedCompletes) {
        EXPECT_EQ(Completed(), ByDocument().size());
    }
    if (fault.everyDocumentCompletes) {
        EXPECT_EQ(Completed(), static_cast<size_t>(size));
        EXPECT_EQ(ByDocument().size(), static_cast<size_t>(size));
    }
    if (fault.exception) {
        // Reported as the run ends: the exception may still be on its way to the window.
        WaitFor([&] { return ::testing::Value(Exceptions(), ::testing::Contains(fault.exception)); }, 5000);
        EXPECT_THAT(Exceptions(), ::testing::Contains(fault.exception));
    }
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    const Family& family = std::get<0>(info.param);
    const Fault& fault = std::get<2>(info.param);
    return Name(std::string(family.name) + "_" + std::to_string(std::get<1>(info.param)) + "_" + fault.name);
}

INSTANTIATE_TEST_SUITE_P(Families, Compliance, ::testing::ValuesIn(Rows()), RowName);

}  // namespace
}  // namespace sorvel::test
