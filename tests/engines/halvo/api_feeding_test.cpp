// A Halvo scanner feeding as a host drives it: host -> libSorvelAPI.so -> libHvEngine.so -> the
// USB kit's sim back end -> the simulated Halvo scanner, in virtual time. Cheques and a card
// feed one at a time to their pockets, each document's events in their order; the jam, the
// cover, the double and the failed feed give their exceptions, a feed that takes nothing makes
// no document; a card goes to pocket 2; a pocket the scanner does not have, a franking that
// does not fit the document, a stop before the first document and a pause the scanner refuses
// end as the device says; a run that ends on line leaves no image buffer committed; a start
// makes the run's folders.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "halvo/protocol/Requests.h"
#include "halvo/sim/HalvoScanner.h"
#include "platform/folders.h"
#include "support/api/ScannerHost.h"
#include "support/engine/FedDocuments.h"

namespace sorvel::test {
namespace {

const std::string kHalvoKey = "Software\\Corvan\\SorvelApi\\HvEngine";
// Drawn documents on the track, whose sides the engine finds and cuts out.
constexpr const char* kCheque = "cheque";
constexpr uint32_t kSerial = 223344556;

class HalvoFeedingThroughTheApi : public ScannerHost {
protected:
    HalvoFeedingThroughTheApi() {
        // Without the recognition libraries a Halvo device starts only when its settings allow
        // it.
        WriteApiSettings({}, {{kHalvoKey, {}},
                              {kHalvoKey + "\\Micr+Ocr",
                               {{"AllowMissingCorvanOCR", 1u}, {"LibraryPath", std::string("/nonexistent")}}}});
    }
    ~HalvoFeedingThroughTheApi() override {
        if (device_.Id()) ShutDown(device_.Id());
    }

    // Plugs the scanner in with `deck`, starts it and, unless `start` is false, starts feeding:
    // hand-fed (the only Halvo feeding mode), without the magnetic code line.
    void StartWith(const std::string& deck, bool start = true,
                   const sim::ScannerDescription& scanner = sim::kHalvoScanner) {
        Plug(kSerial, deck, scanner);
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, EngineTypeHalvo));
        if (!start) return;
        FeedingRun run;
        run.feedingMode = 1;
        run.micrEnable = 0;
        Feed(device_, run);
    }
    // The host stops the run once `count` documents completed (the Halvo feeder waits for more
    // paper until then) and waits until the device is on line again.
    void StopAfter(size_t count) {
        ASSERT_TRUE(device_.WaitForCompleted(count));
        EXPECT_EQ(StopFeeding(device_.Id()), 1);
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    }
    // The host stops the run once `count` documents ended (completed or with an exception).
    void StopAfterEnds(size_t count) {
        ASSERT_TRUE(WaitFor([&] { return Ends() >= count; }));
        EXPECT_EQ(StopFeeding(device_.Id()), 1);
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    }
    // The events of each document, in their order (the images, and exceptions that name no
    // document, aside).
    std::map<uint32_t, std::vector<WPARAM>> ByDocument() const {
        std::map<uint32_t, std::vector<WPARAM>> by;
        for (const auto& [code, value] : device_.Events().Events()) {
            if (code == DeviceEventConnected || code == DeviceEventDisconnected) continue;
            if (code == DeviceEventImages || code == DeviceEventSnippets || code == DeviceEventImageForDecision)
                continue;
            const uint32_t id =
                code == DeviceEventException ? static_cast<uint32_t>(value) >> 16 : static_cast<uint32_t>(value);
            if (id) by[id].push_back(code);
        }
        return by;
    }
    size_t Ends() const {
        size_t ends = 0;
        for (const auto& [id, events] : ByDocument())
            for (WPARAM code : events) ends += code == DeviceEventDocCompleted || code == DeviceEventException;
        return ends;
    }
    // Every document the host heard of ended once, with nothing of it after its end. The ends
    // of the documents a run's end frees reach the host after the device is on line again.
    void ExpectEveryDocumentEndsOnce() const {
        WaitFor([&] {
            for (const auto& [id, events] : ByDocument())
                if (std::none_of(events.begin(), events.end(), [](WPARAM code) {
                        return code == DeviceEventDocCompleted || code == DeviceEventException;
                    }))
                    return false;
            return true;
        });
        for (const auto& [id, events] : ByDocument()) {
            ASSERT_FALSE(events.empty());
            const auto ends = std::count_if(events.begin(), events.end(), [](WPARAM code) {
                return code == DeviceEventDocCompleted || code == DeviceEventException;
            });
            EXPECT_EQ(ends, 1) << "document " << id;
            EXPECT_TRUE(events.back() == DeviceEventDocCompleted || events.back() == DeviceEventException)
                << "document " << id << " heard of after its end";
        }
    }
    // Every event of one document, the images too, in their order.
    std::vector<WPARAM> RoadOf(uint32_t document) const {
        std::vector<WPARAM> road;
        for (const auto& [code, value] : device_.Events().Events()) {
            if (code == DeviceEventConnected || code == DeviceEventDisconnected) continue;
            // The window keeps the document of an images or snippets record.
            const uint32_t id =
                code == DeviceEventException ? static_cast<uint32_t>(value) >> 16 : static_cast<uint32_t>(value);
            if (id == document) road.push_back(code);
        }
        return road;
    }
    std::vector<uint32_t> ExceptionCodes() const { return sorvel::test::ExceptionCodes(device_.Events().Events()); }
    sim::ScannerModel* Scanner() { return sim::Simulator::Instance().FindSerial(kSerial).get(); }
    // The run ended on line with every image buffer given back: none stays committed past the
    // pool's release. The end's log lines follow the device's state to on line.
    static void ExpectNoImageBufferCommitted() {
        ASSERT_TRUE(WaitFor([] { return Logged("-FEEDING STOPPED") == 1; }));
        EXPECT_EQ(Logged("-InputBufferLevel : "), 1u);
        EXPECT_EQ(Logged("-InputBufferLevel : 0"), 1u);
    }

    // The stop drained the worker threads in their order: the transfer queue, then the transfer
    // thread, the compression queue and thread, the bridge queue and thread.
    static void ExpectDrainedInOrder() {
        const char* const steps[] = {"-Feeding Waiting for Transfer empty",    "-Feeding Waiting for Transfer idle",
                                     "-Feeding Waiting for Compression empty", "-Feeding Waiting for Compression idle",
                                     "-Feeding Waiting for Bridge empty",      "-Feeding Waiting for Bridge idle"};
        const std::vector<std::string> log = Log();
        auto from = log.begin();
        for (const char* step : steps) {
            from = std::find_if(from, log.end(), [&](const std::string& line) { return line.find(step) != line.npos; });
            ASSERT_NE(from, log.end()) << step << " after the step before it";
            ++from;
        }
    }

    Device device_;
};

// What the host hears of a document on its way (the images aside): every document, a card too,
// is asked its downstream options (a cheque's franking) before its pocket.
constexpr WPARAM kRoad[] = {DeviceEventNewDocument, DeviceEventDownstreamOptions, DeviceEventSetItemOutput,
                            DeviceEventDocInPocket, DeviceEventDocCompleted};

TEST_F(HalvoFeedingThroughTheApi, FiveChequesAndACardCompleteWithTheirEventsInOrder) {
    // The host asks each document's type while it hears of it.
    std::map<uint32_t, uint32_t> types;
    device_.OnEvent(DeviceEventNewDocument, [&](LPARAM value) {
        uint32_t type = 9;
        EXPECT_EQ(GetDocumentType(device_.Id(), static_cast<uint32_t>(value), &type), 1);
        types[static_cast<uint32_t>(value)] = type;
    });
    ASSERT_NO_FATAL_FAILURE(StartWith(Cheques(5, kCheque) + "card\n"));
    StopAfter(6);
    EXPECT_THAT(types, ::testing::ElementsAre(::testing::Pair(1, 1), ::testing::Pair(2, 0), ::testing::Pair(3, 0),
                                              ::testing::Pair(4, 0), ::testing::Pair(5, 0), ::testing::Pair(6, 0)));
    const auto by = ByDocument();
    ASSERT_EQ(by.size(), 6u);
    // The card feeder goes first.
    EXPECT_THAT(by.at(1), ::testing::ElementsAreArray(kRoad));
    for (uint32_t id = 2; id <= 6; ++id) EXPECT_THAT(by.at(id), ::testing::ElementsAreArray(kRoad)) << id;
    EXPECT_THAT(ExceptionCodes(), ::testing::IsEmpty());
    ExpectEveryDocumentEndsOnce();
    ExpectNoImageBufferCommitted();
}

// On a full-speed bus a side takes longer to read than the track takes to bring the document to
// its pause: each document waits there for its front, then goes on as it does on a faster bus.
TEST_F(HalvoFeedingThroughTheApi, DocumentsWhoseFrontIsStillOnItsWayAtThePauseComplete) {
    ASSERT_NO_FATAL_FAILURE(StartWith("card\n" + Cheques(2, kCheque), true, sim::kHalvoFullSpeedScanner));
    StopAfter(3);
    const auto by = ByDocument();
    ASSERT_EQ(by.size(), 3u);
    EXPECT_THAT(by.at(1), ::testing::ElementsAreArray(kRoad));
    for (uint32_t id = 2; id <= 3; ++id) EXPECT_THAT(by.at(id), ::testing::ElementsAreArray(kRoad)) << id;
    EXPECT_THAT(ExceptionCodes(), ::testing::IsEmpty());
    ExpectEveryDocumentEndsOnce();
}

// Each fault of the middle document of three: the run ends by itself, on line, with the
// fault's exception; every document the host heard of ends once (completed, or an exception
// naming it), the first completes.
// A jam and a multiple feed stop the run at once: it drains the worker threads and ends the
// documents still listed without waiting for them.
struct RunFault {
    const char* name;
    const char* fault;
    uint32_t exception;
    bool drainsAtOnce;
};
const RunFault kRunFaults[] = {
    {"jam", "jam@images", 7, true},
    // Taken and jammed before the scanner reports it fed: the jam names it.
    {"jam at feed", "jam@feed", 7, true},
    {"jam when fed", "jam@fed", 7, true},
    {"multiple feed", "doublefeed", 7, true},
    {"cover open", "coveropen", 11, false},
    // The document stays in the feeder: the run gives the feed up once it is not done in time.
    {"failed feed", "feedfailure:1", 4, false},
};

void PrintTo(const RunFault& f, std::ostream* os) { *os << f.name; }

class HalvoRunFault : public HalvoFeedingThroughTheApi, public ::testing::WithParamInterface<RunFault> {};

TEST_P(HalvoRunFault, EndsTheRunWithItsException) {
    const RunFault& f = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        StartWith(Cheques(1, kCheque) + kCheque + " fault=" + f.fault + "\n" + Cheques(1, kCheque)));
    ASSERT_TRUE(WaitFor([&] { return ::testing::Value(ExceptionCodes(), ::testing::Contains(f.exception)); }));
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    const auto by = ByDocument();
    ASSERT_FALSE(by.empty());
    EXPECT_THAT(by.at(1), ::testing::ElementsAreArray(kRoad));
    EXPECT_EQ(by.count(3), 0u) << "fed after the fault";
    ExpectEveryTakenDocumentHeard(sim::Simulator::Instance().FindSerial(kSerial),
                                  [&] { return device_.Events().Events(); });
    ExpectEveryDocumentEndsOnce();
    ExpectNoImageBufferCommitted();
    if (f.drainsAtOnce) {
        ExpectDrainedInOrder();
        EXPECT_EQ(Logged("-Feeding Waiting for Docs"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, HalvoRunFault, ::testing::ValuesIn(kRunFaults),
                         [](const ::testing::TestParamInfo<RunFault>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// A card goes to pocket 2 whatever pocket the host asks for, and is not franked; a cheque goes
// to the host's pocket, franked. The host franks every document at its downstream options.
TEST_F(HalvoFeedingThroughTheApi, ACardIsSentToPocketTwoWhateverTheHostAsksAndIsNotFranked) {
    device_.SetPocketAnswer([](uint32_t) { return 1; });
    std::vector<int> franked;
    device_.OnEvent(DeviceEventDownstreamOptions,
                    [&](LPARAM) { franked.push_back(EnableFranking(device_.Id(), 1, 20)); });
    ASSERT_NO_FATAL_FAILURE(StartWith("card\n" + Cheques(1, kCheque)));
    StopAfter(2);
    const std::vector<sim::PocketedDocument> pocketed =
        Scanner()->Inspect([](sim::HalvoScannerState& s) { return s.track.Pocketed(); });
    ASSERT_EQ(pocketed.size(), 2u);
    EXPECT_EQ(pocketed[0].pocket, 2) << "the card";
    EXPECT_EQ(pocketed[1].pocket, 1) << "the cheque";
    EXPECT_THAT(franked, ::testing::ElementsAre(0, 1));
    EXPECT_EQ(Logged("-Feeding Franking ID 1: Invalid DocType 1"), 1u);
    EXPECT_EQ(Logged("-Feeding Franking ID 2: En 1 Algn 1 Pos 20"), 1u);
    EXPECT_THAT(ExceptionCodes(), ::testing::IsEmpty());
}

// A pocket the host gets wrong for the second of three cheques ends it with exception 15, which
// ends the run: a pocket the scanner does not have (the cheque goes to pocket 2), no pocket by
// the end of its item output (pocket 1), a pocket set while the cheque is not at its item output
// but at its downstream options, which the device refuses (pocket 2).
struct PocketRefusal {
    const char* name;
    int answer;                // the host's pocket for the cheque at its item output; negative none
    bool atDownstreamOptions;  // the host sets pocket 1 for the cheque at its downstream options
    const char* logged;
    unsigned pocket;  // where the cheque goes
};
const PocketRefusal kPocketRefusals[] = {
    {"pocket three on a two-pocket scanner", 3, false, "-Invalid pocket data", 2},
    {"no pocket at the item output", -1, false, "-SetPocketData(2,1)", 1},
    {"pocket outside the item output", -1, true, "-POCKET Invalid Bridge Event (22)", 2},
};

void PrintTo(const PocketRefusal& r, std::ostream* os) { *os << r.name; }

class HalvoPocketRefusal : public HalvoFeedingThroughTheApi, public ::testing::WithParamInterface<PocketRefusal> {};

TEST_P(HalvoPocketRefusal, GivesException15AndEndsTheRun) {
    const PocketRefusal& r = GetParam();
    device_.SetPocketAnswer([&](uint32_t document) { return document == 2 ? r.answer : 1; });
    std::vector<int> early;
    if (r.atDownstreamOptions)
        device_.OnEvent(DeviceEventDownstreamOptions, [&](LPARAM value) {
            if (value == 2) early.push_back(SetPocket(device_.Id(), 2, 1));
        });
    ASSERT_NO_FATAL_FAILURE(StartWith(Cheques(3, kCheque)));
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    const auto by = ByDocument();
    EXPECT_THAT(by.at(1), ::testing::ElementsAreArray(kRoad));
    ASSERT_EQ(by.count(2), 1u);
    EXPECT_EQ(by.at(2).back(), static_cast<WPARAM>(DeviceEventException));
    EXPECT_THAT(ExceptionCodes(), ::testing::ElementsAre(15u));
    EXPECT_EQ(by.count(3), 0u) << "fed after the exception";
    EXPECT_GE(Logged(r.logged), 1u);
    if (r.atDownstreamOptions) {
        EXPECT_THAT(early, ::testing::ElementsAre(0));
    }
    const std::vector<sim::PocketedDocument> pocketed =
        Scanner()->Inspect([](sim::HalvoScannerState& s) { return s.track.Pocketed(); });
    ASSERT_EQ(pocketed.size(), 2u);
    EXPECT_EQ(pocketed[1].pocket, r.pocket);
    ExpectEveryDocumentEndsOnce();
}

INSTANTIATE_TEST_SUITE_P(Pockets, HalvoPocketRefusal, ::testing::ValuesIn(kPocketRefusals),
                         [](const ::testing::TestParamInfo<PocketRefusal>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The host franks each of two cheques at its downstream options, the stamp placed from the
// trailing edge so that it ends `margin` millimetres short of the leading edge, the scanner's
// manufacturing record giving its franking geometry (a 40 mm stamp, 12 mm from the sensor to
// the franking unit, motor steps of 0.125 mm, 20 mm run on past the stamp). A stamp that
// reaches the leading edge (L = P + S) does not fit: exception 53 ends the cheque and the run
// goes on; one a millimetre short is placed at (L - P - S + M) / D = 13 / 0.125 = 104 steps and
// ends at (13 + 20 + 40) / 0.125 = 584, and the cheques complete.
struct FrankingFit {
    const char* name;
    uint32_t margin;
    uint32_t exception;  // 0: the cheques complete
    const char* logged;
};
const FrankingFit kFrankingFits[] = {
    {"stamp up to the leading edge", 0, 53, "-Feeding Franking failed ("},
    {"stamp a millimetre short", 1, 0, "-Feeding FRANKING limits: Start 104 Stop 584"},
};

void PrintTo(const FrankingFit& f, std::ostream* os) { *os << f.name; }

class HalvoFrankingFit : public HalvoFeedingThroughTheApi, public ::testing::WithParamInterface<FrankingFit> {};

TEST_P(HalvoFrankingFit, TheScannersGeometryDecidesWhetherTheStampFits) {
    const FrankingFit& f = GetParam();
    std::vector<int> franked;
    std::vector<std::string> failures;
    device_.OnEvent(DeviceEventDownstreamOptions, [&](LPARAM value) {
        uint32_t length = 0;
        EXPECT_EQ(GetDocumentLength(device_.Id(), static_cast<uint32_t>(value), &length), 1);
        ASSERT_GT(length, sim::kHalvoFrankingLengthMm + f.margin);
        const uint32_t position = length - sim::kHalvoFrankingLengthMm - f.margin;
        franked.push_back(EnableFranking(device_.Id(), 0, position));
        failures.push_back("-Feeding Franking failed (" + std::to_string(length) + " <= (" + std::to_string(position) +
                           " + " + std::to_string(sim::kHalvoFrankingLengthMm) + "))");
    });
    ASSERT_NO_FATAL_FAILURE(StartWith(Cheques(2, kCheque)));
    if (f.exception) StopAfterEnds(2);
    else StopAfter(2);
    EXPECT_THAT(franked, ::testing::ElementsAre(1, 1));
    EXPECT_EQ(Logged(f.logged), 2u);
    if (f.exception) {
        EXPECT_THAT(ExceptionCodes(), ::testing::ElementsAre(f.exception, f.exception));
        for (const std::string& failure : failures) EXPECT_GE(Logged(failure), 1u) << failure;
    } else {
        EXPECT_THAT(ExceptionCodes(), ::testing::IsEmpty());
        for (uint32_t id = 1; id <= 2; ++id) EXPECT_THAT(ByDocument().at(id), ::testing::ElementsAreArray(kRoad)) << id;
    }
    ExpectEveryDocumentEndsOnce();
}

INSTANTIATE_TEST_SUITE_P(Franking, HalvoFrankingFit, ::testing::ValuesIn(kFrankingFits),
                         [](const ::testing::TestParamInfo<FrankingFit>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// A side the scanner loses: the document ends with the transfer's exception, once, and nothing
// of it reaches the host after that; the documents before it complete.
TEST_F(HalvoFeedingThroughTheApi, ADocumentWithoutItsImageEndsOnceWithItsException) {
    ASSERT_NO_FATAL_FAILURE(StartWith(Cheques(1, kCheque) + kCheque + " fault=lost@front\n" + Cheques(1, kCheque)));
    ASSERT_TRUE(WaitFor([&] { return ::testing::Value(ExceptionCodes(), ::testing::Contains(22u)); }));
    StopAfterEnds(2);
    EXPECT_THAT(ByDocument().at(1), ::testing::ElementsAreArray(kRoad));
    const std::vector<WPARAM> lost = RoadOf(2);
    ASSERT_FALSE(lost.empty());
    EXPECT_EQ(lost.front(), static_cast<WPARAM>(DeviceEventNewDocument));
    EXPECT_EQ(lost.back(), static_cast<WPARAM>(DeviceEventException));
    EXPECT_EQ(std::count(lost.begin(), lost.end(), static_cast<WPARAM>(DeviceEventDocCompleted)), 0);
    ExpectEveryDocumentEndsOnce();
}

// The operator takes the second cheque back while its hand drop waits: the feed takes nothing
// and the rollers turn on past the feed failure, the feeder busy; no document is made of the
// feed, and the cheque put back is the run's second document.
TEST_F(HalvoFeedingThroughTheApi, AFeedThatTakesNothingMakesNoDocument) {
    ASSERT_NO_FATAL_FAILURE(StartWith(Cheques(2, kCheque), false));
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
    ASSERT_EQ(SetHandDropDly(device_.Id(), 2000), 1);
    FeedingRun run;
    run.feedingMode = 1;
    run.micrEnable = 0;
    Feed(device_, run);
    ASSERT_TRUE(WaitFor([] { return Logged("-Feeding Doc detected") == 2; }));
    sim::Document cheque = Scanner()->Inspect([](sim::HalvoScannerState& s) { return s.deck.TakeCurrent(); });
    ASSERT_TRUE(WaitFor([] { return Logged("-CHECK Feed failure") == 1; }));
    // Ready to feed again once the rollers stopped.
    ASSERT_TRUE(WaitFor([] { return Logged("-Feeding HAND DROP : Dly") == 3; }));
    EXPECT_EQ(ByDocument().count(2), 0u) << "a document made of the feed that took nothing";
    Scanner()->Inspect([&](sim::HalvoScannerState& s) { s.deck.Add(std::move(cheque)); });
    StopAfter(2);
    const auto by = ByDocument();
    ASSERT_EQ(by.size(), 2u);
    for (uint32_t id = 1; id <= 2; ++id) EXPECT_THAT(by.at(id), ::testing::ElementsAreArray(kRoad)) << id;
    EXPECT_THAT(ExceptionCodes(), ::testing::IsEmpty());
    ExpectEveryTakenDocumentHeard(sim::Simulator::Instance().FindSerial(kSerial),
                                  [&] { return device_.Events().Events(); });
    ExpectEveryDocumentEndsOnce();
}

// A stop before the first document is taken in WAIT_FEEDER: the run ends with nothing fed.
TEST_F(HalvoFeedingThroughTheApi, AStopBeforeTheFirstDocumentEndsTheRun) {
    ASSERT_NO_FATAL_FAILURE(StartWith(""));
    Sleep(500);
    EXPECT_EQ(StopFeeding(device_.Id()), 1);
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    EXPECT_TRUE(ByDocument().empty());
}

// A pause the scanner refuses before the first feed: exception 13, and the scanner is taken
// for lost (the device starts up again).
TEST_F(HalvoFeedingThroughTheApi, AFailedPauseGivesException13AndStartsTheDeviceUpAgain) {
    ASSERT_NO_FATAL_FAILURE(StartWith(Cheques(1, kCheque), false));
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
    // The start of feeding sends the pause once; the feed's own pause is the second.
    Scanner()->Faults().Add({sim::FaultTarget::ControlOut(halvo::kPause), {sim::FaultKind::Stall}, 1, 1});
    FeedingRun run;
    run.feedingMode = 1;
    run.micrEnable = 0;
    Feed(device_, run);
    ASSERT_TRUE(WaitFor([&] { return ::testing::Value(ExceptionCodes(), ::testing::Contains(13u)); }));
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) != DeviceStateFeeding; }));
    EXPECT_NE(State(device_.Id()), static_cast<uint32_t>(DeviceStateOnLine));
    EXPECT_TRUE(ByDocument().empty());
}

// A start makes the device's data folder under the common data folder, with the magnetic
// reader's folders each setting asks for: the waveforms (samples saved), the library's debug
// folder (Reserved1 1).
TEST_F(HalvoFeedingThroughTheApi, AStartMakesTheRunsFoldersTheSettingsAskFor) {
    ASSERT_NO_FATAL_FAILURE(StartWith("", false));
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
    const std::string folder = platform::CommonAppDataFolder() + "/Corvan/HV" + std::to_string(kSerial) + "/";
    struct stat st {};
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "with the debug folder" : "samples saved");
        _DeviceParameters p{};
        ASSERT_EQ(GetDeviceParameters(device_.Id(), &p), 1);
        p.FeedingMode = 1;
        p.MicrEnable = 1;
        p.MicrSaveSamples = 1;
        p.Reserved1 = debug ? 1 : 0;
        ASSERT_EQ(SetDeviceParameters(device_.Id(), p), 1);
        ASSERT_EQ(OnLine(device_.Id()), 1);
        ASSERT_EQ(StartFeeding(device_.Id()), 1);
        EXPECT_EQ(stat((folder + "MICR Waveforms").c_str(), &st), 0) << folder;
        EXPECT_EQ(stat((folder + "MICR Library Debug").c_str(), &st) == 0, debug);
        EXPECT_EQ(StopFeeding(device_.Id()), 1);
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
        ASSERT_EQ(ChangeParameters(device_.Id()), 1);
    }
}

}  // namespace
}  // namespace sorvel::test
