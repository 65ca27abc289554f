// The Halvo device's firmware update at connection, on the device object with the package
// library bound from its folder and a simulated scanner in virtual time: a scanner with
// 02.00.01 is updated and reconnects with 02.00.03; a power cut during the programming leaves
// it starting with 02.00.01, and the next connection updates it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../device/HalvoDeviceBench.h"
#include "device/DeviceState.h"
#include "halvo/device/SorterDevice.h"
#include "support/LogCapture.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kSerial = 123456789;

class HalvoDeviceUpdate : public HalvoDeviceBench {
protected:
    HalvoDeviceUpdate() {
        services_.params = &params_;
        services_.engineFolder = SORVEL_PACKAGE_LIBRARY_FOLDER;
    }

    // The device's polling step every 25 ms of virtual time until it takes parameters.
    bool StartUp(halvo::CSorterDevice& device) {
        const uint64_t end = platform::NowMs() + 120000;
        while (device.GetDeviceState() != kDeviceStateChangeParameters) {
            if (platform::NowMs() >= end) return false;
            device.PollingUSB();
            Sleep(25);
        }
        return true;
    }

    size_t Lines(const std::string& text) const { return log_.Matching(text).size(); }

    RegistryParams params_;
    EngineServices services_;
    LogCapture log_;
};

TEST_F(HalvoDeviceUpdate, AScannerWith020001IsUpdatedAndReconnectsWith020003) {
    Plug(sim::kHalvoUpdatableScanner, kSerial);
    auto device = std::make_unique<halvo::CSorterDevice>("123456789", services_);
    ASSERT_TRUE(StartUp(*device));
    EXPECT_EQ(device->FirmwareVersion(), 0x02020003u);
    EXPECT_EQ(Lines("-CheckForFirmwareUpgrade: FLASH upgrade successful"), 1u);
    EXPECT_EQ(Lines("-FlashWaitForProgrammingEnd successful (5)"), 1u);
    EXPECT_EQ(Lines("is running correctly (Ver. 0x02020003)"), 1u) << "the new firmware is not offered again";
    EXPECT_EQ(device->GetDeviceError(), kDeviceErrorNone);
}

// The board that lost power starts again with its old firmware; the next connection finds it
// running 02.00.01 and makes the update again.
TEST_F(HalvoDeviceUpdate, APowerCutDuringTheProgrammingLeavesTheOldFirmwareToStart) {
    const uint64_t id = Plug(sim::kHalvoUpdatableScanner, kSerial);
    // The third PROM status read of the first programming: the board loses power.
    sim::Simulator::Instance().Find(id)->Faults().Add(
        {sim::FaultTarget::ControlIn(halvo::kPromStatus), {sim::FaultKind::PowerCut}, 2, 1});
    auto device = std::make_unique<halvo::CSorterDevice>("123456789", services_);
    ASSERT_TRUE(StartUp(*device));
    EXPECT_EQ(Lines("-CheckForFirmwareUpgrade: FLASH upgrade failed"), 1u);
    EXPECT_EQ(Lines("-CheckForFirmwareUpgrade: FW 02.00.01 is running correctly (Ver. 0x02020001)"), 2u)
        << "the board came back with its old firmware";
    EXPECT_EQ(Lines("-CheckForFirmwareUpgrade: FLASH upgrade successful"), 1u);
    EXPECT_EQ(device->FirmwareVersion(), 0x02020003u);
    const auto scanner = sim::Simulator::Instance().FindSerial(kSerial);
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(scanner->Inspect([](sim::HalvoScannerState& s) { return s.firmwareVersion; }), 0x02020003u);
}

}  // namespace
}  // namespace sorvel::test
