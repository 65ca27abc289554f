// A page scanner as a host drives it: host -> libSorvelAPI.so -> libLxA4Engine.so -> the USB
// kit's sim back end -> the simulated page scanner, in virtual time. Its start-up gives the
// connected event and the parameters state; an unplug and a replug give the disconnected and
// the connected events; ConnectionAttempts bounds the time-outs of a missing scanner; a firmware
// older than 02.01.00.04 locks the device with exception 34 and still tells the host it is
// connected; a suspension gives the disconnected event to every device still started, whichever
// was shut down; a second scanner plugged in leaves the first one connected and unreset; every
// scanner the API lists started, and a shut-down's identifier taken again; the automatic
// document feeder's commands off line.
#include <gmock/gmock.h>

#include <array>
#include <filesystem>
#include <utility>
#include <string>

#include "halvo/sim/HalvoScannerState.h"
#include "page/sim/PageScanner.h"
#include "platform/clock.h"
#include "platform/power_events.h"
#include "support/api/EngineFolderCopy.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

const std::string kPageKey = "Software\\Corvan\\SorvelApi\\LxA4Engine";
constexpr uint32_t kSerial = 123456789;
constexpr uint32_t kSecondSerial = 987654321;

class PageDeviceThroughTheApi : public ScannerHost {
protected:
    ~PageDeviceThroughTheApi() override {
        for (Device* device : {&device_, &second_})
            if (device->Id()) ShutDown(device->Id());
    }

    // Plugs a scanner in, waits until the API lists it and starts it for `device`.
    uint64_t StartScanner(Device& device, uint32_t serial, const sim::ScannerDescription& description,
                          size_t listed = 1, int engineType = EngineTypeLorixPage) {
        const uint64_t id = sim::Simulator::Instance().Attach(description, serial);
        ListDevices(listed);
        EXPECT_TRUE(Start(device, serial, engineType));
        return id;
    }
    static size_t Exceptions(const Device& device, uint32_t code) {
        size_t n = 0;
        for (const auto& [event, value] : device.Events().Events())
            if (event == DeviceEventException && static_cast<uint32_t>(value) == code) ++n;
        return n;
    }
    static uint32_t Resets(uint64_t scanner) {
        return sim::Simulator::Instance().Find(scanner)->Inspect([](sim::CommonState& s) { return s.resets; });
    }

    Device device_;
    Device second_;
};

// The engines built from the page-scanner sources, each with its scanner: the page scanner's
// status word shows its automatic document feeder (bit 26), the Tavik's does not.
struct EngineColumn {
    const char* name;
    const sim::ScannerDescription* scanner;
    int engineType;
    const char* idleStatus;
    bool needsCorvanOcr;  // a device without the CorvanOCR front end is refused
};
const EngineColumn kEngineColumns[] = {
    {"LxA4Engine", &sim::kPageScanner, EngineTypeLorixPage, "-Device Status=0x06000004", false},
    {"TkEngine", &sim::kTavikScanner, EngineTypeTavik, "-Device Status=0x02000004", true},
};

class PageSourcesDeviceThroughTheApi : public PageDeviceThroughTheApi,
                                       public ::testing::WithParamInterface<EngineColumn> {};

TEST_P(PageSourcesDeviceThroughTheApi, StartsUpConnectedAndTellsOfAnUnplugAndAReplug) {
    const EngineColumn& engine = GetParam();
    StartScanner(device_, kSerial, *engine.scanner, 1, engine.engineType);
    ASSERT_TRUE(WaitFor([&] { return device_.Events().Count(DeviceEventConnected) == 1; }));
    EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateChangeParameters));
    EXPECT_EQ(device_.Events().Events().front(), (HostEvent{DeviceEventConnected, DeviceEventConnectedValue}));
    // The four-byte status word is read whole.
    EXPECT_TRUE(WaitFor([&] { return Logged(engine.idleStatus) > 0; }));

    Unplug(kSerial);
    ASSERT_TRUE(WaitFor([&] { return device_.Events().Count(DeviceEventDisconnected) == 1; }));
    EXPECT_EQ(device_.Events().Events().back(), (HostEvent{DeviceEventDisconnected, DeviceEventDisconnectedValue}));
    EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateStartingUp));

    sim::Simulator::Instance().Attach(*engine.scanner, kSerial);
    ASSERT_TRUE(WaitFor([&] { return device_.Events().Count(DeviceEventConnected) == 2; }));
    EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateChangeParameters));
}

// Without the CorvanOCR front end (an engine folder without it) the page-scanner engine starts
// its device; the Tavik engine refuses it with API error 5, gives back the SNMP side's
// image-quality sampling it took for it before the refusal, and starts it once
// AllowMissingCorvanOCR allows.
TEST_P(PageSourcesDeviceThroughTheApi, AStartUpWithoutTheCorvanOcrFrontEndIsRefusedWhereTheEngineNeedsIt) {
    const EngineColumn& engine = GetParam();
    const std::string folder =
        EngineFolderCopy(folders_.Root(), std::filesystem::path(SORVEL_TK_ENGINE).parent_path().string(),
                         {"libLxA4Engine.so", "libTkEngine.so"}, {"libCorvanOCR.so"});
    const std::string key = std::string("Software\\Corvan\\SorvelApi\\") + engine.name;
    const auto settings = [&](uint32_t allowMissing) {
        WriteApiSettings({{"EngineFolder", folder}},
                         {{key, {}}, {key + "\\Micr+Ocr", {{"AllowMissingCorvanOCR", allowMissing}}}});
    };
    settings(0);
    sim::Simulator::Instance().Attach(*engine.scanner, kSerial);
    ListDevices(1);
    EXPECT_EQ(Start(device_, kSerial, engine.engineType), !engine.needsCorvanOcr);
    EXPECT_EQ(Logged("CorvanOCR is not available. Engine can't start-up."), engine.needsCorvanOcr ? 1u : 0u);
    if (engine.needsCorvanOcr) {
        uint32_t error = 0;
        GetEngineApiError(engine.engineType, &error);
        EXPECT_EQ(error, 5u);
        // The refused start-up gave back the sampling it took, before any shut-down.
        EXPECT_EQ(Logged("--CSnmp::OcrIqaEngineUnLoad(): End thread"), 1u);
        settings(1);
        EXPECT_TRUE(Start(device_, kSerial, engine.engineType));
    }
    ASSERT_TRUE(WaitFor([&] { return device_.Events().Count(DeviceEventConnected) == 1; }));
}

INSTANTIATE_TEST_SUITE_P(Engines, PageSourcesDeviceThroughTheApi, ::testing::ValuesIn(kEngineColumns),
                         [](const auto& info) { return std::string(info.param.name); });

// Every connection reads the manufacturing record (the simulated scanner's: board 2.1, grey
// and colour tone values of their own) and the photocell DACs, a replug too.
TEST_F(PageDeviceThroughTheApi, EveryConnectionReadsTheToneSettingsOfTheManufacturingRecord) {
    StartScanner(device_, kSerial, sim::kPageScanner);
    ASSERT_TRUE(WaitFor([&] { return device_.Events().Count(DeviceEventConnected) == 1; }));
    EXPECT_EQ(Logged("-GVLBC TC ON, GL ON"), 1u);
    EXPECT_EQ(Logged("-GVLBC GL 16,40,8,10.0,0.0,0.0"), 1u);
    EXPECT_EQ(Logged("-GVLBC TC 24,48,12,12.0,2.0,1.0"), 1u);
    EXPECT_EQ(Logged("-VB 2.1"), 1u);
    EXPECT_EQ(Logged("-Sensors calib 128, 128, 128, 128, 128"), 1u);

    Unplug(kSerial);
    ASSERT_TRUE(WaitFor([&] { return device_.Events().Count(DeviceEventDisconnected) == 1; }));
    sim::Simulator::Instance().Attach(sim::kPageScanner, kSerial);
    ASSERT_TRUE(WaitFor([&] { return device_.Events().Count(DeviceEventConnected) == 2; }));
    EXPECT_EQ(Logged("-GVLBC GL 16,40,8,10.0,0.0,0.0"), 2u);
    EXPECT_EQ(Logged("-Sensors calib 128, 128, 128, 128, 128"), 2u);
}

// With ConnectionAttempts 3 a scanner that is gone gives exactly three time-outs, then none.
TEST_F(PageDeviceThroughTheApi, ConnectionAttemptsBoundTheTimeOutsOfAMissingScanner) {
    WriteApiSettings({}, {{kPageKey, {{"ConnectionAttempts", 3u}}}});
    StartScanner(device_, kSerial, sim::kPageScanner);
    ASSERT_TRUE(WaitFor([&] { return device_.Events().Count(DeviceEventConnected) == 1; }));
    Unplug(kSerial);
    ASSERT_TRUE(WaitFor([&] { return Exceptions(device_, 29) == 3; }));
    Sleep(10000);
    EXPECT_EQ(Exceptions(device_, 29), 3u);
    EXPECT_EQ(Logged("-Connection attempt timeout (# 4)"), 0u);
}

// The firmware gate holds whatever AutoUpdate says: just below it the device is locked with
// exception 34 and the host still hears that it is connected; at it the device takes parameters.
TEST_F(PageDeviceThroughTheApi, AFirmwareBelow02010004LocksTheDeviceAndStillConnectsIt) {
    struct Case {
        const sim::ScannerDescription* scanner;
        DeviceState state;
        size_t lockExceptions;
    };
    for (const Case& c : {Case{&sim::kPageOldFirmwareScanner, DeviceStateLocked, 1},
                          Case{&sim::kPageOldestFirmwareScanner, DeviceStateChangeParameters, 0}}) {
        SCOPED_TRACE(c.scanner->firmwareText);
        WriteApiSettings({}, {{kPageKey, {{"AutoUpdate", 0u}}}});
        Device device;
        StartScanner(device, kSerial, *c.scanner);
        ASSERT_TRUE(WaitFor([&] { return device.Events().Count(DeviceEventConnected) == 1; }));
        EXPECT_EQ(State(device.Id()), static_cast<uint32_t>(c.state));
        EXPECT_EQ(Exceptions(device, 34), c.lockExceptions);
        uint32_t error = 0;
        EXPECT_EQ(GetDeviceError(device.Id(), &error), 1);
        EXPECT_EQ(error == 34, c.lockExceptions == 1) << error;
        EXPECT_EQ(ShutDown(device.Id()), 1);
        sim::Simulator::Instance().DetachAll();
    }
}

// Two started devices; once the second is shut down (its identifier is the next start-up's), a
// suspension still reaches the first: the host hears it disconnected, and after the resume
// connected again.
TEST_F(PageDeviceThroughTheApi, ASuspensionReachesTheDevicesLeftAfterAShutDown) {
    StartScanner(device_, kSerial, sim::kPageScanner);
    StartScanner(second_, kSecondSerial, sim::kPageScanner, 2);
    ASSERT_TRUE(WaitFor([&] { return device_.Events().Count(DeviceEventConnected) == 1; }));
    ASSERT_TRUE(WaitFor([&] { return second_.Events().Count(DeviceEventConnected) == 1; }));
    const uint32_t secondId = second_.Id();
    EXPECT_EQ(ShutDown(secondId), 1);
    second_.SetId(0);
    ASSERT_TRUE(Start(second_, kSecondSerial, EngineTypeLorixPage));
    EXPECT_EQ(second_.Id(), secondId);
    EXPECT_EQ(ShutDown(secondId), 1);
    second_.SetId(0);

    platform::RaiseSuspend();
    platform::RaiseResume();
    ASSERT_TRUE(Eventually([&] { return device_.Events().Count(DeviceEventDisconnected) == 1; }, 120000));
    ASSERT_TRUE(Eventually([&] { return device_.Events().Count(DeviceEventConnected) == 2; }, 120000));
    EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateChangeParameters));
}

// A second scanner plugged in is reset and read; the first one, which its device holds, is not
// reset and stays connected.
TEST_F(PageDeviceThroughTheApi, ASecondScannerPluggedInLeavesTheFirstConnected) {
    const uint64_t first = StartScanner(device_, kSerial, sim::kPageScanner);
    ASSERT_TRUE(WaitFor([&] { return device_.Events().Count(DeviceEventConnected) == 1; }));
    const uint32_t resets = Resets(first);
    const uint64_t second = sim::Simulator::Instance().Attach(sim::kPageScanner, kSecondSerial);
    ListDevices(2);
    EXPECT_EQ(Resets(second), 1u);
    Sleep(3000);
    EXPECT_EQ(Resets(first), resets);
    EXPECT_EQ(device_.Events().Count(DeviceEventDisconnected), 0u);
    EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateChangeParameters));
}

// As many page scanners as the API lists, each started and connected; the last two shut down
// free their identifiers (the API gives the next one above the highest in use), which their
// scanners' next start-ups take again, and connect.
TEST_F(PageDeviceThroughTheApi, EveryListedScannerStartsAndShutDownsFreeTheirIdentifiers) {
    constexpr uint32_t kScanners = SORVEL_MAX_LISTED_DEVICES;
    constexpr uint32_t kFirstSerial = 100000001;
    std::string setting;
    for (uint32_t i = 0; i < kScanners; ++i) setting += (i ? ",A4:" : "A4:") + std::to_string(kFirstSerial + i);
    std::string error;
    ASSERT_TRUE(sim::Simulator::Instance().AttachFromSetting(setting, &error)) << error;
    ASSERT_EQ(ListDevices(kScanners).size(), kScanners);

    std::array<Device, kScanners> devices;
    // Every device still started is shut down before its window goes, however the test ends.
    struct ShutDownAtEnd {
        std::array<Device, kScanners>& devices;
        ~ShutDownAtEnd() {
            for (Device& device : devices) {
                if (device.Id()) {
                    EXPECT_EQ(ShutDown(device.Id()), 1) << device.Id();
                }
            }
        }
    } shutDownAtEnd{devices};
    for (uint32_t i = 0; i < kScanners; ++i) {
        ASSERT_TRUE(Start(devices[i], kFirstSerial + i, EngineTypeLorixPage)) << i;
        EXPECT_EQ(devices[i].Id(), i + 1);
    }
    ASSERT_TRUE(WaitFor([&] {
        for (Device& device : devices)
            if (device.Events().Count(DeviceEventConnected) != 1) return false;
        return true;
    })) << "every device connected";

    for (const uint32_t id : {16u, 15u}) {
        EXPECT_EQ(ShutDown(id), 1) << id;
        devices[id - 1].SetId(0);
    }
    for (const uint32_t id : {15u, 16u}) {
        Device& device = devices[id - 1];
        ASSERT_TRUE(Start(device, kFirstSerial + id - 1, EngineTypeLorixPage)) << id;
        EXPECT_EQ(device.Id(), id);
        EXPECT_TRUE(WaitFor([&] { return device.Events().Count(DeviceEventConnected) == 2; })) << id;
        EXPECT_EQ(State(id), static_cast<uint32_t>(DeviceStateChangeParameters)) << id;
    }
}

// The automatic document feeder's commands off line: each goes as its command byte (wValue) with
// its parameter (wIndex; command 4 sends none), its answer, polled until it comes, gives the
// feeder's status and the result the command's answer character means.
struct AdfCase {
    unsigned char command;
    unsigned char parameter;
    uint8_t commandByte;
    uint8_t sentParameter;
    unsigned char result;
};
constexpr AdfCase kAdfCases[] = {
    {1, 3, '1', 3, 1},    // paper moved: answer '1'
    {2, 0, '2', 0, 1},    //
    {4, 7, '3', 0, 0},    // no parameter, whatever the host gives
    {5, 0, '4', 0, 4},    // no paper waiting: answer '0'
    {6, 0, '5', 0, 'B'},  // the answer character itself
    {9, 2, 0xFF, 2, 0},   //
};

TEST_F(PageDeviceThroughTheApi, AdfCommandsGoAsTheirBytesAndAnswerWhatTheFeederSays) {
    const uint64_t scanner = StartScanner(device_, kSerial, sim::kPageScanner);
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == static_cast<uint32_t>(DeviceStateChangeParameters); }));
    ASSERT_EQ(f19(device_.Id()), 1);
    ASSERT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateOffLine));
    for (const AdfCase& c : kAdfCases) {
        unsigned char status = 0xAA, result = 0xAA;
        const uint64_t sent = platform::NowMs();
        EXPECT_EQ(f888(device_.Id(), c.command, c.parameter, &status, &result), 1) << int(c.command);
        // The feeder answers on its serial line after 120 ms: the reply was polled meanwhile.
        EXPECT_GE(platform::NowMs() - sent, 120u) << int(c.command);
        EXPECT_EQ(status, 0) << int(c.command);
        EXPECT_EQ(result, c.result) << int(c.command);
        const auto [byte, parameter] = sim::Simulator::Instance().Find(scanner)->Inspect(
            [](sim::HalvoScannerState& s) { return std::pair<uint8_t, uint8_t>(s.adf.command, s.adf.parameter); });
        EXPECT_EQ(byte, c.commandByte) << int(c.command);
        EXPECT_EQ(parameter, c.sentParameter) << int(c.command);
    }
}

// The page-scanner engine has no export of a single document-type value: the API answers every
// call, in range or not, as a function not supported, and nothing reaches the engine.
TEST_F(PageDeviceThroughTheApi, SingleDocumentTypeValuesAreNotSupported) {
    StartScanner(device_, kSerial, sim::kPageScanner);
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == static_cast<uint32_t>(DeviceStateChangeParameters); }));
    const struct { uint32_t type, index; } calls[] = {{0, 0}, {2, 133}, {0, 134}, {4, 0}};
    for (const auto& c : calls) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " index " << c.index);
        ClearLog();
        TakeApiError();
        uint32_t value = 1;
        EXPECT_EQ(SetDocProcessingParam(device_.Id(), c.type, c.index, &value, sizeof value), 0);
        EXPECT_EQ(TakeApiError(), static_cast<uint32_t>(ApiErrorNotSupported));
        EXPECT_EQ(Logged("SRAPI: Function not available: SetDocProcessingParam"), 1u);
        EXPECT_EQ(Logged("SetProcessingParameter("), 0u);
    }
    EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateChangeParameters));
}

}  // namespace
}  // namespace sorvel::test
