// The Halvo device's connection and polling step on a simulated scanner, in virtual time: the
// start-up sequence and the requests it sends, a scanner that is not there (exception 29 once
// a second, the trap for the first three), the firmware gate with AutoUpdate, a boot loader
// that reboots into its firmware, the host's packet size, an unplug in each step of the
// start-up, an unplug and a replug, a suspension and its resume, a shut-down while
// connecting, and the hourly cartridge check.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "HalvoDeviceBench.h"
#include "StartUpSteps.h"
#include "device/DeviceState.h"
#include "halvo/protocol/StatusBits.h"
#include "sim/FaultPlan.h"

namespace sorvel::test {
namespace {

constexpr int32_t kConnected = 3;
constexpr int32_t kDisconnected = 4;
constexpr int32_t kException = 13;

std::vector<int32_t> Codes(const std::vector<HalvoBenchDevice::Event>& events) {
    std::vector<int32_t> codes;
    for (const auto& e : events) codes.push_back(e.code);
    return codes;
}

size_t Exceptions(const std::vector<HalvoBenchDevice::Event>& events, uintptr_t code) {
    return std::count_if(events.begin(), events.end(),
                         [&](const auto& e) { return e.code == kException && e.data == code; });
}

class HalvoConnectionTest : public HalvoDeviceBench {
protected:
    bool Connected() { return device_->Connection().IsConnected(); }
    bool InState(uint32_t state) { return device_->GetDeviceState() == state; }
    std::vector<sim::ControlRecord> TakeRequests(uint64_t id) {
        return Scanner(id, [](sim::CommonState& s) { return std::exchange(s.requests, {}); });
    }
};

// A scanner on the bus is connected in one step: its firmware read, its feeder disabled, its
// operations flags (no document switches, the first flag off), the resolutions and the
// on-scanner compression sent; the host hears of it once, the device is ready for parameters.
TEST_F(HalvoConnectionTest, StartsUpAScannerAndAnnouncesIt) {
    const uint64_t id = Plug();
    TakeRequests(id);
    ASSERT_TRUE(PollUntil([&] { return InState(kDeviceStateChangeParameters); }));
    EXPECT_TRUE(Connected());
    EXPECT_EQ(device_->Connection().MaxPacketSize(), 512u);
    EXPECT_EQ(Codes(device_->TakeEvents()), std::vector<int32_t>{kConnected});
    EXPECT_EQ(device_->TakeStates(), (std::vector<uint32_t>{kDeviceStateStartingUp, kDeviceStateChangeParameters}));
    EXPECT_EQ(device_->FirmwareVersion(), sim::kHalvoScanner.firmwareVersion);
    EXPECT_EQ(device_->documentLocks, 0) << "the document lock is let go after the sequence";

    struct Wire {
        uint8_t type, request;
        uint16_t value, index, length;
        bool operator==(const Wire&) const = default;
    };
    std::vector<Wire> wire;
    for (const auto& r : TakeRequests(id))
        wire.push_back({r.setup.bmRequestType, r.setup.bRequest, r.setup.wValue, r.setup.wIndex, r.setup.wLength});
    const std::vector<Wire> startUp = {
        {kUsbVendorIn, 223, 0, 0, 4},     // firmware version word
        {kUsbVendorIn, 225, 0, 0, 64},    // firmware text
        {kUsbVendorOut, 132, 1, 0, 0},    // feeder disabled
        {kUsbVendorOut, 96, 0x37, 0, 0},  // every document switch off, power saving on, first flag off
        {kUsbVendorOut, 53, 0, 0, 4},     // resolutions
        {kUsbVendorOut, 128, 0, 0, 4},    // on-scanner compression
    };
    ASSERT_GE(wire.size(), startUp.size());
    EXPECT_TRUE(std::equal(startUp.begin(), startUp.end(), wire.begin()));
    // Then the status polls.
    for (size_t i = startUp.size(); i < wire.size(); ++i) EXPECT_EQ(wire[i], (Wire{kUsbVendorIn, 34, 0, 0, 3}));
}

// A device made without a serial number takes the first Halvo scanner and its serial number;
// a second UsbConnect finds it connected, and a UsbDisconnect of a device let go sends nothing.
TEST_F(HalvoConnectionTest, TakesTheFirstScannersSerialAndConnectsAndLetsGoOnce) {
    device_ = std::make_unique<HalvoBenchDevice>("0");
    device_->serialGiven = false;
    const uint64_t id = Plug(sim::kHalvoFullSpeedScanner, 987654321);
    ASSERT_TRUE(PollUntil([&] { return InState(kDeviceStateChangeParameters); }));
    EXPECT_STREQ(device_->SerialNumber(), "987654321");
    EXPECT_EQ(device_->Connection().MaxPacketSize(), 64u);
    TakeRequests(id);
    EXPECT_EQ(device_->Connection().UsbConnect(), 1);
    EXPECT_EQ(device_->Connection().UsbDisconnect(1, 0), 1);
    EXPECT_FALSE(Connected());
    const auto farewell = TakeRequests(id);
    ASSERT_EQ(farewell.size(), 1u);
    EXPECT_EQ(farewell[0].setup.bRequest, 96) << "the host's going away";
    EXPECT_EQ(farewell[0].setup.wValue, 0x77) << "every switch and both flags off, power saving on";
    EXPECT_EQ(device_->Connection().UsbDisconnect(0, 0), 1);
    EXPECT_TRUE(TakeRequests(id).empty());
    EXPECT_EQ(device_->TakeEvents().size(), 1u) << "only the connected event";
}

// Without a scanner every step fails to connect; after each second of that the host gets
// exception 29, and the first three times the SNMP agent a connection trap while the device
// state goes through ShutDown.
TEST_F(HalvoConnectionTest, AMissingScannerGivesException29EverySecond) {
    Poll(5500);
    const auto events = device_->TakeEvents();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(Exceptions(events, 29), 5u);
    for (size_t i = 1; i < events.size(); ++i) {
        EXPECT_GE(events[i].ms - events[i - 1].ms, 1000u);
        EXPECT_LE(events[i].ms - events[i - 1].ms, 1050u);
    }
    const auto traps = device_->TakeTraps();
    ASSERT_EQ(traps.size(), 3u);
    for (size_t i = 0; i < traps.size(); ++i) {
        EXPECT_EQ(traps[i].type, 2);
        EXPECT_EQ(traps[i].text, "Connection attempt timeout (# " + std::to_string(i + 1) + ")");
    }

    // Once the scanner is there it is connected, and the count starts again.
    const uint64_t id = Plug();
    ASSERT_TRUE(PollUntil([&] { return InState(kDeviceStateChangeParameters); }));
    Unplug(id);
    ASSERT_TRUE(PollUntil([&] { return !Connected(); }, 10000));
    device_->TakeTraps();
    Poll(1500);
    const auto again = device_->TakeTraps();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].text, "Connection attempt timeout (# 1)");
}

TEST_F(HalvoConnectionTest, StopsTryingAfterTheConnectionAttemptsSetting) {
    device_->SetConnectionAttempts(2);
    Poll(5500);
    EXPECT_EQ(Exceptions(device_->TakeEvents(), 29), 2u);
    Plug();
    Poll(1000);
    EXPECT_FALSE(Connected());
}

// The states a failed attempt goes through: ShutDown and StartingUp for the first three only.
TEST_F(HalvoConnectionTest, CyclesTheStateForTheFirstThreeTimeoutsOnly) {
    Poll(4500);
    const auto states = device_->TakeStates();
    EXPECT_EQ(states, (std::vector<uint32_t>{0, 1, 0, 1, 0, 1}));
}

struct FirmwareCase {
    const char* name;
    const sim::ScannerDescription* scanner;
    uint32_t autoUpdate;
    uint32_t bootLoaderStarts;
    uint32_t state;
    std::vector<int32_t> events;
};

class HalvoFirmwareGate : public HalvoConnectionTest, public ::testing::WithParamInterface<FirmwareCase> {};

// Older firmware than 02.00.06.09 locks the device only with AutoUpdate set; a board that
// runs its boot loader is rebooted and connected again once its firmware runs.
TEST_P(HalvoFirmwareGate, EndsReadyOrLocked) {
    const FirmwareCase& c = GetParam();
    device_->autoUpdate = c.autoUpdate;
    const uint64_t id = Plug(*c.scanner);
    Scanner(id, [&](sim::HalvoScannerState& s) { return s.bootLoaderStarts = c.bootLoaderStarts; });
    ASSERT_TRUE(PollUntil([&] { return InState(c.state); }));
    Poll(500);
    EXPECT_TRUE(Connected());
    const auto events = device_->TakeEvents();
    EXPECT_EQ(Codes(events), c.events);
    const auto traps = device_->TakeTraps();
    if (c.state == kDeviceStateLocked) {
        EXPECT_EQ(Exceptions(events, 34), 1u);
        EXPECT_EQ(device_->DeviceError(), 34u);
        ASSERT_EQ(traps.size(), 1u);
        EXPECT_EQ(traps[0].type, 16);
        EXPECT_EQ(traps[0].text, "This library requires the HV Fw ver. 2000609 (Current is 2000500)");
    } else {
        EXPECT_TRUE(traps.empty());
        EXPECT_EQ(device_->FirmwareVersion() >> 24, 2u) << "the firmware runs";
    }
    if (c.bootLoaderStarts) {
        EXPECT_EQ(sim::Simulator::Instance().FindSerial(123456789)->Inspect(
                      [](sim::HalvoScannerState& s) { return s.reboots; }),
                  1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HalvoFirmwareGate,
    ::testing::Values(
        FirmwareCase{"CurrentWithAutoUpdate", &sim::kHalvoScanner, 1, 0, kDeviceStateChangeParameters, {kConnected}},
        FirmwareCase{
            "OldWithoutAutoUpdate", &sim::kHalvoOldFirmwareScanner, 0, 0, kDeviceStateChangeParameters, {kConnected}},
        FirmwareCase{
            "OldWithAutoUpdate", &sim::kHalvoOldFirmwareScanner, 1, 0, kDeviceStateLocked, {kException, kConnected}},
        FirmwareCase{"BootLoaderThenFirmware",
                     &sim::kHalvoScanner,
                     1,
                     1,
                     kDeviceStateChangeParameters,
                     {kDisconnected, kConnected}}),
    [](const auto& info) { return info.param.name; });

// Only a full-speed (64) or high-speed (512) host is driven; any other packet size is a failed
// attempt and the scanner is let go.
TEST_F(HalvoConnectionTest, DrivesOnlyFullAndHighSpeedHosts) {
    for (uint32_t packet : {64u, 512u, 128u, 8u}) {
        SCOPED_TRACE(packet);
        sim::ScannerDescription description = sim::kHalvoScanner;
        description.maxPacketSize = packet;
        device_ = std::make_unique<HalvoBenchDevice>("123456789");
        const uint64_t id = Plug(description);
        const bool driven = packet == 64 || packet == 512;
        EXPECT_EQ(PollUntil([&] { return InState(kDeviceStateChangeParameters); }, 2500), driven);
        EXPECT_EQ(device_->Connection().MaxPacketSize(), driven ? packet : 0u);
        const auto events = device_->TakeEvents();
        EXPECT_EQ(Exceptions(events, 29), driven ? 0u : 2u);
        Unplug(id);
        Poll(100);
    }
}

// An unplug in any step of the start-up (or flash parameters that cannot be read) leaves the
// device not connected and starting up after a few steps, the last the host heard of it a
// disconnection; the scanner plugged in again is connected from scratch.
TEST_F(HalvoConnectionTest, AnUnplugInEachStartUpStepLeavesTheDeviceDisconnected) {
    for (const StartUpStep& c : StartUpSteps()) {
        SCOPED_TRACE(c.step);
        device_ = std::make_unique<HalvoBenchDevice>("123456789");
        device_->flashParameters = c.flashParameters;
        const uint64_t id = Plug();
        sim::Simulator::Instance().Find(id)->Faults().Add({c.target, {sim::FaultKind::Disconnect}, c.skip});
        Poll(8000);
        EXPECT_FALSE(Connected());
        EXPECT_EQ(device_->GetDeviceState(), kDeviceStateStartingUp);
        const auto events = device_->TakeEvents();
        const auto codes = Codes(events);
        // The last the host heard of the connection is a disconnection, or nothing.
        const auto last = std::find_if(codes.rbegin(), codes.rend(),
                                       [](int32_t code) { return code == kConnected || code == kDisconnected; });
        EXPECT_TRUE(last == codes.rend() || *last == kDisconnected);
        if (c.exception) {
            EXPECT_GE(Exceptions(events, c.exception), 1u);
        }
        EXPECT_EQ(device_->documentLocks, 0);

        device_->flashParameters = 1;
        sim::Simulator::Instance().DetachAll();
        Plug();
        ASSERT_TRUE(PollUntil([&] { return InState(kDeviceStateChangeParameters); }));
        const auto after = Codes(device_->TakeEvents());
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.back(), kConnected);
        sim::Simulator::Instance().DetachAll();
        Poll(6000);
    }
}

TEST_F(HalvoConnectionTest, AnUnplugAndAReplugAreToldToTheHost) {
    const uint64_t id = Plug();
    ASSERT_TRUE(PollUntil([&] { return InState(kDeviceStateChangeParameters); }));
    device_->TakeEvents();
    Unplug(id);
    // Let go as soon as the transport no longer holds it.
    ASSERT_TRUE(PollUntil([&] { return !Connected(); }, 1000));
    EXPECT_EQ(device_->GetDeviceState(), kDeviceStateStartingUp);
    EXPECT_EQ(Codes(device_->TakeEvents()), std::vector<int32_t>{kDisconnected});
    Plug();
    ASSERT_TRUE(PollUntil([&] { return InState(kDeviceStateChangeParameters); }));
    EXPECT_EQ(Codes(device_->TakeEvents()), std::vector<int32_t>{kConnected});
}

// A suspension lets the scanner go silently; at the resume the board is rebooted, probed until
// it answers, the host told of a disconnection, and the scanner connected again 30 s later.
TEST_F(HalvoConnectionTest, ReconnectsAfterASuspensionAndItsResume) {
    const uint64_t id = Plug();
    ASSERT_TRUE(PollUntil([&] { return InState(kDeviceStateChangeParameters); }));
    device_->TakeEvents();
    device_->Power().SetOsSuspended(1);
    Poll(1000);
    EXPECT_FALSE(Connected());
    EXPECT_TRUE(device_->TakeEvents().empty()) << "a suspension is not a disconnection";
    device_->Power().SetOsSuspended(0);
    ASSERT_TRUE(PollUntil([&] { return InState(kDeviceStateChangeParameters); }, 120000));
    EXPECT_EQ(Codes(device_->TakeEvents()), (std::vector<int32_t>{kDisconnected, kConnected}));
    EXPECT_EQ(
        sim::Simulator::Instance().FindSerial(123456789)->Inspect([](sim::HalvoScannerState& s) { return s.reboots; }),
        1u);
    (void)id;
}

// An idle poll reads the status word only: a pending sorter error is read by the feeding
// machine, not by the idle poll.
TEST_F(HalvoConnectionTest, AnIdlePollReadsOnlyTheStatusWord) {
    const uint64_t id = Plug();
    ASSERT_TRUE(PollUntil([&] { return InState(kDeviceStateChangeParameters); }));
    Scanner(id, [](sim::HalvoScannerState& s) { return s.statusWord |= halvo::kStatusSorterError; });
    TakeRequests(id);
    Poll(200);
    const auto requests = TakeRequests(id);
    ASSERT_FALSE(requests.empty());
    for (const auto& r : requests) EXPECT_EQ(r.setup.bRequest, 34);
}

// A scanner that connects while the device shuts down is let go at once, silently.
TEST_F(HalvoConnectionTest, DoesNotAnnounceAScannerWhileShuttingDown) {
    device_->shuttingDown = true;
    Plug();
    Poll(500);
    EXPECT_FALSE(Connected());
    EXPECT_TRUE(device_->TakeEvents().empty());
}

// The cartridge's drops are read at the first idle poll and then once an hour.
TEST_F(HalvoConnectionTest, ChecksTheCartridgeOnceAnHour) {
    Plug();
    ASSERT_TRUE(PollUntil([&] { return InState(kDeviceStateChangeParameters); }));
    Poll(60000);
    EXPECT_EQ(device_->cartridgeReads, 1u);
    clock_.Jump(3600000);
    Poll(100);
    EXPECT_EQ(device_->cartridgeReads, 2u);
}

}  // namespace
}  // namespace sorvel::test
