// A page scanner's start of feeding as a host drives it: host -> libSorvelAPI.so ->
// libLxA4Engine.so -> the USB kit's sim back end -> the simulated page scanner, in virtual time.
// The requests the start sends, as the scanner receives them; the working compensation sets it
// composes; the feeder's first-roller stop; and every failing step, which refuses the start with
// its device error and leaves the device on line.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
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

class PageFeedingStart : public PageScannerHost {
protected:
    // Plugs the scanner in with its feeder empty, starts it and sets it on line.
    void OnLineScanner(const std::vector<RegKey>& settings = {},
                       const sim::ScannerDescription& description = sim::kPageScanner,
                       int engineType = EngineTypeLorixPage) {
        WriteApiSettings({}, settings);
        scanner_ = sim::Simulator::Instance().Attach(description, kSerial);
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, engineType));
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
        ASSERT_EQ(OnLine(device_.Id()), 1);
        Scanner([](sim::CommonState& s) {
            s.requests.clear();
            return 0;
        });
    }
    uint32_t DeviceError() {
        uint32_t error = 0;
        GetDeviceError(device_.Id(), &error);
        return error;
    }
};

// The feeder's motor-control table as the scanner keeps it at power-on, with its first-roller
// stop (word 5) set to `endFirstRoller`.
std::vector<uint8_t> AdfMotorTable(uint32_t endFirstRoller) {
    const uint32_t words[6] = {1200, 800, 3000, 2000, 1, endFirstRoller};
    std::vector<uint8_t> table(64, 0);
    std::memcpy(table.data(), words, sizeof words);
    return table;
}

// With the record a started scanner has (every image grey at 200 dpi), the start disables the
// feeder, reads the motor tables (the feeder's after the three), sends them back with the flip
// stop and the feeder's, pauses, sends the scan colour of each setting 1 to 10 (the pass
// tables: first-pass front and rear grey, the rest without an image), reads the 300-dpi stored
// set once, writes the working set of each setting, then the resolutions of each setting.
TEST_F(PageFeedingStart, SendsItsRequestsInItsOrderAsTheScannerTakesThem) {
    ASSERT_NO_FATAL_FAILURE(OnLineScanner());
    const std::vector<uint8_t> motor = Scanner([](sim::HalvoScannerState& s) {
        return std::vector<uint8_t>(s.motorTables[0].begin(), s.motorTables[0].end());
    });
    ASSERT_EQ(StartFeeding(device_.Id()), 1);
    EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateFeeding));
    const std::vector<Seen> seen = Received({98, 99, 100, 129, 130, 132, 241, 253, 53});

    std::vector<Seen> want = {{OUT, 132, 1, 1, 0}};
    for (uint16_t table = 0; table < 4; ++table) want.push_back({IN, 253, table, 0, 64});
    // Table 0 goes back with its switches (word 14) 16: no stop after either motor, no flip, the
    // first motor not stopping from the front nip; the feeder's table as it was read.
    std::vector<uint8_t> table0 = motor;
    table0[56] = 16;
    want.push_back({OUT, 241, 0, 0, 64, table0});
    want.push_back({OUT, 241, 0, 1, 64, std::vector<uint8_t>(64, 0)});
    want.push_back({OUT, 241, 0, 2, 64, std::vector<uint8_t>(64, 0)});
    want.push_back({OUT, 241, 0, 3, 64, AdfMotorTable(0)});
    want.push_back({OUT, 130, 0, 0, 1, {1}});
    const uint8_t colours[10] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    for (uint16_t k = 1; k <= 10; ++k) want.push_back({OUT, 129, 0, k, 4, {colours[k - 1], 0, 2, 0}});
    want.push_back({OUT, 100, 0x20, 1, 0});
    want.push_back({OUT, 98, 0x20, 0, 0});
    for (uint16_t k = 1; k <= 10; ++k) want.push_back({OUT, 99, 0x20, k, 0});
    for (uint16_t k = 1; k <= 10; ++k) want.push_back({OUT, 53, 0, k, 4, {3, 0, 3, 0}});
    EXPECT_THAT(seen, ::testing::ElementsAreArray(want));
    EXPECT_EQ(::StopFeeding(device_.Id()), 1);
}

// Each working set is the 300-dpi stored set's tables as the setting's colour mode places them:
// grey and no image take the first table in all four slots; the bytes after them are zeros.
TEST_F(PageFeedingStart, WritesEachSettingsWorkingSetFromTheStoredSet) {
    ASSERT_NO_FATAL_FAILURE(OnLineScanner());
    ASSERT_EQ(StartFeeding(device_.Id()), 1);
    constexpr uint32_t L = page::kCompensationTable300Bytes;
    Scanner([&](sim::HalvoScannerState& s) {
        const std::vector<uint8_t>& stored = s.numbered.storedSets[1];
        for (uint16_t k = 1; k <= 10; ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(s.numbered.workingSets.count(k), 1u);
            const std::vector<uint8_t>& set = s.numbered.workingSets.at(k);
            ASSERT_EQ(set.size(), page::kCompensationSet300Bytes);
            for (uint32_t slot = 0; slot < 4; ++slot)
                EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + L, set.begin() + slot * L)) << slot;
            EXPECT_TRUE(std::all_of(set.begin() + 4 * L, set.end(), [](uint8_t b) { return b == 0; }));
        }
    });
    EXPECT_EQ(::StopFeeding(device_.Id()), 1);
}

// StopADFAtFirstRoller: 1 sets the feeder's first-roller stop, 2 clears it, 0 keeps the flash's
// value and any other value leaves it as it was; the start sends the feeder's table with it.
TEST_F(PageFeedingStart, StopAdfAtFirstRollerSetsTheFeedersFirstRollerStop) {
    struct Case {
        uint32_t setting;
        uint32_t inFlash;
        uint32_t sent;
    };
    for (const Case& c : {Case{1, 0, 1}, Case{2, 1, 0}, Case{0, 1, 1}, Case{3, 1, 1}, Case{3, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "StopADFAtFirstRoller " << c.setting << ", flash " << c.inFlash);
        ASSERT_NO_FATAL_FAILURE(OnLineScanner({{kPageKey, {{"StopADFAtFirstRoller", c.setting}}}}));
        Scanner([&](sim::HalvoScannerState& s) {
            const std::vector<uint8_t> table = AdfMotorTable(c.inFlash);
            std::copy(table.begin(), table.end(), s.motorTables[3].begin());
            return 0;
        });
        ASSERT_EQ(StartFeeding(device_.Id()), 1);
        const std::vector<Seen> sent = Received({241});
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(sent[3], (Seen{OUT, 241, 0, 3, 64, AdfMotorTable(c.sent)}));
        EXPECT_EQ(::StopFeeding(device_.Id()), 1);
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
        EXPECT_EQ(ShutDown(device_.Id()), 1);
        device_.SetId(0);
        sim::Simulator::Instance().DetachAll();
    }
}

// Every step that fails refuses the start with its device error (the API answers 14), sends
// nothing of the steps after it and leaves the device on line; the next start goes through. (The
// status read is left out: the polling thread reads the status word too.)
TEST_F(PageFeedingStart, AFailingStepRefusesTheStartWithItsDeviceError) {
    struct Case {
        const char* name;
        sim::FaultTarget target;
        uint32_t deviceError;
        const char* logLine;
    };
    const Case cases[] = {
        {"jam details", sim::FaultTarget::ControlIn(97), 2, "-Failed: cannot read JAM details"},
        {"photocells", sim::FaultTarget::ControlIn(35), 14, "-Busy track"},
        {"motor table read", sim::FaultTarget::ControlIn(253), 2, "-Flash reading failed!"},
        {"motor table write", sim::FaultTarget::ControlOut(241), 2, "-UpdateMotorControlParams failed!"},
        {"pause", sim::FaultTarget::ControlOut(130), 2, "-SendPause failed!"},
        {"scan colour", sim::FaultTarget::ControlOut(129), 2, "-Color mode list failed!"},
        {"stored set", sim::FaultTarget::ControlOut(98), 25, "-CreateCompensantionTablesForEachPass failed!"},
        {"working set", sim::FaultTarget::ControlOut(99), 25, "-CreateCompensantionTablesForEachPass failed!"},
        {"resolution", sim::FaultTarget::ControlOut(53), 2, "-DPI list failed!"},
    };
    ASSERT_NO_FATAL_FAILURE(OnLineScanner());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t logged = Logged(c.logLine);
        sim::Simulator::Instance().Find(scanner_)->Faults().Add({c.target, sim::Fault{sim::FaultKind::Stall}, 0, 1});
        EXPECT_EQ(StartFeeding(device_.Id()), 0);
        uint32_t apiError = 0;
        EXPECT_EQ(GetApiError(&apiError), 1);
        EXPECT_EQ(apiError, 14u);
        EXPECT_EQ(DeviceError(), c.deviceError);
        EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateOnLine));
        EXPECT_EQ(Logged(c.logLine), logged + 1);
        // Nothing after the resolutions: the settings of a refused start are not all sent.
        if (c.target.number != 53) {
            EXPECT_THAT(Received({53}), ::testing::IsEmpty());
        }
        Received({});
    }
    ASSERT_EQ(StartFeeding(device_.Id()), 1);
    EXPECT_EQ(::StopFeeding(device_.Id()), 1);
}

// A lid open or a jam in the status word refuses the start with device error 11 or 7, before
// anything of the run is sent.
TEST_F(PageFeedingStart, ALidOrAJamRefusesTheStart) {
    struct Case {
        const char* name;
        uint32_t statusBit;
        uint32_t deviceError;
        const char* logLine;
    };
    const Case cases[] = {
        {"lid", 1u << 12, 11, "-Failed: the Lid is closed"},
        {"jam", 1u << 9, 7, "-Failed: JAM error"},
    };
    ASSERT_NO_FATAL_FAILURE(OnLineScanner());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scanner([&](sim::HalvoScannerState& s) {
            s.statusWord |= c.statusBit;
            return 0;
        });
        EXPECT_EQ(StartFeeding(device_.Id()), 0);
        EXPECT_EQ(DeviceError(), c.deviceError);
        EXPECT_EQ(Logged(c.logLine), 1u);
        EXPECT_THAT(Received({241, 130, 129, 99, 53}), ::testing::IsEmpty());
        Scanner([&](sim::HalvoScannerState& s) {
            s.statusWord &= ~c.statusBit;
            return 0;
        });
    }
}

// The track test of each engine built from the page-scanner sources over its own scanner: bits 3
// and 4 of the photocell word on both, bit 8 (the Tavik's sensor after its image sensors) only on
// the Tavik. A busy track refuses the start with device error 14; the word is read as its two bytes.
struct TrackColumn {
    const char* name;
    const sim::ScannerDescription* scanner;
    int engineType;
    bool bit8Busy;
};
const TrackColumn kTrackColumns[] = {
    {"LxA4Engine", &sim::kPageScanner, EngineTypeLorixPage, false},
    {"TkEngine", &sim::kTavikScanner, EngineTypeTavik, true},
};

class PageSourcesTrack : public PageFeedingStart, public ::testing::WithParamInterface<TrackColumn> {};

TEST_P(PageSourcesTrack, APhotocellOfTheTrackRefusesTheStart) {
    const TrackColumn& engine = GetParam();
    ASSERT_NO_FATAL_FAILURE(OnLineScanner({}, *engine.scanner, engine.engineType));
    const struct {
        uint16_t photocells;
        bool busy;
    } cases[] = {{0x0008, true}, {0x0010, true}, {0x0100, engine.bit8Busy}, {0x0004, false}, {0x0002, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.photocells);
        Scanner([&](sim::HalvoScannerState& s) { return s.photocells = c.photocells; });
        const size_t refusedBefore = Logged("-Busy track");
        Received({35});
        if (c.busy) {
            EXPECT_EQ(StartFeeding(device_.Id()), 0);
            EXPECT_EQ(DeviceError(), 14u);
            EXPECT_EQ(Logged("-Busy track"), refusedBefore + 1);
        } else {
            EXPECT_EQ(StartFeeding(device_.Id()), 1);
            EXPECT_EQ(::StopFeeding(device_.Id()), 1);
            ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
        }
        EXPECT_THAT(Received({35}), ::testing::Contains(Seen{IN, 35, 0, 0, 2}));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, PageSourcesTrack, ::testing::ValuesIn(kTrackColumns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel::test
