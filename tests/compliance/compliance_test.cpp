// What users rely on most, held for every engine family that is built: each document a scanner
// feeds ends in exactly one terminal event (completed, or an exception naming it), whatever the
// deck's size and whatever goes wrong on the way. A family, a deck size and a fault make a row.
#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <tuple>

#include "FeedingHost.h"
#include "device/DeviceState.h"
#include "device/DocumentRecord.h"
#include "device/ErrorCodes.h"

namespace sorvel::test {
namespace {

// An engine library and the simulated scanner of its family.
struct Family {
    const char* name;
    const char* engine;
    sim::ScannerDescription scanner;
};
const Family kFamilies[] = {
    {"QnEngine", SORVEL_QN_ENGINE, sim::kQuirnScanner},
};

// What the host does when the middle document of the deck is announced.
enum class HostAction { None, Stop, Unplug };

// A fault: of the middle document's deck row, of the host, or of the scanner's plug.
struct Fault {
    const char* name;
    const char* deckFault = nullptr;  // the middle document's fault= setting
    HostAction action = HostAction::None;
    DWORD answerDelayMs = 0;           // a host slow to answer each event
    FeedingRun run = {};
    uint32_t exception = 0;            // reported for the fault, when not 0
    bool everyDocumentCompletes = false;
    bool everyAnnouncedCompletes = false;  // each document the host heard of completes
};
const Fault kFaults[] = {
    {.name = "none", .everyDocumentCompletes = true},
    {.name = "stop", .action = HostAction::Stop, .everyAnnouncedCompletes = true},
    {.name = "jam", .deckFault = "jam@images", .exception = kDeviceErrorSorterErrorPending},
    {.name = "double feed", .deckFault = "doublefeed", .exception = kDeviceErrorSorterErrorPending},
    {.name = "unplug", .action = HostAction::Unplug},
    // The scanner sorts by itself, so that only the host's pace holds the documents back.
    {.name = "slow host", .answerDelayMs = 50, .run = {.hostChoosesPockets = false}, .everyDocumentCompletes = true},
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

const int kDeckSizes[] = {1, 2, 3, 5, 8, 89};

using Row = std::tuple<Family, int, Fault>;

std::string Name(const std::string& text) {
    std::string name = text;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

class Compliance : public FeedingHost, public ::testing::WithParamInterface<Row> {};

TEST_P(Compliance, EveryFedDocumentEndsInExactlyOneTerminalEvent) {
    const auto& [family, size, fault] = GetParam();
    const uint32_t middle = static_cast<uint32_t>(size + 1) / 2;
    std::string deck = Cheques(middle - 1);
    deck += std::string(kPlaceholderCheque) + (fault.deckFault ? std::string(" fault=") + fault.deckFault : "") + "\n";
    deck += Cheques(size - static_cast<int>(middle));

    enginePath_ = family.engine;
    SetAnswerDelay(fault.answerDelayMs);
    if (fault.action == HostAction::Stop) {
        OnNewDocument(middle, [this] { EXPECT_EQ(Entry<decltype(&devfunc035)>("devfunc035")(id_), 1); });
    }
    Run(deck, fault.run, family.scanner);
    if (HasFatalFailure()) return;

    if (fault.action == HostAction::Unplug) {
        ASSERT_TRUE(WaitForHostEvent({kHostNewDocument, middle}));
        Unplug();
        ASSERT_TRUE(WaitFor([&] { return State() != kDeviceStateFeeding; }));
    } else {
        ASSERT_TRUE(WaitForState(kDeviceStateOnLine));
        // No document went into the track without the host hearing of it.
        EXPECT_EQ(ByDocument().size(), static_cast<size_t>(size) - LeftInFeeder());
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
        EXPECT_THAT(Exceptions(), ::testing::Contains(fault.exception));
    }
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    const Family& family = std::get<0>(info.param);
    const Fault& fault = std::get<2>(info.param);
    return Name(std::string(family.name) + "_" + std::to_string(std::get<1>(info.param)) + "_" + fault.name);
}

INSTANTIATE_TEST_SUITE_P(Families, Compliance,
                         ::testing::Combine(::testing::ValuesIn(kFamilies), ::testing::ValuesIn(kDeckSizes),
                                            ::testing::ValuesIn(kFaults)),
                         RowName);

}  // namespace
}  // namespace sorvel::test
