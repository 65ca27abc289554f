// A Halvo scanner as a host drives it: host -> libSorvelAPI.so -> libHvEngine.so -> the USB
// kit's sim back end -> the simulated Halvo scanner, in virtual time. Its start-up gives the
// connected event and the parameters state; an unplug and a replug give the disconnected and the
// connected events; a scanner that is gone gives exception 29 once a second; a firmware older
// than the engine needs locks the device with exception 34; a suspension and its resume
// connect it again; an unplug in each step of the start-up leaves it not connected; the API's
// refusals of a start-up twice and of a wrong device.
#include <gmock/gmock.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "device/StartUpSteps.h"
#include "halvo/sim/HalvoScanner.h"
#include "platform/power_events.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

const std::string kHalvoKey = "Software\\Corvan\\SorvelApi\\HvEngine";
constexpr uint32_t kSerial = 123456789;

class HalvoDeviceThroughTheApi : public ScannerHost {
protected:
    HalvoDeviceThroughTheApi() {
        // Without the recognition libraries a Halvo device starts only when its settings allow it.
        WriteApiSettings({}, {{kHalvoKey, {}},
                              {kHalvoKey + "\\Micr+Ocr",
                               {{"AllowMissingCorvanOCR", 1u}, {"LibraryPath", std::string("/nonexistent")}}}});
    }
    ~HalvoDeviceThroughTheApi() override {
        if (device_.Id()) ShutDown(device_.Id());
    }

    // Plugs the scanner in, waits until the API lists it and starts it.
    void StartScanner(const sim::ScannerDescription& description = sim::kHalvoScanner) {
        sim::Simulator::Instance().Attach(description, kSerial);
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, EngineTypeHalvo));
    }
    size_t Count(WPARAM code) const { return device_.Events().Count(code); }
    size_t Exceptions(uint32_t code) const {
        size_t n = 0;
        for (const auto& [event, value] : device_.Events().Events())
            if (event == DeviceEventException && static_cast<uint32_t>(value) == code) ++n;
        return n;
    }
    void Replug(const sim::ScannerDescription& description = sim::kHalvoScanner) {
        sim::Simulator::Instance().Attach(description, kSerial);
    }

    Device device_;
};

TEST_F(HalvoDeviceThroughTheApi, StartsUpConnectedAndTellsOfAnUnplugAndAReplug) {
    StartScanner();
    ASSERT_TRUE(WaitFor([&] { return Count(DeviceEventConnected) == 1; }));
    EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateChangeParameters));
    EXPECT_EQ(device_.Events().Events().front(), (HostEvent{DeviceEventConnected, DeviceEventConnectedValue}));

    Unplug(kSerial);
    ASSERT_TRUE(WaitFor([&] { return Count(DeviceEventDisconnected) == 1; }));
    EXPECT_EQ(device_.Events().Events().back(), (HostEvent{DeviceEventDisconnected, DeviceEventDisconnectedValue}));
    EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateStartingUp));

    Replug();
    ASSERT_TRUE(WaitFor([&] { return Count(DeviceEventConnected) == 2; }));
    EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateChangeParameters));
    EXPECT_EQ(ShutDown(device_.Id()), 1);
    device_.SetId(0);
}

// Once the scanner has gone, each second without it is exception 29: never sooner, and not much
// later on a loaded machine. The host hears each one a little after the engine raised it (the
// bridge thread and the window's thread pass it on), so that two may reach it up to that delay
// less than a second apart.
TEST_F(HalvoDeviceThroughTheApi, AScannerThatIsGoneGivesException29EverySecond) {
    constexpr uint64_t kDeliveryDelayMs = 100;
    std::mutex mutex;
    std::vector<uint64_t> times;
    device_.OnEvent(DeviceEventException, [&](LPARAM value) {
        std::lock_guard<std::mutex> lock(mutex);
        if (value == 29) times.push_back(platform::NowMs());
    });
    StartScanner();
    ASSERT_TRUE(WaitFor([&] { return Count(DeviceEventConnected) == 1; }));
    Unplug(kSerial);
    ASSERT_TRUE(WaitFor([&] { return Exceptions(29) == 5; }));
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(times.size(), 5u);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 1000u - kDeliveryDelayMs) << i;
        EXPECT_LE(times[i] - times[i - 1], 1600u) << i;
    }
}

// With AutoUpdate set (its default), a firmware older than 02.00.06.09 locks the device.
TEST_F(HalvoDeviceThroughTheApi, AnOldFirmwareLocksTheDeviceWithException34) {
    StartScanner(sim::kHalvoOldFirmwareScanner);
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateLocked; }));
    // The exception reaches the host's window after the state has changed.
    ASSERT_TRUE(WaitFor([&] { return Exceptions(34) >= 1; }));
    EXPECT_EQ(Exceptions(34), 1u);
    uint32_t error = 0;
    EXPECT_EQ(GetDeviceError(device_.Id(), &error), 1);
    EXPECT_EQ(error, 34u);
}

// A suspension lets the scanner go; after the resume it is connected again.
TEST_F(HalvoDeviceThroughTheApi, ReconnectsAfterASuspensionAndItsResume) {
    StartScanner();
    ASSERT_TRUE(WaitFor([&] { return Count(DeviceEventConnected) == 1; }));
    platform::RaiseSuspend();
    platform::RaiseResume();
    ASSERT_TRUE(Eventually([&] { return Count(DeviceEventConnected) == 2; }, 120000));
    EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateChangeParameters));
}

// An unplug in each step of the start-up leaves the device starting up and not connected, the
// last the host heard of it a disconnection; the scanner plugged in again is connected from
// scratch. (The engine reads no flash parameters yet: that step is the device's own test.)
TEST_F(HalvoDeviceThroughTheApi, AnUnplugInEachStartUpStepLeavesTheDeviceNotConnected) {
    StartScanner();
    ASSERT_TRUE(WaitFor([&] { return Count(DeviceEventConnected) == 1; }));
    Unplug(kSerial);
    ASSERT_TRUE(WaitFor([&] { return Count(DeviceEventDisconnected) == 1; }));
    for (const StartUpStep& c : StartUpSteps()) {
        if (!c.flashParameters) continue;
        SCOPED_TRACE(c.step);
        const size_t connected = Count(DeviceEventConnected);
        const uint64_t id = sim::Simulator::Instance().Attach(sim::kHalvoScanner, kSerial);
        sim::Simulator::Instance().Find(id)->Faults().Add({c.target, {sim::FaultKind::Disconnect}, c.skip});
        Sleep(8000);
        EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateStartingUp));
        const auto events = device_.Events().Events();
        const auto last = std::find_if(events.rbegin(), events.rend(), [](const HostEvent& e) {
            return e.first == DeviceEventConnected || e.first == DeviceEventDisconnected;
        });
        ASSERT_NE(last, events.rend());
        EXPECT_EQ(last->first, static_cast<WPARAM>(DeviceEventDisconnected));

        sim::Simulator::Instance().DetachAll();
        Replug();
        ASSERT_TRUE(WaitFor([&] { return Count(DeviceEventConnected) > connected; }));
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
        const size_t disconnected = Count(DeviceEventDisconnected);
        sim::Simulator::Instance().DetachAll();
        ASSERT_TRUE(WaitFor([&] { return Count(DeviceEventDisconnected) > disconnected; }));
    }
}

// The API refuses a second start-up of the started scanner, a shut-down before any start-up
// and a device identifier it never gave.
TEST_F(HalvoDeviceThroughTheApi, RefusesAStartUpTwiceAndAWrongDevice) {
    EXPECT_EQ(ShutDown(1), 0);
    EXPECT_EQ(TakeApiError(), static_cast<uint32_t>(ApiErrorInvalidDeviceId));
    StartScanner();
    EXPECT_EQ(StartUp(nullptr, kEventMessage), 0u);
    EXPECT_EQ(TakeApiError(), static_cast<uint32_t>(ApiErrorInvalidParameter));
    uint32_t state = 0;
    EXPECT_EQ(GetDeviceState(device_.Id() + 1, &state), 0);
    EXPECT_EQ(TakeApiError(), static_cast<uint32_t>(ApiErrorInvalidDeviceId));
    ASSERT_TRUE(WaitFor([&] { return Count(DeviceEventConnected) == 1; }));
}

}  // namespace
}  // namespace sorvel::test
