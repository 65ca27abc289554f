// The Halvo engine's numbered service entries as a host reaches them through the device API
// library, on a simulated full-speed Halvo scanner in virtual time: each entry's refusals (its
// arguments, API error 12; its states, 13), the failures of its device operation (14, or 15 for
// the motor, LED and solenoid commands), its results, and the requests that reach the scanner,
// with their value, index, length and data as the host's arguments make them. An entry without
// action leaves the API error as it was; a refusal sends nothing.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engines/halvo/ServiceWire.h"
#include "halvo/sim/HalvoScanner.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

const std::string kHalvoKey = "Software\\Corvan\\SorvelApi\\HvEngine";
constexpr uint32_t kSerial = 123456789;
// A case's API error when the call leaves the one it found (12 or 13) as it was.
constexpr uint32_t kLeft = 0xFFFF;

class HalvoServiceThroughTheApi : public ScannerHost {
protected:
    explicit HalvoServiceThroughTheApi(uint32_t serviceMode = 0) {
        WriteApiSettings({}, {{kHalvoKey, {{"ServiceMode", serviceMode}}},
                              {kHalvoKey + "\\Micr+Ocr",
                               {{"AllowMissingCorvanOCR", 1u}, {"LibraryPath", std::string("/nonexistent")}}}});
    }
    ~HalvoServiceThroughTheApi() override {
        if (device_.Id()) ShutDown(device_.Id());
    }

    void StartScanner() {
        sim::Simulator::Instance().Attach(sim::kHalvoFullSpeedScanner, kSerial);
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, EngineTypeHalvo));
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
        // The connection announces itself once its state has changed; its last request, the read
        // of the firmware log's size (89), is no entry's.
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<Wire> wire = TakeWire();
            return std::any_of(wire.begin(), wire.end(), [](const Wire& w) { return w.request == 89; });
        }));
    }
    static uint32_t EngineError() {
        uint32_t error = 0;
        GetEngineApiError(EngineTypeHalvo, &error);
        return error;
    }
    // Leaves `error` in the API error cell: 12 from a refused LED value, 13 from a document
    // identifier outside OnLine (neither the parameters state nor OffLine is OnLine).
    void LeaveApiError(uint32_t error) {
        const int result = error == EngineErrorInvalidParameters ? f9(device_.Id(), 64) : f44(device_.Id(), 5);
        ASSERT_EQ(result, 0);
        ASSERT_EQ(EngineError(), error);
    }
    std::vector<Wire> TakeWire() { return test::TakeWire(kSerial); }
    sim::FaultPlan& Faults() { return sim::Simulator::Instance().FindSerial(kSerial)->Faults(); }

    struct Case {
        const char* name;
        std::function<int()> call;
        int result;              // what the entry answers
        uint32_t apiError;       // the API error after it (kLeft: the one it found)
        std::vector<Wire> wire;  // what reaches the scanner, in order
    };
    void Run(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A case that sets 13 finds 12 before it, any other 13.
            const uint32_t before =
                c.apiError == EngineErrorInvalidState ? EngineErrorInvalidParameters : EngineErrorInvalidState;
            LeaveApiError(before);
            TakeWire();
            EXPECT_EQ(c.call(), c.result);
            EXPECT_EQ(EngineError(), c.apiError == kLeft ? before : c.apiError);
            ExpectWire(TakeWire(), c.wire);
        }
    }

    Device device_;
};

constexpr uint32_t k12 = EngineErrorInvalidParameters;
constexpr uint32_t k13 = EngineErrorInvalidState;
constexpr uint32_t k14 = EngineErrorDeviceObjectError;
constexpr uint32_t k15 = EngineErrorUSBCommunicationFailure;

// In the parameters state: the entries of the idle states run, those of OffLine are refused.
TEST_F(HalvoServiceThroughTheApi, EntriesOfTheIdleStatesRunAndThoseOfOffLineAreRefused) {
    StartScanner();
    const uint32_t id = device_.Id();
    uint32_t values[9] = {};
    int enabled = 0;
    unsigned char block[64] = {};
    unsigned char tables[10240] = {};
    Run({
        {"LoadCompensationTables outside OffLine", [&] { return f1(id); }, 0, k13, {}},
        {"LedCommand outside OffLine", [&] { return f9(id, 1); }, 0, k13, {}},
        {"GETCISCALIB", [&] { return f113(id, values, 9); }, 1, kLeft, {{80, 0, 0, 18}}},
        {"GETCISCALIB of eight values", [&] { return f113(id, values, 8); }, 0, k12, {}},
        {"GETCISCALIB without values", [&] { return f113(id, nullptr, 9); }, 0, k12, {}},
        {"IsIQAEnabled", [&] { return f43(id, &enabled); }, 1, kLeft, {}},
        {"SENDDPI", [&] { return f86(id, 300, 200); }, 1, kLeft, {{53, 0, 0, 4, {3, 0, 2, 0}}}},
        {"SENDDPI of 150 dpi", [&] { return f86(id, 150, 200); }, 0, kLeft, {}},
        {"SENDCOMPENSATIONTABLES without tables", [&] { return f87(id, nullptr, 0x80, 0); }, 0, k12, {}},
        {"GenericDiagCmd read",
         [&] { return f133(id, 0xFFFF, 3, block, sizeof block); },
         1,
         kLeft,
         {{116, 0xFFFF, 3, 64}}},
        {"GenericDiagCmd without data", [&] { return f133(id, 0xFFFF, 3, nullptr, 64); }, 0, k12, {}},
        {"GETHISTORICALDATA of row 40", [&] { return f107(id, 40, block, 4); }, 0, k12, {}},
        {"RESETHISTORICALDATA of group 3", [&] { return f108(id, 3); }, 0, k12, {}},
        {"GETMANUFACTURINGDATA of item 21", [&] { return f105(id, 21, block, 4); }, 0, k12, {}},
        {"SETFRANKINGPARMS without data", [&] { return f111(id, 1, nullptr, 4); }, 0, k12, {}},
        {"READFLASH without a size", [&] { return f52(id, tables, nullptr); }, 0, k12, {}},
        {"WRITEFLASH of nothing", [&] { return f53(id, tables, 0); }, 0, k12, {}},
        {"UPDATEFLASH without a path", [&] { return f49(id, nullptr); }, 0, k12, {}},
        {"SETDOCID outside OnLine", [&] { return f44(id, 5); }, 0, k13, {}},
        {"SETDOCID of document 0", [&] { return f44(id, 0); }, 0, k12, {}},
        {"the transfer count, not made yet", [&] { return f24(id, values); }, 0, k14, {}},
    });
    EXPECT_EQ(enabled, 1);
    // The scanner's CIS record: running, four LED currents, AFE, shading, gain range, error.
    EXPECT_THAT(values, ::testing::ElementsAre(0u, ::testing::_, ::testing::_, ::testing::_, ::testing::_, ::testing::_,
                                               ::testing::_, ::testing::_, 0u));
}

// The scanner's manufacturing record, as the simulated scanner holds it.
std::vector<uint8_t> ScannersRecord() {
    return sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
        [](sim::CommonState& s) { return static_cast<sim::HalvoScannerState&>(s).manufacturing; });
}

// Without ServiceMode the host rewrites none of the scanner's factory data: the entry fails
// (API error 14) and sends nothing.
TEST_F(HalvoServiceThroughTheApi, FactoryDataIsRewrittenOnlyInServiceMode) {
    StartScanner();
    const std::vector<uint8_t> before = ScannersRecord();
    uint32_t serial = 987654321;
    Run({{"SETMANUFACTURINGDATA of the serial", [&] { return f106(device_.Id(), 2, &serial, 4); }, 0, k14, {}}});
    EXPECT_EQ(ScannersRecord(), before);
}

// A read of the manufacturing record traces the Halvo scanner's fields: its five sensor PWM
// values, then its franking, encoder and clocks; none of the page scanner's.
TEST_F(HalvoServiceThroughTheApi, AReadOfTheManufacturingRecordIsTracedWithItsOwnFields) {
    StartScanner();
    const std::vector<uint8_t> record = ScannersRecord();
    const auto word = [&](size_t offset) {
        uint32_t value = 0;
        std::memcpy(&value, record.data() + offset, 4);
        return static_cast<int>(value);
    };
    char pwm[160];
    std::snprintf(pwm, sizeof pwm, "\nSensor PWM               = (%d,%d,%d,%d,%d)\nFranking Len             = 40 mm\n",
                  word(16), word(20), word(24), word(28), word(32));
    const std::string head = "-MANUFACTURING DATA\nSerial number            = 123456789\n";
    const size_t before = Logged(head);
    EXPECT_EQ(Logged(pwm), before);
    std::vector<uint8_t> read(528);
    ASSERT_EQ(f105(device_.Id(), 0, read.data(), 528), 1);
    EXPECT_EQ(Logged(head), before + 1);
    EXPECT_EQ(Logged(pwm), before + 1);
    EXPECT_EQ(Logged("Start Pixel"), 0u);
}

class HalvoServiceModeThroughTheApi : public HalvoServiceThroughTheApi {
protected:
    HalvoServiceModeThroughTheApi() : HalvoServiceThroughTheApi(1) {}
};

// In ServiceMode the word goes into the record read first (211), which goes back whole (210).
TEST_F(HalvoServiceModeThroughTheApi, AServiceModeWriteReachesTheScannersRecord) {
    StartScanner();
    const std::vector<uint8_t> before = ScannersRecord();
    uint32_t serial = 987654321;
    TakeWire();
    ASSERT_EQ(f106(device_.Id(), 2, &serial, 4), 1);
    const std::vector<Wire> wire = TakeWire();
    ASSERT_GE(wire.size(), 2u);
    EXPECT_EQ(wire[0].request, 211);
    EXPECT_EQ(wire[1].request, 210);
    EXPECT_NE(ScannersRecord(), before);
}

// OffLine: the motor, LED and solenoid commands, the photocells and the magnetic captures.
TEST_F(HalvoServiceThroughTheApi, OffLineEntriesDriveTheScannerAndAnswerItsFailures) {
    StartScanner();
    const uint32_t id = device_.Id();
    ASSERT_EQ(f19(id), 1);
    uint32_t level = 0, status = 0;
    int32_t power = 0, offset = 0, maximum = 0;
    unsigned char test[8] = {2, 0, 0xEE, 0xEE, 0x11, 0x22, 0x33, 0x44};
    Run({
        {"LoadCompensationTables, without action", [&] { return f1(id); }, 0, kLeft, {}},
        {"SafetyEnable, without action", [&] { return f11(id); }, 0, kLeft, {}},
        {"LedCommand 0 toggles nothing", [&] { return f9(id, 0); }, 1, kLeft, {}},
        {"LedCommand 64", [&] { return f9(id, 64); }, 0, k12, {}},
        {"LedCommand of LEDs 0 and 2, bit 3 ignored",
         [&] { return f9(id, 0b1101); },
         1,
         kLeft,
         {{246, 0, 0, 0}, {248, 0, 0, 0}}},
        {"MotorCommand of motor 1", [&] { return f8(id, 1, 0, 0, 0); }, 0, k12, {}},
        {"MotorCommand of test mode 0", [&] { return f8(id, 0, 0, 0, 50); }, 1, kLeft, {{233, 50, 0, 16}}},
        {"SolenoidCommand", [&] { return f10(id, 7); }, 1, kLeft, {{245, 0, 0, 0}}},
        {"SetPhotocellDac of photocell 6", [&] { return f12(id, 6, 10); }, 0, k12, {}},
        {"SetPhotocellDac of level 221", [&] { return f12(id, 0, 221); }, 0, k12, {}},
        {"SetPhotocellDac of photocell 5 fails in the device", [&] { return f12(id, 5, 10); }, 0, k14, {}},
        {"GetPhotocellStatus", [&] { return f15(id, &status); }, 1, kLeft, {{35, 0, 0, 1}}},
        {"GetPhotocellStatus without status", [&] { return f15(id, nullptr); }, 0, k12, {}},
        {"GETMICRPOWER of time 0", [&] { return f18(id, 0, &power, &offset, &maximum); }, 0, k12, {}},
        {"GETMICRPOWER of time 101", [&] { return f18(id, 101, &power, &offset, &maximum); }, 0, k12, {}},
        {"GETMICRPOWER without a maximum", [&] { return f18(id, 10, &power, &offset, nullptr); }, 0, k12, {}},
        {"GETMICRPOWER",
         [&] { return f18(id, 10, &power, &offset, &maximum); },
         1,
         kLeft,
         {{224, 0, 0xFFFF, 0}, {252, 0, 0, 4}, {39, 0, 192, 0}}},
        {"a test block of 3 bytes", [&] { return f3(id, test, 3); }, 0, k12, {}},
        {"test mode 2 with the data from byte 4",
         [&] { return f3(id, test, sizeof test); },
         1,
         kLeft,
         {{249, 2, 0, 4, {0x11, 0x22, 0x33, 0x44}}}},
        {"GetSorterStatus", [&] { return f25(id, &status); }, 1, kLeft, {}},
        {"GetMicrWaveform outside OnLine and Feeding",
         [&] {
             double samples[4];
             return f37(id, samples, 4, &level);
         },
         0,
         k13,
         {}},
    });
    // The simulated rest signal: words of 8192 + 20 ± 12 in their upper 14 bits.
    EXPECT_EQ(offset, 8212);
    EXPECT_EQ(maximum, 12);
    EXPECT_EQ(power, 12);

    // A failed LED toggle stops the others: API error 15; so does a failed solenoid pulse or motor
    // test. A stalled request is not answered, so the scanner records none of them.
    Faults().Add({sim::FaultTarget::ControlOut(247), {sim::FaultKind::Stall}});
    Faults().Add({sim::FaultTarget::ControlOut(245), {sim::FaultKind::Stall}});
    Faults().Add({sim::FaultTarget::ControlOut(233), {sim::FaultKind::Stall}});
    Run({
        {"LedCommand whose second LED fails", [&] { return f9(id, 0b111); }, 0, k15, {{246, 0, 0, 0}}},
        {"SolenoidCommand that fails", [&] { return f10(id, 0); }, 0, k15, {}},
        {"MotorCommand that fails", [&] { return f8(id, 0, 0, 0, 50); }, 0, k15, {}},
    });
}

// The raw magnetic samples: at least 8192 bytes go to the host, so a smaller capacity is refused
// before a sample is read; the values form gives each sample less 8192.
TEST_F(HalvoServiceThroughTheApi, MagneticSamplesKeepToTheHostsCapacity) {
    StartScanner();
    const uint32_t id = device_.Id();
    ASSERT_EQ(f19(id), 1);
    std::vector<unsigned char> bytes(8192 + 16, 0xA5);
    uint32_t length = 4096;
    std::vector<int32_t> values(12288, -1);
    Run({
        {"GETMICRSAMPLES of time 501", [&] { return f51(id, 501u, bytes.data(), &length); }, 0, k12, {}},
        {"GETMICRSAMPLES into 4096 bytes",
         [&] { return f51(id, 1u, bytes.data(), &length); },
         0,
         k12,
         {{224, 0, 0xFFFF, 0}, {252, 0, 0, 4}}},
    });
    EXPECT_EQ(bytes[0], 0xA5) << "nothing read into a buffer too small";
    length = 8192;
    Run({
        {"GETMICRSAMPLES into 8192 bytes",
         [&] { return f51(id, 1u, bytes.data(), &length); },
         1,
         kLeft,
         {{224, 0, 0xFFFF, 0}, {252, 0, 0, 4}, {39, 0, 192, 0}}},
        {"the samples as values",
         [&] { return f51(id, static_cast<unsigned char>(1), values.data(), 0); },
         1,
         kLeft,
         {{224, 0, 0xFFFF, 0}, {252, 0, 0, 4}, {39, 0, 192, 0}}},
    });
    EXPECT_EQ(length, 8192u);
    // Words 0x8000 + 4 * (20 ± 12), little-endian, then the zeroed rest of the capture.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 0x8000 + 4 * 32);
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 0x8000 + 4 * 8);
    EXPECT_EQ(bytes[8190], 0);
    EXPECT_EQ(bytes[8192], 0xA5) << "nothing past the capacity";
    EXPECT_EQ(values[0], 8192 + 32 - 8192);
    EXPECT_EQ(values[4], 8);
    EXPECT_EQ(values[999], 8);
    EXPECT_EQ(values[1000], -1) << "one value a sample taken";
}

}  // namespace
}  // namespace sorvel::test
