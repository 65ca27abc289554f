// A page scanner's image calibration as a host drives it: host -> libSorvelAPI.so ->
// libLxA4Engine.so (or the Tavik's libTkEngine.so, built from the same sources) -> the USB kit's
// sim back end -> the simulated page (or Tavik) scanner, in virtual time.
// The connection searches the sensor's dark offset at 600 and 300 dpi on the front end its
// record names, each search bisecting down to the offset from which the simulated sensor no
// longer clips, with its CIS parameter records byte for byte; each start of feeding sends the
// valid offsets to the sensor again; the host reads the CIS values and a stored compensation
// set.
#include <gmock/gmock.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "halvo/sim/HalvoScannerState.h"
#include "page/protocol/PageAcquisition.h"
#include "page/sim/PageScanner.h"
#include "sim/FaultPlan.h"
#include "engines/page/PageScannerHost.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kSerial = 123456789;
constexpr uint8_t OUT = kPageOut;
constexpr uint8_t IN = kPageIn;

// The CIS parameter record {flags, lights 1-4, AFE, lines, timing, colour, gain range,
// calibration, dpi, external offset, external gain}.
Seen CisRecord(std::initializer_list<uint16_t> words) { return {OUT, 232, 0, 0, 28, Le16(words)}; }
Seen CisValues(uint16_t mode) { return {IN, 80, 0, mode, 22}; }
Seen CurrentResolution(uint16_t code) { return {OUT, 53, 0, 0, 4, Le16({code, code})}; }

// Each engine built from the page-scanner sources calibrates its scanner alike.
struct CalibrationEngine {
    const char* name;
    const sim::ScannerDescription* scanner;
    int engineType;
    std::string key;  // its settings
};

class PageCalibration : public PageScannerHost, public ::testing::WithParamInterface<CalibrationEngine> {
protected:
    // Plugs the scanner in (its front end external or not) and starts it until it is connected.
    void ConnectedScanner(bool externalAfe, const std::vector<RegKey>& settings = {}) {
        WriteApiSettings({}, settings);
        scanner_ = sim::Simulator::Instance().Attach(*GetParam().scanner, kSerial);
        Scanner([&](sim::HalvoScannerState& s) { return sim::SetPageFrontEnd(s, externalAfe), 0; });
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, GetParam().engineType));
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
    }
    // Stops the feeding run, shuts the device down and unplugs the scanner.
    void EndDevice() {
        EXPECT_EQ(::StopFeeding(device_.Id()), 1);
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
        EXPECT_EQ(ShutDown(device_.Id()), 1);
        device_.SetId(0);
        sim::Simulator::Instance().DetachAll();
    }
};

// The dark record of one trial at `offset`: flags 0x45, lights off, 17 lines, colour 2, gain
// range 2, calibration 1, and the offset in the external offset word or in the AFE word.
Seen DarkRecord(bool external, uint16_t dpiCode, uint16_t offset) {
    return CisRecord({0x45, 0, 0, 0, 0, static_cast<uint16_t>(external ? 0x80 : 0x80 | offset), 17, 0, 2, 2, 1, dpiCode,
                      static_cast<uint16_t>(external ? offset : 127), 24});
}

// The connection, after the current values and 600 dpi set everywhere, reloads the scanner's
// parameters (100 v0 i1), then per resolution sets it as the current one, reads the current
// values, tries the offsets of the bisection, sets 600 dpi back and sends the record of the
// offset found with the sensor's lights (410, 395, 380, 420 in its current values) and, on the
// internal front end, its AFE word's gain bits (0x30 of 0xB5); on the external one its external
// gain (30). The simulated sensor clears at 6 and 5 (internal) or 93 and 88 (external).
TEST_P(PageCalibration, TheConnectionSearchesEachResolutionsDarkOffsetDownToWhereTheSensorClears) {
    struct Case {
        bool external;
        std::vector<uint16_t> trials600, trials300;
        Seen final600, final300;
    };
    const Case cases[] = {
        {false,
         {7, 3, 5, 6},
         {7, 3, 5, 4},
         CisRecord({25, 410, 395, 380, 420, 0xB6, 0xFFFF, 0, 2, 2, 1, 6, 127, 24}),
         CisRecord({25, 410, 395, 380, 420, 0xB5, 0xFFFF, 0, 2, 2, 1, 3, 127, 24})},
        {true,
         {127, 63, 95, 79, 87, 91, 93, 92},
         {127, 63, 95, 79, 87, 91, 89, 88},
         CisRecord({25, 410, 395, 380, 420, 0x80, 0xFFFF, 0, 2, 2, 1, 6, 93, 30}),
         CisRecord({25, 410, 395, 380, 420, 0x80, 0xFFFF, 0, 2, 2, 1, 3, 88, 30})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.external ? "external front end" : "internal front end");
        const size_t done = Logged("--IMG Offset: Calibration done at Off=");
        ASSERT_NO_FATAL_FAILURE(ConnectedScanner(c.external));
        const std::vector<Seen> seen = Received({53, 80, 100, 232});
        std::vector<Seen> want = {CurrentResolution(6), CisValues(0), {OUT, 100, 0, 1, 0}};
        for (const uint16_t dpiCode : {6, 3}) {
            want.push_back(CurrentResolution(dpiCode));
            want.push_back(CisValues(0));
            for (const uint16_t offset : dpiCode == 6 ? c.trials600 : c.trials300)
                want.push_back(DarkRecord(c.external, dpiCode, offset));
            want.push_back(CurrentResolution(6));
            want.push_back(dpiCode == 6 ? c.final600 : c.final300);
        }
        EXPECT_THAT(seen, ::testing::ElementsAreArray(want));
        EXPECT_EQ(Logged("--IMG Offset: Calibration done at Off="), done + 2);

        // Each start of feeding reads the values of each resolution and sends its offset with them.
        ASSERT_EQ(OnLine(device_.Id()), 1);
        Received({});
        ASSERT_EQ(StartFeeding(device_.Id()), 1);
        const uint16_t afe600 = c.external ? 0 : 6, afe300 = c.external ? 0 : 5;
        const uint16_t eafe600 = c.external ? 93 : 0, eafe300 = c.external ? 88 : 0;
        EXPECT_THAT(Received({80, 232}),
                    ::testing::ElementsAre(
                        CisValues(6), CisRecord({25, 400, 390, 370, 415, afe600, 0xFFFF, 0, 0, 0, 0, 6, eafe600, 31}),
                        CisValues(3), CisRecord({25, 300, 290, 280, 310, afe300, 0xFFFF, 0, 0, 0, 0, 3, eafe300, 28})));
        ASSERT_NO_FATAL_FAILURE(EndDevice());
    }
}

// A search that fails leaves its resolution without a dark offset, and the 300-dpi one counts
// only when the 600-dpi one succeeded too; the start of feeding sends only the valid ones. With
// AutoCalibEnable off nothing is searched and nothing sent. The acquired-data request (39) of
// the fifth trial is the 300-dpi search's first.
TEST_P(PageCalibration, AFailedSearchLeavesItsResolutionWithoutADarkUpdate) {
    struct Case {
        const char* name;
        uint32_t failedTrial;  // the acquired-data request that fails, 0 none
        uint32_t autoCalibration;
        std::vector<uint16_t> updatedModes;
    };
    const Case cases[] = {
        {"the 300 dpi search fails", 5, 1, {6}},
        {"the 600 dpi search fails", 1, 1, {}},
        {"no automatic calibration", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t failedBefore = Logged("failed: transfer failed");
        WriteApiSettings({}, {{GetParam().key + "\\Dravex", {{"AutoCalibEnable", c.autoCalibration}}}});
        scanner_ = sim::Simulator::Instance().Attach(*GetParam().scanner, kSerial);
        if (c.failedTrial)
            sim::Simulator::Instance().Find(scanner_)->Faults().Add(
                {sim::FaultTarget::ControlOut(39), sim::Fault{sim::FaultKind::Stall}, c.failedTrial - 1, 1});
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, GetParam().engineType));
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
        EXPECT_EQ(Logged("failed: transfer failed"), failedBefore + (c.failedTrial ? 1 : 0));
        const std::vector<Seen> connection = Received({232});
        EXPECT_EQ(connection.empty(), c.autoCalibration == 0);
        ASSERT_EQ(OnLine(device_.Id()), 1);
        Received({});
        ASSERT_EQ(StartFeeding(device_.Id()), 1);
        std::vector<uint16_t> modes;
        for (const Seen& s : Received({80}))
            if (s.index != 0) modes.push_back(s.index);
        EXPECT_EQ(modes, c.updatedModes);
        ASSERT_NO_FATAL_FAILURE(EndDevice());
    }
}

// A disconnection forgets the offsets and when they were found: the next connection searches
// again, long before AutoCalibFrequency (30 minutes) has passed.
TEST_P(PageCalibration, EveryNewConnectionSearchesAgain) {
    const size_t done = Logged("--IMG Offset: Calibration done at Off=");
    ASSERT_NO_FATAL_FAILURE(ConnectedScanner(false));
    EXPECT_EQ(Logged("--IMG Offset: Calibration done at Off="), done + 2);
    Unplug(kSerial);
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateStartingUp; }));
    scanner_ = sim::Simulator::Instance().Attach(*GetParam().scanner, kSerial);
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
    EXPECT_EQ(Logged("--IMG Offset: Calibration done at Off="), done + 4);
}

// GETCISCALIB hands the host the eleven current values, each as 32 bits, once the sensor's own
// calibration has stopped running; a sensor still running after 2000 reads is given up (API
// error 14).
TEST_P(PageCalibration, TheHostReadsTheCisValuesOnceTheSensorStopsRunning) {
    ASSERT_NO_FATAL_FAILURE(ConnectedScanner(false));
    struct Case {
        uint32_t runningReads;
        int result;
        size_t reads;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{3, 1, 4}, Case{5000, 0, 2000}}) {
        SCOPED_TRACE(c.runningReads);
        Scanner([&](sim::HalvoScannerState& s) { return s.cisRunningReads = c.runningReads, 0; });
        Received({});
        uint32_t values[11] = {};
        EXPECT_EQ(f113(device_.Id(), values, 11), c.result);
        EXPECT_EQ(Received({80}), std::vector<Seen>(c.reads, CisValues(0)));
        if (c.result) {
            EXPECT_THAT(values, ::testing::ElementsAre(0, 410, 395, 380, 420, 0xB5, 1, 0x0203, 0, 90, 30));
        }
    }
    Scanner([](sim::HalvoScannerState& s) { return s.cisRunningReads = 0, 0; });
}

// SENDCOMPENSATIONTABLES moves a whole set of the flags' resolution (26400 bytes with 0x20,
// else 52272) with setting 0: the read flag brings the stored set into the host's buffer (the
// parameters reloaded for it, 100 between two waits for the idle flash, 237, then 98 and the
// set); a write sends 99 and the host's set, which becomes the current setting's working set,
// or with 0x40 (on a machine set up for service) is programmed as the stored set, the write
// answering once the scanner's PROM status (237) is 0 again.
TEST_P(PageCalibration, TheHostReadsAndWritesWholeCompensationSets) {
    ASSERT_NO_FATAL_FAILURE(ConnectedScanner(false, {{GetParam().key, {{"ServiceMode", 1u}}}}));
    struct Case {
        uint8_t flags;
        std::vector<Seen> requests;
        bool programmed;  // written: into the stored set, else setting 0's working set
    };
    const Case cases[] = {
        {0x80, {{IN, 237, 0, 0, 1}, {OUT, 100, 0, 1, 0}, {IN, 237, 0, 0, 1}, {OUT, 98, 0, 0, 0}}, false},
        {0xA0, {{IN, 237, 0, 0, 1}, {OUT, 100, 0x20, 1, 0}, {IN, 237, 0, 0, 1}, {OUT, 98, 0x20, 0, 0}}, false},
        {0x20, {{OUT, 99, 0x20, 0, 0}}, false},
        {0x41, {{OUT, 99, 0x40, 0, 0}, {IN, 237, 0, 0, 1}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        const bool low = (c.flags & 0x20) != 0;
        std::vector<uint8_t> tables(low ? page::kCompensationSet300Bytes : page::kCompensationSet600Bytes, 0);
        for (size_t i = 0; i < tables.size(); ++i) tables[i] = static_cast<uint8_t>(i * 13 + c.flags);
        const std::vector<uint8_t> sent = tables;
        Received({});
        EXPECT_EQ(f87(device_.Id(), tables.data(), c.flags, 0), 1);
        EXPECT_EQ(Received({98, 99, 100, 237}), c.requests);
        Scanner([&](sim::HalvoScannerState& s) {
            if (c.flags & 0x80) {
                EXPECT_EQ(tables, s.numbered.storedSets[low ? 1 : 0]);
            } else {
                EXPECT_EQ(c.programmed ? s.numbered.storedSets[low ? 1 : 0] : s.numbered.workingSets[0], sent);
            }
            return 0;
        });
    }
}

void PrintTo(const CalibrationEngine& e, std::ostream* os) { *os << e.name; }

const CalibrationEngine kCalibrationEngines[] = {
    {"LxA4Engine", &sim::kPageScanner, EngineTypeLorixPage, kPageKey},
    {"TkEngine", &sim::kTavikScanner, EngineTypeTavik, "Software\\Corvan\\SorvelApi\\TkEngine"},
};
INSTANTIATE_TEST_SUITE_P(Engines, PageCalibration, ::testing::ValuesIn(kCalibrationEngines),
                         [](const ::testing::TestParamInfo<CalibrationEngine>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace sorvel::test
