// A page scanner feeding as a host drives it: host -> libSorvelAPI.so -> libLxA4Engine.so -> the
// USB kit's sim back end -> the simulated page scanner, in virtual time. Twenty cheques arrive
// one after another, each with its events in order and its magnetic code line as printed; a
// page is fed as a page; each jam, the lid, a double feed and the automatic document feeder
// taken off end the run with their exceptions, every document the host heard of ending once.
#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engines/halvo/ServiceWire.h"
#include "halvo/sim/HalvoScannerState.h"
#include "page/sim/PageScanner.h"
#include "sim/Simulator.h"
#include "support/api/ScannerHost.h"
#include "support/engine/FedDocuments.h"
#include "support/engine/FeedingRun.h"

namespace sorvel::test {
namespace {

const std::string kPageKey = "Software\\Corvan\\SorvelApi\\LxA4Engine";
const std::string kTavikKey = "Software\\Corvan\\SorvelApi\\TkEngine";
constexpr uint32_t kSerial = 123456789;
constexpr uint32_t kSecondSerial = 987654321;

class PageFeedingThroughTheApi : public ScannerHost {
protected:
    PageFeedingThroughTheApi() {
        // Without the optical recognition the magnetic line is the document's code line.
        std::vector<RegKey> keys;
        for (const std::string& key : {kPageKey, kTavikKey})
            keys.insert(keys.end(), {{key, {}},
                                     {key + "\\Micr+Ocr", {{"LibraryPath", std::string("/nonexistent")}}},
                                     {key + "\\Overrides\\Extended", {{"IgnoreCropError", 1u}}}});
        WriteApiSettings({}, keys);
    }
    ~PageFeedingThroughTheApi() override {
        for (Device* device : {&device_, &second_})
            if (device->Id()) ShutDown(device->Id());
    }

    // Plugs the scanner in with `deck`, starts it and starts feeding by hand with the magnetic
    // code line, which the host reads at each document's MICR event unless `readCodeLines` is
    // false (the host's window then keeps the test's own action).
    void StartWith(const std::string& deck, bool readCodeLines = true, FeedingRun run = {},
                   const sim::ScannerDescription& scanner = sim::kPageScanner, int engineType = EngineTypeLorixPage) {
        if (readCodeLines)
            device_.OnEvent(DeviceEventMicrAvailable, [&](LPARAM value) {
                char buffer[256] = {};
                const int result = GetMicrCodeline(device_.Id(), buffer, sizeof buffer);
                std::lock_guard<std::mutex> lock(mutex_);
                lines_[static_cast<uint32_t>(value)] = result ? std::string(buffer) : std::string("<failed>");
            });
        Plug(kSerial, deck, scanner);
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, engineType));
        run.feedingMode = 1;
        Feed(device_, run);
    }
    // The scanner's state, read on its own thread.
    template <typename Read>
    auto ScannerState(Read read) {
        decltype(read(std::declval<sim::HalvoScannerState&>())) value{};
        Scanner()->Inspect([&](sim::CommonState& s) { value = read(static_cast<sim::HalvoScannerState&>(s)); });
        return value;
    }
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
    std::vector<uint32_t> ExceptionCodes() const { return sorvel::test::ExceptionCodes(device_.Events().Events()); }
    void ExpectEveryDocumentEndsOnce() const {
        ExpectEveryFedDocumentEndsOnce([&] { return device_.Events().Events(); });
    }
    std::shared_ptr<sim::ScannerModel> Scanner() { return sim::Simulator::Instance().FindSerial(kSerial); }
    // Waits for the cheques of `printed` to complete and stops the run: each took the cheque's
    // road with its code line as printed and one images event, and nothing ended in an exception.
    void ExpectChequesArrived(const std::vector<std::string>& printed);

    Device device_;
    Device second_;
    std::mutex mutex_;
    std::map<uint32_t, std::string> lines_;
};

// What the host hears of a cheque on its way (the images aside): its downstream options once its
// code line has been announced, as on the Halvo scanner.
constexpr WPARAM kRoad[] = {DeviceEventNewDocument,   DeviceEventMicrAvailable, DeviceEventDownstreamOptions,
                            DeviceEventSetItemOutput, DeviceEventDocInPocket,   DeviceEventDocCompleted};

// The deck of `count` cheques with their code lines, printed from `first` on.
std::string ChequeDeck(int count, std::vector<std::string>& printed, int first = 0) {
    std::string deck;
    for (int i = first; i < first + count; ++i) {
        printed.push_back(":021000021: " + std::to_string(1234567000 + i * 37) + "< 0123");
        deck += "cheque plain font=e13b codeline=\"" + printed.back() + "\"\n";
    }
    return deck;
}

// The code line without its blanks: the reader places them by the gaps it measures.
std::string Characters(std::string line) {
    line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
    return line;
}

void PageFeedingThroughTheApi::ExpectChequesArrived(const std::vector<std::string>& printed) {
    const uint32_t count = static_cast<uint32_t>(printed.size());
    ASSERT_TRUE(device_.WaitForCompleted(count));
    EXPECT_EQ(::StopFeeding(device_.Id()), 1);
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    const auto by = ByDocument();
    ASSERT_EQ(by.size(), count);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (uint32_t id = 1; id <= count; ++id) {
            EXPECT_THAT(by.at(id), ::testing::ElementsAreArray(kRoad)) << id;
            EXPECT_EQ(Characters(lines_[id]), Characters(printed[id - 1])) << id;
        }
    }
    EXPECT_EQ(device_.Events().Count(DeviceEventImages), count);
    EXPECT_THAT(ExceptionCodes(), ::testing::IsEmpty());
}

// Twenty cheques in one pass each, and twenty whose second front image is franked: each of
// those passes the image sensors twice, is franked on its way and has its franked front taken in
// the second pass. Every cheque arrives with its events in order, its code line as printed and
// one images event, through each engine built from the page-scanner sources.
struct PassesCase {
    const char* name;
    bool twoPasses;
    const sim::ScannerDescription* scanner;
    int engineType;
};
class PageFeedingPasses : public PageFeedingThroughTheApi, public ::testing::WithParamInterface<PassesCase> {};

TEST_P(PageFeedingPasses, TwentyChequesArriveWithTheirEventsAndCodeLines) {
    const PassesCase& c = GetParam();
    std::vector<std::string> printed;
    FeedingRun run;
    run.frankedFront = c.twoPasses;
    ASSERT_NO_FATAL_FAILURE(StartWith(ChequeDeck(20, printed), true, run, *c.scanner, c.engineType));
    ASSERT_NO_FATAL_FAILURE(ExpectChequesArrived(printed));
    // Each two-pass cheque is franked and its front read twice: the first image of the front
    // made from the first pass, the franked second one from the second.
    EXPECT_EQ(ScannerState([](sim::HalvoScannerState& s) { return s.printer.frankedDocuments; }),
              c.twoPasses ? 20u : 0u);
    EXPECT_EQ(Logged(" Front ("), c.twoPasses ? 40u : 20u) << "front transfers";
    EXPECT_EQ(Logged("COMP Start 1st Front ID "), 20u);
    if (c.twoPasses) {
        EXPECT_EQ(Logged("COMP Start 2nd Front ID "), 20u);
    }
}

void PrintTo(const PassesCase& c, std::ostream* os) { *os << c.name; }

const PassesCase kPasses[] = {
    {"LxA4Engine_one_pass", false, &sim::kPageScanner, EngineTypeLorixPage},
    {"LxA4Engine_two_passes", true, &sim::kPageScanner, EngineTypeLorixPage},
    {"TkEngine_one_pass", false, &sim::kTavikScanner, EngineTypeTavik},
    {"TkEngine_two_passes", true, &sim::kTavikScanner, EngineTypeTavik},
};
INSTANTIATE_TEST_SUITE_P(Passes, PageFeedingPasses, ::testing::ValuesIn(kPasses),
                         [](const ::testing::TestParamInfo<PassesCase>& info) { return std::string(info.param.name); });

// Ten cheques through the Tavik engine whose only front image is franked, without the code line
// (whose optical reading would ask a front image of the first pass): no front is taken in the
// first pass, so each front's one transfer is the second pass's, while the rear is still taken in
// the first pass at its own setting. Every cheque arrives with both sides' images.
TEST_F(PageFeedingThroughTheApi, TavikChequesWithOnlyAFrankedFrontKeepTheirRearImages) {
    std::vector<std::string> printed;
    FeedingRun run;
    run.frankedFrontOnly = true;
    run.micrEnable = 0;
    ASSERT_NO_FATAL_FAILURE(StartWith(ChequeDeck(10, printed), false, run, sim::kTavikScanner, EngineTypeTavik));
    ASSERT_TRUE(device_.WaitForCompleted(10));
    EXPECT_EQ(::StopFeeding(device_.Id()), 1);
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    EXPECT_THAT(ExceptionCodes(), ::testing::IsEmpty());
    EXPECT_EQ(device_.Events().Count(DeviceEventImages), 10u);
    EXPECT_EQ(ScannerState([](sim::HalvoScannerState& s) { return s.printer.frankedDocuments; }), 10u);
    EXPECT_EQ(Logged(" Front ("), 10u) << "front transfers";
    EXPECT_EQ(Logged("COMP Start 1st Front ID "), 10u);
    EXPECT_EQ(Logged("COMP Start 1st Rear ID "), 10u);
    // The lookup tells the entry it went by: the front's second-pass one (2), the rear's first (1).
    EXPECT_EQ(Logged("-GetPassImageInfo[2]: Color 1, Res 300, TrsfCnt 0, TrsfThrs 1, P1Req 0"), 10u);
    EXPECT_EQ(Logged("-GetPassImageInfo[1]: Color 1, Res 300, TrsfCnt 0, TrsfThrs 1, P1Req 0"), 10u);
    // One feeder: every switch of it is request 132 with wIndex 0 (wValue 0 on, 1 off).
    size_t enables = 0;
    for (const Wire& w : TakeWire(kSerial)) {
        if (w.request != 132) continue;
        EXPECT_EQ(w.index, 0u);
        EXPECT_LE(w.value, 1u);
        enables += w.value == 0;
    }
    EXPECT_GE(enables, 10u);
}

// A cheque of the deck with its code line and, when given, its fault.
std::string Cheque(int n, const std::string& fault = "") {
    std::string line =
        "cheque plain font=e13b codeline=\":021000021: " + std::to_string(1234567000 + n * 37) + "< 0123\"";
    return line + (fault.empty() ? "" : " fault=" + fault) + "\n";
}

// The Tavik's jam of error code 10 (which names the page scanner's feeder there) is an unknown
// jam: the sorter error's text says "UNK ERROR".
TEST_F(PageFeedingThroughTheApi, ATaviksJamOfCode10IsAnUnknownError) {
    ASSERT_NO_FATAL_FAILURE(StartWith(Cheque(1, "jam@feed:10"), true, {}, sim::kTavikScanner, EngineTypeTavik));
    ASSERT_TRUE(WaitFor([&] { return ::testing::Value(ExceptionCodes(), ::testing::Contains(7u)); }));
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    char text[256] = {};
    ASSERT_EQ(GetSorterErrorString(device_.Id(), text, sizeof text), 1);
    EXPECT_NE(std::string(text).find("UNK ERROR"), std::string::npos) << text;
}

// Each fault of the middle document of three: the run ends by itself, on line, with the fault's
// exception; the first document completes, the third is not fed, and every document the host
// heard of ends once.
struct RunFault {
    const char* name;
    const char* fault;
    uint32_t exception;
};
const RunFault kRunFaults[] = {
    {"doc too long at the images", "jam@images:3", 7},
    {"auto feeder jam at the feed", "jam@feed:10", 7},
    {"format not processed at the length", "jam@length:8", 7},
    {"wrong printing position at the pocket", "jam@pocket:9", 7},
    {"multiple feed", "doublefeed", 7},
    {"lid open", "coveropen", 11},
    // The document stays in the feeder: the run gives the feed up once it is not done in time.
    {"failed feed", "feedfailure:1", 4},
};

void PrintTo(const RunFault& f, std::ostream* os) { *os << f.name; }

class PageRunFault : public PageFeedingThroughTheApi, public ::testing::WithParamInterface<RunFault> {};

TEST_P(PageRunFault, EndsTheRunWithItsException) {
    const RunFault& f = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWith(Cheque(1) + Cheque(2, f.fault) + Cheque(3)));
    ASSERT_TRUE(WaitFor([&] { return ::testing::Value(ExceptionCodes(), ::testing::Contains(f.exception)); }));
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    const auto by = ByDocument();
    ASSERT_FALSE(by.empty());
    EXPECT_THAT(by.at(1), ::testing::ElementsAreArray(kRoad));
    EXPECT_EQ(by.count(3), 0u) << "fed after the fault";
    EXPECT_THAT(ExceptionCodes(), ::testing::Each(f.exception));
    ExpectEveryDocumentEndsOnce();
}

INSTANTIATE_TEST_SUITE_P(Faults, PageRunFault, ::testing::ValuesIn(kRunFaults),
                         [](const ::testing::TestParamInfo<RunFault>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Three cheques whose second front image is franked, the host franking each at its downstream
// options where the case says: franked, each completes; a franking that times out (FTO) ends its
// cheque with exception 53 and the run goes on; without the host's franking every cheque ends with
// its franking exception (52); a stamp placed past the cheque's trailing edge does not fit the
// cheque (53).
struct FrankingCase {
    const char* name;
    uint32_t position;  // millimetres from the leading edge; 0: the host does not frank
    uint32_t timesOut;  // the document whose franking times out, or 0
    uint32_t exceptions[3];
};
const FrankingCase kFrankingCases[] = {
    {"franked", 20, 0, {0, 0, 0}},
    {"franking times out", 20, 2, {0, 53, 0}},
    {"no franking asked", 0, 0, {52, 52, 52}},
    {"stamp past the trailing edge", 200, 0, {53, 53, 53}},
};

void PrintTo(const FrankingCase& c, std::ostream* os) { *os << c.name; }

class PageFranking : public PageFeedingThroughTheApi, public ::testing::WithParamInterface<FrankingCase> {};

TEST_P(PageFranking, EachChequeEndsAsItsFrankingWent) {
    const FrankingCase& c = GetParam();
    if (c.timesOut)
        device_.OnNewDocument(c.timesOut, [&] {
            Scanner()->Inspect(
                [](sim::CommonState& s) { static_cast<sim::HalvoScannerState&>(s).printer.frankingTimesOut = true; });
        });
    FeedingRun run;
    run.frankedFront = true;
    run.frankingPosition = c.position;
    ASSERT_NO_FATAL_FAILURE(StartWith(Cheque(1) + Cheque(2) + Cheque(3), true, run));
    ASSERT_TRUE(WaitFor([&] {
        const auto by = ByDocument();
        return by.size() == 3 && std::all_of(by.begin(), by.end(), [](const auto& d) {
                   return d.second.back() == DeviceEventDocCompleted || d.second.back() == DeviceEventException;
               });
    }));
    EXPECT_EQ(::StopFeeding(device_.Id()), 1);
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    ExpectEveryDocumentEndsOnce();
    const auto by = ByDocument();
    std::vector<uint32_t> named;
    for (const auto& [code, value] : device_.Events().Events())
        if (code == DeviceEventException) named.push_back(static_cast<uint32_t>(value));
    for (uint32_t id = 1; id <= 3; ++id) {
        const uint32_t exception = c.exceptions[id - 1];
        SCOPED_TRACE(id);
        EXPECT_EQ(by.at(id).back(), exception ? DeviceEventException : DeviceEventDocCompleted);
        if (exception) {
            EXPECT_THAT(named, ::testing::Contains(id << 16 | exception));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Franking, PageFranking, ::testing::ValuesIn(kFrankingCases),
                         [](const ::testing::TestParamInfo<FrankingCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// The operator takes the automatic document feeder off during a run: the run stops with
// exception 7 at the next status word. The next run, without the feeder, feeds by hand.
TEST_F(PageFeedingThroughTheApi, TheFeederTakenOffStopsThatRunOnlyAndTheNextFeedsByHand) {
    device_.OnEvent(DeviceEventNewDocument, [&](LPARAM value) {
        if (value == 2)
            Scanner()->Inspect(
                [](sim::CommonState& s) { static_cast<sim::HalvoScannerState&>(s).statusWord &= ~0x04000000u; });
    });
    ASSERT_NO_FATAL_FAILURE(StartWith(Cheque(1) + Cheque(2) + Cheque(3) + Cheque(4), false));
    ASSERT_TRUE(WaitFor([&] { return ::testing::Value(ExceptionCodes(), ::testing::Contains(7u)); }));
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    ExpectEveryDocumentEndsOnce();
    const size_t heard = ByDocument().size();
    ASSERT_GE(heard, 2u);
    ASSERT_LT(heard, 4u) << "fed on after the feeder went";

    // The documents the stop left in the track are taken out by hand; the rest feed.
    Scanner()->Inspect([](sim::CommonState& s) { s.ClearTrackByHand(); });
    const size_t exceptions = ExceptionCodes().size();
    ASSERT_EQ(ChangeParameters(device_.Id()), 1);
    FeedingRun run;
    run.feedingMode = 1;
    Feed(device_, run);
    ASSERT_TRUE(WaitFor([&] { return ByDocument().size() >= 4 && FedAllItCan(Scanner()); }));
    EXPECT_EQ(::StopFeeding(device_.Id()), 1);
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    EXPECT_EQ(ExceptionCodes().size(), exceptions) << "the second run stopped too";
    const auto by = ByDocument();
    EXPECT_THAT(by.rbegin()->second, ::testing::ElementsAreArray(kRoad));
    ExpectEveryDocumentEndsOnce();
}

// A full page fed by hand is a page (type 2) at its events, a cheque beside it a cheque.
TEST_F(PageFeedingThroughTheApi, APageIsFedAsAPage) {
    std::map<uint32_t, uint32_t> types;
    device_.OnEvent(DeviceEventNewDocument, [&](LPARAM value) {
        uint32_t type = 9;
        EXPECT_EQ(GetDocumentType(device_.Id(), static_cast<uint32_t>(value), &type), 1);
        std::lock_guard<std::mutex> lock(mutex_);
        types[static_cast<uint32_t>(value)] = type;
    });
    ASSERT_NO_FATAL_FAILURE(StartWith(Cheque(1) + "page\n", false));
    ASSERT_TRUE(WaitFor([&] { return ByDocument().size() >= 2 && FedAllItCan(Scanner()); }));
    EXPECT_EQ(::StopFeeding(device_.Id()), 1);
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_THAT(types, ::testing::ElementsAre(::testing::Pair(1, 0), ::testing::Pair(2, 2)));
    ExpectEveryDocumentEndsOnce();
}

// A second scanner plugged in while the first feeds: both are listed, the first's run goes on
// to its last cheque without an exception, and the second, started once the first stopped,
// feeds its own cheques with their code lines.
TEST_F(PageFeedingThroughTheApi, ASecondScannerPluggedInWhileTheFirstFeedsFeedsAfterIt) {
    std::vector<std::string> printed;
    const std::string first = ChequeDeck(10, printed);
    const std::string second = ChequeDeck(5, printed, 10);
    device_.OnNewDocument(3, [&] { Plug(kSecondSerial, second, sim::kPageScanner); });
    ASSERT_NO_FATAL_FAILURE(StartWith(first));
    EXPECT_EQ(ListDevices(2).size(), 2u);
    EXPECT_LT(device_.Events().Count(DeviceEventDocCompleted), 10u) << "listed while the first feeds";
    ASSERT_TRUE(device_.WaitForCompleted(10));
    EXPECT_EQ(::StopFeeding(device_.Id()), 1);
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    EXPECT_THAT(ExceptionCodes(), ::testing::IsEmpty());
    EXPECT_EQ(device_.Events().Count(DeviceEventDisconnected), 0u);

    std::map<uint32_t, std::string> secondLines;
    second_.OnEvent(DeviceEventMicrAvailable, [&](LPARAM value) {
        char buffer[256] = {};
        const int result = GetMicrCodeline(second_.Id(), buffer, sizeof buffer);
        std::lock_guard<std::mutex> lock(mutex_);
        secondLines[static_cast<uint32_t>(value)] = result ? std::string(buffer) : std::string("<failed>");
    });
    ASSERT_TRUE(Start(second_, kSecondSerial, EngineTypeLorixPage));
    FeedingRun run;
    run.feedingMode = 1;
    Feed(second_, run);
    ASSERT_TRUE(second_.WaitForCompleted(5));
    EXPECT_EQ(::StopFeeding(second_.Id()), 1);
    ASSERT_TRUE(WaitFor([&] { return State(second_.Id()) == DeviceStateOnLine; }));
    EXPECT_THAT(sorvel::test::ExceptionCodes(second_.Events().Events()), ::testing::IsEmpty());
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint32_t id = 1; id <= 10; ++id) EXPECT_EQ(Characters(lines_[id]), Characters(printed[id - 1])) << id;
    for (uint32_t id = 1; id <= 5; ++id)
        EXPECT_EQ(Characters(secondLines[id]), Characters(printed[10 + id - 1])) << "second " << id;
}

}  // namespace
}  // namespace sorvel::test
