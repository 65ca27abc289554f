// A page scanner as a host drives it: host -> libSorvelAPI.so -> libLxA4Engine.so -> the USB
// kit's sim back end -> the simulated page scanner, in virtual time. Its start-up gives the
// connected event and the parameters state; an unplug and a replug give the disconnected and
// the connected events; ConnectionAttempts bounds the time-outs of a missing scanner; a firmware
// older than 02.01.00.04 locks the device with exception 34 and still tells the host it is
// connected; a suspension gives the disconnected event to every device still started, whichever
// was shut down; a second scanner plugged in leaves the first one connected and unreset.
#include <gmock/gmock.h>

#include <string>

#include "page/sim/PageScanner.h"
#include "platform/power_events.h"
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
                          size_t listed = 1) {
        const uint64_t id = sim::Simulator::Instance().Attach(description, serial);
        ListDevices(listed);
        EXPECT_TRUE(Start(device, serial, EngineTypeLorixPage));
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

TEST_F(PageDeviceThroughTheApi, StartsUpConnectedAndTellsOfAnUnplugAndAReplug) {
    StartScanner(device_, kSerial, sim::kPageScanner);
    ASSERT_TRUE(WaitFor([&] { return device_.Events().Count(DeviceEventConnected) == 1; }));
    EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateChangeParameters));
    EXPECT_EQ(device_.Events().Events().front(), (HostEvent{DeviceEventConnected, DeviceEventConnectedValue}));
    // The page scanner's four-byte status word is read whole: its feeder is seen.
    EXPECT_TRUE(WaitFor([] { return Logged("-Device Status=0x06000004") > 0; }));

    Unplug(kSerial);
    ASSERT_TRUE(WaitFor([&] { return device_.Events().Count(DeviceEventDisconnected) == 1; }));
    EXPECT_EQ(device_.Events().Events().back(), (HostEvent{DeviceEventDisconnected, DeviceEventDisconnectedValue}));
    EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateStartingUp));

    sim::Simulator::Instance().Attach(sim::kPageScanner, kSerial);
    ASSERT_TRUE(WaitFor([&] { return device_.Events().Count(DeviceEventConnected) == 2; }));
    EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateChangeParameters));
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

}  // namespace
}  // namespace sorvel::test
