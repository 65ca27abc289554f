// What users rely on most, held for every engine family that is built: each document a scanner
// feeds ends in exactly one terminal event (completed, or an exception naming it), whatever the
// deck's size and whatever goes wrong on the way. A family, a deck size and a fault make a row:
// every fault the simulated scanner can play (in the middle document, with documents behind it),
// the host's stop, unplug, pace and status reads, faults of the USB transfers, and the
// configurations a deck can run in (full-speed USB, cards, each colour mode). After each fault's
// run of the deck of five the operator clears what the fault left and the host starts again: a
// second deck is fed to its end.
//
// The suite runs over a feeding host of either path to the engine: its entries called directly
// (compliance_test.cpp), or the API library as a host program links it (compliance_api_test.cpp).
// `Host` feeds a deck and records what its window receives; besides the feeding host's members
// (Run, SetAnswerDelay, SetHoldAfterAnswer, OnNewDocument, ByDocument, Exceptions, Completed,
// ExpectEveryDocumentEndsOnce, ExpectEveryTakenDocumentHeard, LeftInFeeder, EveryDocumentEnded,
// FedAllItCan, Scanner, Unplug) it offers:
//   UseEngine(library, engineType, engineKey)  the family's engine, by its library or the API's
//       engine type, and its settings;
//   StopFeeding(), ReadFullPocketStatus(uint32_t*)  the calls;
//   WaitForAnnouncement(id)  the new-document event of `id` reached the window;
//   Feeding()  the device's state is feeding;
//   WaitUntilOnLine(limitMs), WaitUntilNotFeeding(), WaitUntilReady()  the device's state (ready: on
//       line, or connected again and waiting for its parameters);
//   GoOnLine(), FreeTrack(), StartFeeding()  the calls of a restart, Replug(description) the
//       scanner plugged in again;
//   LeaveLogOff()  the engine logs nothing more to the test.
#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/engine/FeedingRun.h"
#include "device/ErrorCodes.h"
#include "platform/clock.h"
#include "halvo/sim/HalvoScanner.h"
#include "page/sim/PageScanner.h"
#include "quirn/sim/QuirnScanner.h"
#include "sim/FaultPlan.h"
#include "sim/ScannerDescription.h"
#include "sim/ScannerModel.h"
#include "support/WaitFor.h"

namespace sorvel::test {

// A fault of the first bulk read of the middle document's data of `data` (0 its magnetic
// samples, 1 its front image): the rule names the document, so it hits that read whenever the
// host hears of the document.
struct DataReadFault {
    uint32_t data;
    sim::Fault fault;
};
inline DataReadFault MicrRead(sim::Fault fault) { return {0, fault}; }
inline DataReadFault ImageRead(sim::Fault fault) { return {1, fault}; }

// What the host does when the middle document of the deck is announced.
enum class HostAction { None, Stop, Unplug, ReadStatus };

// A fault: of the middle document's deck row, of the host, of a USB transfer or of the
// scanner's plug; or a configuration of the run that must lose nothing either.
struct Fault {
    const char* name;
    const char* deckFault = nullptr;  // the middle document's fault= setting
    const char* middleRow = nullptr;  // the middle document's row, when not a plain cheque
    HostAction action = HostAction::None;
    DWORD answerDelayMs = 0;      // a host slow to answer each event
    DWORD holdAfterAnswerMs = 0;  // a host that, having answered an event, goes on with it
    FeedingRun run = {};
    bool fullSpeed = false;  // the family's scanner on a full-speed bus
    // A fault of a transfer the scanner plays on the middle document's data.
    std::optional<DataReadFault> transfer = std::nullopt;
    uint32_t exception = 0;  // reported for the fault, when not 0
    // Or one of these: the scanner is lost, and the thread that speaks to it first names the
    // document (its image read, its last-document read, its pocket command).
    std::vector<uint32_t> orExceptions = {};
    bool everyDocumentCompletes = false;
    bool everyAnnouncedCompletes = false;  // each document the host heard of completes
    bool longDeck = false;                 // also runs over the long deck
};

inline constexpr const char* kCard = "card lines=64 micr=640";
// The longest document a deck holds: about 42 cm at 300 lines per inch.
inline constexpr const char* kVeryLongCheque = "cheque lines=5000 micr=640";

// What a document can end with when the scanner goes while its images are read.
inline const std::vector<uint32_t> kScannerLostExceptions = {kDeviceErrorLastDocumentId, kDeviceErrorSetPocket};

// The faults of the bulk reads of the middle document's magnetic samples, rows of every family
// whose runs read the magnetic code line (below).
inline const Fault kMicrReadTimeout{.name = "micr read timeout",
                                    .transfer = MicrRead({sim::FaultKind::Timeout}),
                                    .exception = kDeviceErrorMicrWaveformChunk};
inline const Fault kMicrShortRead{
    .name = "micr short read", .transfer = MicrRead({sim::FaultKind::ShortRead, 24}), .everyDocumentCompletes = true};
inline const Fault kMicrReadStall{.name = "micr read stall",
                                  .transfer = MicrRead({sim::FaultKind::Stall}),
                                  .exception = kDeviceErrorMicrWaveformChunk};
inline const Fault kMicrReadKitError{.name = "micr read kit error",
                                     .transfer = MicrRead({sim::FaultKind::KitError, 0, 5}),
                                     .exception = kDeviceErrorMicrWaveformChunk};
inline const Fault kMicrReadDisconnect{.name = "micr read disconnect",
                                       .transfer = MicrRead({sim::FaultKind::Disconnect, 100}),
                                       .exception = kDeviceErrorMicrWaveformChunk};

inline const Fault kFaults[] = {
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
    // The code line never comes: the magnetic exception ends the document and the run.
    {.name = "no micr", .deckFault = "nomicr", .exception = kDeviceErrorMicr},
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
    // The host answers each event at once and goes on with it before it returns: its answers
    // (the pocket) meet the feeding step while the bridge still waits.
    {.name = "host holds its events", .holdAfterAnswerMs = 50, .everyDocumentCompletes = true},
    // The bulk reads of the middle document's data: its magnetic samples, its front image. A
    // magnetic read that fails takes the scanner from the engine, which reconnects; a failed
    // image is the acquisition error of its document. A short magnetic read is the waveform the
    // scanner had.
    kMicrReadTimeout,
    kMicrShortRead,
    kMicrReadStall,
    kMicrReadKitError,
    kMicrReadDisconnect,
    {.name = "image timeout", .transfer = ImageRead({sim::FaultKind::Timeout}), .exception = kDeviceErrorAcquisition},
    {.name = "image short read",
     .transfer = ImageRead({sim::FaultKind::ShortRead, 24}),
     .exception = kDeviceErrorAcquisition},
    {.name = "image stall", .transfer = ImageRead({sim::FaultKind::Stall}), .exception = kDeviceErrorAcquisition},
    {.name = "image kit error",
     .transfer = ImageRead({sim::FaultKind::KitError, 0, 5}),
     .exception = kDeviceErrorAcquisition},
    {.name = "image disconnect",
     .transfer = ImageRead({sim::FaultKind::Disconnect, 100}),
     .exception = kDeviceErrorAcquisition,
     .orExceptions = kScannerLostExceptions},
    // The scanner loses power in the middle of an image and comes back as it powers up.
    {.name = "image power cut",
     .transfer = ImageRead({sim::FaultKind::PowerCut, 100}),
     .exception = kDeviceErrorAcquisition,
     .orExceptions = kScannerLostExceptions},
    // Configurations.
    {.name = "full speed", .run = {.hostChoosesPockets = false}, .fullSpeed = true, .everyDocumentCompletes = true},
    {.name = "full speed host pockets", .fullSpeed = true, .everyDocumentCompletes = true},
    {.name = "card", .middleRow = kCard, .everyDocumentCompletes = true},
    {.name = "colour", .run = {.frontFormat = 6}, .everyDocumentCompletes = true},
    {.name = "red dropout", .run = {.frontFormat = 7}, .everyDocumentCompletes = true},
    {.name = "green dropout", .run = {.frontFormat = 8}, .everyDocumentCompletes = true},
    {.name = "blue dropout", .run = {.frontFormat = 9}, .everyDocumentCompletes = true},
    {.name = "infrared dropout", .run = {.frontFormat = 15}, .everyDocumentCompletes = true},
    // Sides read in packets while the scanner still takes them: a very long document among
    // very long documents, a card taken in true colour among cheques.
    {.name = "very long document",
     .middleRow = kVeryLongCheque,
     .run = {.veryLongDocuments = true},
     .everyDocumentCompletes = true},
    {.name = "card true colour", .middleRow = kCard, .run = {.trueColourCards = true}, .everyDocumentCompletes = true},
};

// The Halvo scanner's faults. It feeds by hand only: a run waits for more paper until the host
// stops it, and a document that does not leave the feeder is given up (no retry). A jam, a double
// feed and the cover end the run; a full pocket keeps the feeder waiting, with no exception, until
// the host stops; its sides and its magnetic samples come on a bulk pipe each. The API reads no
// status of its scanner while it feeds, so that it has no row of the host's status reads.
inline const Fault kHalvoFaults[] = {
    {.name = "none", .everyDocumentCompletes = true, .longDeck = true},
    {.name = "stop", .action = HostAction::Stop, .everyAnnouncedCompletes = true, .longDeck = true},
    {.name = "jam", .deckFault = "jam@images", .exception = kDeviceErrorSorterErrorPending, .longDeck = true},
    {.name = "jam at feed", .deckFault = "jam@feed", .exception = kDeviceErrorSorterErrorPending},
    {.name = "jam when fed", .deckFault = "jam@fed", .exception = kDeviceErrorSorterErrorPending},
    {.name = "jam at length", .deckFault = "jam@length", .exception = kDeviceErrorSorterErrorPending},
    {.name = "jam at micr", .deckFault = "jam@micr", .exception = kDeviceErrorSorterErrorPending},
    {.name = "jam at pocket", .deckFault = "jam@pocket", .exception = kDeviceErrorSorterErrorPending},
    {.name = "double feed", .deckFault = "doublefeed", .exception = kDeviceErrorSorterErrorPending, .longDeck = true},
    {.name = "feed failure", .deckFault = "feedfailure:1", .exception = kDeviceErrorFeedDoneTimeout},
    {.name = "full up feeder", .deckFault = "fullupfeeder", .exception = kDeviceErrorFeedDoneTimeout},
    {.name = "full pocket", .deckFault = "fullpocket"},
    {.name = "cover open", .deckFault = "coveropen", .exception = kDeviceErrorCoverOpened},
    {.name = "lost front", .deckFault = "lost@front", .exception = kDeviceErrorAcquisition},
    {.name = "lost rear", .deckFault = "lost@rear", .exception = kDeviceErrorAcquisition},
    {.name = "unplug", .action = HostAction::Unplug, .longDeck = true},
    {.name = "slow host", .answerDelayMs = 50, .everyDocumentCompletes = true},
    {.name = "host holds its events", .holdAfterAnswerMs = 50, .everyDocumentCompletes = true},
    kMicrReadTimeout,
    kMicrShortRead,
    kMicrReadStall,
    kMicrReadKitError,
    kMicrReadDisconnect,
    {.name = "image timeout", .transfer = ImageRead({sim::FaultKind::Timeout}), .exception = kDeviceErrorAcquisition},
    {.name = "image short read",
     .transfer = ImageRead({sim::FaultKind::ShortRead, 24}),
     .exception = kDeviceErrorAcquisition},
    {.name = "image stall", .transfer = ImageRead({sim::FaultKind::Stall}), .exception = kDeviceErrorAcquisition},
    {.name = "image kit error",
     .transfer = ImageRead({sim::FaultKind::KitError, 0, 5}),
     .exception = kDeviceErrorAcquisition},
    {.name = "image disconnect",
     .transfer = ImageRead({sim::FaultKind::Disconnect, 100}),
     .exception = kDeviceErrorAcquisition,
     .orExceptions = {kDeviceErrorLastDocumentId}},
    {.name = "image power cut",
     .transfer = ImageRead({sim::FaultKind::PowerCut, 100}),
     .exception = kDeviceErrorAcquisition,
     .orExceptions = {kDeviceErrorLastDocumentId}},
    {.name = "full speed", .fullSpeed = true, .everyDocumentCompletes = true},
    {.name = "card", .middleRow = kCard, .everyDocumentCompletes = true},
    {.name = "colour", .run = {.frontFormat = 6}, .everyDocumentCompletes = true},
    {.name = "red dropout", .run = {.frontFormat = 7}, .everyDocumentCompletes = true},
    {.name = "green dropout", .run = {.frontFormat = 8}, .everyDocumentCompletes = true},
    {.name = "blue dropout", .run = {.frontFormat = 9}, .everyDocumentCompletes = true},
    // A front in true colour takes both sides in true colour, read in one transfer.
    {.name = "true colour", .run = {.frontFormat = 12}, .everyDocumentCompletes = true},
    {.name = "very long document",
     .middleRow = kVeryLongCheque,
     .run = {.veryLongDocuments = true},
     .everyDocumentCompletes = true},
};

// The page scanner's faults: the Halvo scanner's, whose feeding it shares, with the jam codes its
// jam details name (the run ends with the jam's exception whatever the code), a full page and a
// run of two passes a cheque. On a full-speed bus the page scanner takes no image: its host asks
// for none. Its colour row asks for a JPEG in true colour: a fast-colour image alone in its pass
// is taken in grey, as the page scanner merges the two images of a pass; its rows in true colour
// run without the magnetic line, which the page scanner refuses beside a true-colour first pass.
inline const std::vector<Fault> kPageFaults = [] {
    std::vector<Fault> faults(std::begin(kHalvoFaults), std::end(kHalvoFaults));
    for (Fault& fault : faults) {
        if (fault.fullSpeed) fault.run.noImages = true;
        if (std::string_view(fault.name) == "colour") fault.run.frontFormat = 11;
        // The page scanner reads no magnetic line beside a true-colour first pass.
        if (fault.run.frontFormat == 11 || fault.run.frontFormat == 12) fault.run.micrEnable = 0;
    }
    faults.push_back(
        {.name = "jam doc too long", .deckFault = "jam@images:3", .exception = kDeviceErrorSorterErrorPending});
    faults.push_back(
        {.name = "jam format refused", .deckFault = "jam@pocket:8", .exception = kDeviceErrorSorterErrorPending});
    faults.push_back({.name = "page", .middleRow = "page plain", .everyDocumentCompletes = true});
    // Every cheque through the image sensors twice, franked on its way.
    faults.push_back({.name = "two passes", .run = {.frankedFront = true}, .everyDocumentCompletes = true});
    return faults;
}();

// An engine library, the simulated scanner of its family and the faults that scanner plays.
struct Family {
    const char* name;
    const char* engine;     // its library
    int engineType;         // its engine type in the API library
    std::string engineKey;  // its settings
    sim::ScannerDescription scanner;
    sim::ScannerDescription fullSpeedScanner;  // the same on a full-speed (USB 1.1) bus
    std::span<const Fault> faults;
    uint8_t feedingMode = 0;  // the run's (FeedingRun)
    uint32_t micrEnable = 1;  // the run's (FeedingRun)
    // The run waits for more paper once the feeders are empty: the host stops it.
    bool handFed = false;
    // The API has no free-track call for its engine: the operator takes the documents out of the
    // track by hand.
    bool clearsTrackByHand = false;
    // The bulk IN pipe of the magnetic samples, the front and the rear.
    std::array<uint32_t, 3> dataPipes = {0x81, 0x81, 0x81};
    bool engineEntries = true;  // a host may load its engine and call its entries directly
};
// The page scanner feeds as the Halvo scanner does, by hand, through the API only.
inline const Family kPageFamily = {
    .name = "LxA4Engine",
    .engine = "",
    .engineType = 4,
    .engineKey = "Software\\Corvan\\SorvelApi\\LxA4Engine",
    .scanner = sim::kPageScanner,
    .fullSpeedScanner = sim::kPageFullSpeedScanner,
    .faults = kPageFaults,
    .feedingMode = 1,
    .micrEnable = 1,
    .handFed = true,
    .clearsTrackByHand = true,
    .dataPipes = {halvo::ReadEndpoint(0), halvo::ReadEndpoint(1), halvo::ReadEndpoint(2)},
    .engineEntries = false};
// The Tavik engine is built from the page-scanner sources and feeds as the page scanner does.
inline const Family kTavikFamily = [] {
    Family f = kPageFamily;
    f.name = "TkEngine";
    f.engineType = 3;
    f.engineKey = "Software\\Corvan\\SorvelApi\\TkEngine";
    f.scanner = sim::kTavikScanner;
    f.fullSpeedScanner = sim::kTavikFullSpeedScanner;
    return f;
}();
inline const Family kFamilies[] = {
    {"QnEngine", SORVEL_QN_ENGINE, 6, kEngineKey, sim::kQuirnScanner, sim::kQuirnFullSpeedScanner, kFaults},
    {.name = "HvEngine",
     .engine = "",
     .engineType = 2,
     .engineKey = "Software\\Corvan\\SorvelApi\\HvEngine",
     .scanner = sim::kHalvoScanner,
     .fullSpeedScanner = sim::kHalvoFullSpeedScanner,
     .faults = kHalvoFaults,
     .feedingMode = 1,
     .micrEnable = 1,
     .handFed = true,
     .clearsTrackByHand = true,
     .dataPipes = {halvo::ReadEndpoint(0), halvo::ReadEndpoint(1), halvo::ReadEndpoint(2)},
     .engineEntries = false},
    kPageFamily,
    kTavikFamily,
};

inline void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }
inline void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

inline const int kDeckSizes[] = {1, 2, 3, 5, 8};
inline constexpr int kLongDeck = 89;
// How long a deck may take to feed on the scanner's clock: at the scanner's rated pace the long
// deck takes about 55 s, and a loaded machine stretches the engine's waits on that clock too.
inline DWORD DeckLimitMs(int size) { return std::max<DWORD>(60000, static_cast<DWORD>(size) * 2000); }
// The deck after which each fault's row starts again with a second deck (the rows of the API
// path and of the real clock have it too).
inline constexpr int kRestartedDeck = 5;

using Row = std::tuple<Family, int, Fault>;

// Every family with each of its faults over every deck size, and over the long deck the faults
// marked; through the engine's entries only the families whose engine a host may call so.
inline std::vector<Row> Rows(bool throughApi) {
    std::vector<Row> rows;
    for (const Family& family : kFamilies) {
        if (!throughApi && !family.engineEntries) continue;
        for (int size : kDeckSizes)
            for (const Fault& fault : family.faults) rows.emplace_back(family, size, fault);
        for (const Fault& fault : family.faults)
            if (fault.longDeck) rows.emplace_back(family, kLongDeck, fault);
    }
    return rows;
}

inline std::string Name(const std::string& text) {
    std::string name = text;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

template <typename Host>
class ComplianceOver : public Host, public ::testing::WithParamInterface<Row> {
protected:
    void FeedRow() {
        const auto& [family, size, fault] = this->GetParam();
        const uint32_t middle = static_cast<uint32_t>(size + 1) / 2;
        std::string deck = Cheques(middle - 1);
        deck += std::string(fault.middleRow ? fault.middleRow : kPlaceholderCheque) +
                (fault.deckFault ? std::string(" fault=") + fault.deckFault : "") + "\n";
        deck += Cheques(size - static_cast<int>(middle));

        this->UseEngine(family.engine, family.engineType, family.engineKey);
        this->SetAnswerDelay(fault.answerDelayMs);
        this->SetHoldAfterAnswer(fault.holdAfterAnswerMs);
        if (fault.action == HostAction::Stop) {
            this->OnNewDocument(middle, [this] { EXPECT_EQ(this->StopFeeding(), 1); });
        } else if (fault.action == HostAction::ReadStatus) {
            this->OnNewDocument(middle, [this] {
                uint32_t full = 0;
                for (int read = 0; read < 5; ++read) {
                    EXPECT_EQ(this->ReadFullPocketStatus(&full), 1);
                    Sleep(40);
                }
            });
        }
        FeedingRun run = fault.run;
        run.feedingMode = family.feedingMode;
        // The family's code line, unless the row's scanner reads none beside its images.
        run.micrEnable = fault.run.micrEnable ? family.micrEnable : 0;
        this->Run(deck, run, fault.fullSpeed ? family.fullSpeedScanner : family.scanner);
        if (this->HasFatalFailure()) return;
#if defined(SORVEL_TEST_REAL_CLOCK) && defined(__SANITIZE_THREAD__)
        // Each line logged to the test takes the log's lock, through which ThreadSanitizer takes
        // any two threads that log for ordered, and misses their races: the rows it checks on
        // the real clock feed as a host without a log does.
        this->LeaveLogOff();
#endif
        // Armed as feeding starts, long before the scanner has the middle document's data.
        if (fault.transfer) {
            ASSERT_TRUE(this->Scanner());
            sim::FaultTarget read = sim::FaultTarget::DataRead(middle, fault.transfer->data);
            read.number = family.dataPipes[fault.transfer->data];
            this->Scanner()->Faults().Add({read, fault.transfer->fault});
        }

        if (fault.action == HostAction::Unplug) {
            ASSERT_TRUE(this->WaitForAnnouncement(middle));
            this->Unplug();
            ASSERT_TRUE(this->WaitUntilNotFeeding());
        } else if (fault.transfer && !(family.handFed && fault.everyDocumentCompletes)) {
            // A transfer that fails for good can take the scanner from the engine.
            ASSERT_TRUE(this->WaitUntilNotFeeding());
        } else {
            ASSERT_TRUE(WaitForTheRunsEnd(family, DeckLimitMs(size)));
            ExpectNoDocumentUnheardOf(static_cast<size_t>(size));
        }
        this->ExpectEveryDocumentEndsOnce();
        if (fault.everyAnnouncedCompletes) {
            EXPECT_EQ(this->Completed(), this->ByDocument().size());
        }
        if (fault.everyDocumentCompletes) {
            EXPECT_EQ(this->Completed(), static_cast<size_t>(size));
            EXPECT_EQ(this->ByDocument().size(), static_cast<size_t>(size));
        }
        if (fault.exception) {
            // Reported as the run ends: the exception may still be on its way to the window.
            std::vector<uint32_t> expected = fault.orExceptions;
            expected.push_back(fault.exception);
            const auto reported = ::testing::Contains(::testing::AnyOfArray(expected));
            WaitFor([&] { return ::testing::Value(this->Exceptions(), reported); }, 5000);
            EXPECT_THAT(this->Exceptions(), reported);
        }
        if (size == kRestartedDeck)
            RestartWithSecondDeck(family, fault.fullSpeed ? family.fullSpeedScanner : family.scanner);
    }

private:
    // The device on line again once its run ended: by itself, or for a hand-fed family, stopped
    // by the host once the scanner fed all it can and every document the host heard of ended.
    bool WaitForTheRunsEnd(const Family& family, DWORD limitMs = 60000) {
        if (family.handFed) {
            // As long as documents keep coming: a long deck takes longer than one wait.
            const auto done = [&] { return !this->Feeding() || (this->FedAllItCan() && this->EveryDocumentEnded()); };
            for (size_t heard = 0; !WaitFor(done) && this->ByDocument().size() > heard;)
                heard = this->ByDocument().size();
            // The run may end by itself meanwhile: the stop is then not needed.
            if (this->Feeding()) this->StopFeeding();
        }
        return this->WaitUntilOnLine(limitMs);
    }

    static constexpr size_t kSecondDeck = 2;

    // The operator clears what the fault left (plugs the scanner in again, closes the cover,
    // empties the pockets, takes the first deck's documents out of the feeder and loads a second
    // deck), presses Eject, and the host starts feeding again: every document of the second deck
    // is fed and completes, and every document of both runs ends once.
    void RestartWithSecondDeck(const Family& family, const sim::ScannerDescription& description) {
        if (!this->Scanner()) this->Replug(description);
        ASSERT_TRUE(this->WaitUntilReady());
        const size_t heard = this->ByDocument().size(), completed = this->Completed();
        std::string error;
        auto deck = sim::DocumentDeck::Parse(Cheques(kSecondDeck), 29, &error);
        ASSERT_TRUE(deck) << error;
        this->Scanner()->Inspect([&](sim::CommonState& s) {
            s.track.CloseCover();
            s.track.EmptyPockets();
            if (family.clearsTrackByHand) s.ClearTrackByHand();
            s.deck = sim::DocumentDeck{};
            s.cards = sim::DocumentDeck{};
            sim::LoadFeeders(std::move(*deck), s.deck, s.cards);
        });
        ASSERT_EQ(this->GoOnLine(), 1);
        if (!family.clearsTrackByHand) {
            ASSERT_EQ(this->FreeTrack(), 1);
        }
        ASSERT_EQ(this->StartFeeding(), 1);
        ASSERT_TRUE(WaitForTheRunsEnd(family));
        this->ExpectEveryDocumentEndsOnce();
        EXPECT_EQ(this->ByDocument().size(), heard + kSecondDeck);
        EXPECT_EQ(this->Completed(), completed + kSecondDeck) << "a document of the second deck did not complete";
        EXPECT_EQ(this->LeftInFeeder(), 0u);
    }

    // Every document the scanner took from its feeders was heard of, and the deck's documents
    // are all taken or still in the feeder.
    void ExpectNoDocumentUnheardOf(size_t size) {
        const size_t taken = this->ExpectEveryTakenDocumentHeard();
        EXPECT_EQ(taken, size - this->LeftInFeeder());
    }
};

inline std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    const Family& family = std::get<0>(info.param);
    const Fault& fault = std::get<2>(info.param);
    return Name(std::string(family.name) + "_" + std::to_string(std::get<1>(info.param)) + "_" + fault.name);
}

}  // namespace sorvel::test
