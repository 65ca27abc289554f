// The page scanner's firmware update as a host meets it through the device API library: a
// simulated page scanner with firmware 02.01.01.00 on a board 3.2 is updated at its connection
// from the flash image the engine carries, read back, rebooted and connects with 02.01.01.01; a
// worn flash cell that fails the read-back, and a power cut during the programming, leave it
// starting its old firmware; a board 2.1, a manufacturing record that cannot be read and a
// user who cancels leave its flash unwritten; a board that runs only its boot firmware is
// updated once, and when that fails is not rebooted again but locked.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "halvo/protocol/Requests.h"
#include "halvo/sim/HalvoScannerState.h"
#include "page/sim/PageScanner.h"
#include "platform/user_prompt.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

const std::string kPageKey = "Software\\Corvan\\SorvelApi\\LxA4Engine";
constexpr uint32_t kSerial = 123456789;
constexpr uint32_t kOldFirmware = 0x02010100;
constexpr uint32_t kCarriedFirmware = 0x02010101;
constexpr uint32_t kBoard32 = 0x00030002;

class PageUpdateThroughTheApi : public ScannerHost {
protected:
    ~PageUpdateThroughTheApi() override {
        if (device_.Id()) ShutDown(device_.Id());
        platform::SetPrompter({});
    }
    // Plugs in the scanner with the old firmware on a board of `hardwareLevel`.
    uint64_t Plug(uint32_t hardwareLevel = kBoard32) {
        const uint64_t id = sim::Simulator::Instance().Attach(sim::kPageUpdatableScanner, kSerial);
        sim::Simulator::Instance().Find(id)->Inspect([&](sim::HalvoScannerState& s) {
            std::memcpy(s.manufacturing.data() + sim::page_record::kHardwareLevel, &hardwareLevel, 4);
            return 0;
        });
        return id;
    }
    // Starts the scanner and waits, in virtual time, until the device reaches `state`.
    void StartScanner(DeviceState state = DeviceStateChangeParameters) {
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, EngineTypeLorixPage));
        ASSERT_TRUE(Eventually([&] { return State(device_.Id()) == static_cast<uint32_t>(state); }, 600000));
    }
    // The connections at which the device read `version` from the scanner.
    static size_t ConnectionsWith(uint32_t version) {
        char line[64];
        std::snprintf(line, sizeof line, "-FW Version: OnBoard 0x%08x, Required 0x02010101", version);
        return Logged(line);
    }
    template <typename F>
    static auto Scanner(F&& f) {
        return sim::Simulator::Instance().FindSerial(kSerial)->Inspect(std::forward<F>(f));
    }
    static uint32_t ScannerFirmware() {
        return Scanner([](sim::HalvoScannerState& s) { return s.firmwareVersion; });
    }
    static uint32_t Programmed() {
        return Scanner([](sim::HalvoScannerState& s) { return s.flash.programmed; });
    }

    // Nothing is written where the board is too old, its record unreadable or the user says
    // no: the device runs on its old firmware, with `line` logged once.
    void ExpectRefused(uint32_t hardwareLevel, bool recordFails, int button, const char* line) {
        platform::SetPrompter([=](HWND, const std::string&, const std::string&, UINT) { return button; });
        const uint64_t id = Plug(hardwareLevel);
        // The USB driver's read of the serial number at the attach goes through, every read
        // after it fails.
        if (recordFails)
            sim::Simulator::Instance().Find(id)->Faults().Add(
                {sim::FaultTarget::ControlOut(halvo::kReadManufacturing), {sim::FaultKind::Stall}, 1, 0});
        StartScanner();
        EXPECT_EQ(Logged(line), 1u);
        EXPECT_EQ(ConnectionsWith(kOldFirmware), 1u);
        EXPECT_EQ(ScannerFirmware(), kOldFirmware);
        EXPECT_EQ(Programmed(), 0u);
        EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.actions[halvo::kFlashWrite]; }), 0u);
    }

    Device device_;
};

TEST_F(PageUpdateThroughTheApi, AnOldFirmwareIsUpdatedFromTheCarriedImageAndStartsAfterTheReboot) {
    Plug();
    StartScanner();
    EXPECT_EQ(ConnectionsWith(kOldFirmware), 1u);
    EXPECT_EQ(ConnectionsWith(kCarriedFirmware), 1u);
    EXPECT_EQ(ScannerFirmware(), kCarriedFirmware);
    EXPECT_EQ(Programmed(), 1u);
    EXPECT_EQ(Logged("-FLASH compare successfull!"), 1u);
    EXPECT_EQ(Logged("-The firmware is up to date (FW ver. 0x02010101)"), 1u);
}

TEST_F(PageUpdateThroughTheApi, AWornCellFailsTheReadBackAndTheOldFirmwareRunsOn) {
    Plug();
    Scanner([](sim::HalvoScannerState& s) { return s.flash.stuckCell = 0x39C00 + 60000; });
    StartScanner();
    EXPECT_EQ(Logged("-FLASH test failed"), 1u);
    EXPECT_EQ(Logged("-FLASH update failed"), 1u);
    EXPECT_EQ(ConnectionsWith(kOldFirmware), 1u);
    EXPECT_EQ(ConnectionsWith(kCarriedFirmware), 0u);
    EXPECT_EQ(ScannerFirmware(), kOldFirmware);
    EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.reboots; }), 0u);
}

TEST_F(PageUpdateThroughTheApi, APowerCutDuringTheProgrammingLeavesTheOldFirmwareToStart) {
    const uint64_t id = Plug();
    // The third flash status read of the first programming: the board loses power.
    sim::Simulator::Instance().Find(id)->Faults().Add(
        {sim::FaultTarget::ControlIn(halvo::kPromStatus), {sim::FaultKind::PowerCut}, 2, 1});
    StartScanner();
    EXPECT_EQ(Logged("-FLASH update during write"), 1u);
    // The board came back with its old firmware, and its next connection updated it.
    EXPECT_EQ(ConnectionsWith(kOldFirmware), 2u);
    EXPECT_EQ(ConnectionsWith(kCarriedFirmware), 1u);
    EXPECT_EQ(ScannerFirmware(), kCarriedFirmware);
    EXPECT_EQ(Programmed(), 1u);
}

// The board's firmware area is damaged: only its boot firmware starts.
void DamageFirmware(sim::HalvoScannerState& s) {
    s.flash.contents[0x39C00 + 100] ^= 0xFF;
    s.bootLoaderStarts = UINT32_MAX;
}

TEST_F(PageUpdateThroughTheApi, ABoard21IsNotUpdated) {
    ExpectRefused(0x00020001, false, IDOK, "-NO Longer supporting Rev 2.2");
}

TEST_F(PageUpdateThroughTheApi, ABoardWhoseManufacturingRecordCannotBeReadIsNotUpdated) {
    ExpectRefused(kBoard32, true, IDOK, "-FLASH update refused: the manufacturing data cannot be read");
}

TEST_F(PageUpdateThroughTheApi, AnUpdateTheUserCancelsWritesNothing) {
    ExpectRefused(kBoard32, false, IDCANCEL, "-FLASH update failed (not allowed: nothing written)");
}

TEST_F(PageUpdateThroughTheApi, ABoardOfOnlyBootFirmwareIsUpdatedOnce) {
    Plug();
    Scanner([](sim::HalvoScannerState& s) { return DamageFirmware(s), 0; });
    StartScanner();
    EXPECT_EQ(ConnectionsWith(0x01000203), 1u);
    EXPECT_EQ(ConnectionsWith(kCarriedFirmware), 1u);
    EXPECT_EQ(ScannerFirmware(), kCarriedFirmware);
    EXPECT_EQ(Programmed(), 1u);
}

TEST_F(PageUpdateThroughTheApi, ABoardOfOnlyBootFirmwareWhoseUpdateFailsIsNotRebootedButLocked) {
    const uint64_t id = Plug();
    Scanner([](sim::HalvoScannerState& s) { return DamageFirmware(s), 0; });
    sim::Simulator::Instance().Find(id)->Faults().Add(
        {sim::FaultTarget::ControlOut(halvo::kFlashProgramWithBoot), {sim::FaultKind::Stall}, 0, 0});
    StartScanner(DeviceStateLocked);
    EXPECT_EQ(Logged("-FLASH update during write"), 1u);
    EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.reboots; }), 0u);
    EXPECT_EQ(ConnectionsWith(0x01000203), 1u);
}

}  // namespace
}  // namespace sorvel::test
