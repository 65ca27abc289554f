// The Halvo firmware update as a host meets it through the device API library: a simulated
// scanner with firmware 02.00.01 started through the API is offered the package library's
// firmware at its connection, programmed, rebooted and connects again with 02.00.03; one that
// loses power during the programming starts again with 02.00.01 and is updated at its next
// connection.
#include <gmock/gmock.h>

#include <string>

#include "halvo/protocol/Requests.h"
#include "halvo/sim/HalvoScanner.h"
#include "halvo/sim/HalvoScannerState.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

const std::string kHalvoKey = "Software\\Corvan\\SorvelApi\\HvEngine";
constexpr uint32_t kSerial = 123456789;

class HalvoUpdateThroughTheApi : public ScannerHost {
protected:
    HalvoUpdateThroughTheApi() {
        WriteApiSettings({}, {{kHalvoKey, {}},
                              {kHalvoKey + "\\Micr+Ocr",
                               {{"AllowMissingCorvanOCR", 1u}, {"LibraryPath", std::string("/nonexistent")}}}});
    }
    ~HalvoUpdateThroughTheApi() override {
        if (device_.Id()) ShutDown(device_.Id());
    }
    // Starts the scanner and waits, in virtual time, until it takes parameters.
    void StartScanner() {
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, EngineTypeHalvo));
        ASSERT_TRUE(Eventually([&] { return State(device_.Id()) == DeviceStateChangeParameters; }, 600000));
    }
    uint32_t Firmware() const {
        uint32_t version = 0;
        EXPECT_EQ(GetNumericFwVersion(device_.Id(), &version), 1);
        return version;
    }
    static uint32_t ScannerFirmware() {
        return sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
            [](sim::HalvoScannerState& s) { return s.firmwareVersion; });
    }

    Device device_;
};

TEST_F(HalvoUpdateThroughTheApi, AScannerWith020001IsUpdatedAndConnectsWith020003) {
    sim::Simulator::Instance().Attach(sim::kHalvoUpdatableScanner, kSerial);
    StartScanner();
    EXPECT_EQ(Firmware(), 0x02020003u);
    EXPECT_EQ(ScannerFirmware(), 0x02020003u);
    char text[80] = {};
    ASSERT_EQ(GetFwVersion(device_.Id(), text, sizeof text), 1);
    EXPECT_NE(std::string(text).find("02.00.03"), std::string::npos) << text;
    EXPECT_EQ(Logged("-CheckForFirmwareUpgrade: FLASH upgrade successful"), 1u);
    EXPECT_EQ(Logged("-FlashWaitForProgrammingEnd successful (5)"), 1u);
}

TEST_F(HalvoUpdateThroughTheApi, APowerCutDuringTheProgrammingLeavesTheOldFirmwareToStart) {
    const uint64_t id = sim::Simulator::Instance().Attach(sim::kHalvoUpdatableScanner, kSerial);
    // The third PROM status read of the first programming: the board loses power.
    sim::Simulator::Instance().Find(id)->Faults().Add(
        {sim::FaultTarget::ControlIn(halvo::kPromStatus), {sim::FaultKind::PowerCut}, 2, 1});
    StartScanner();
    EXPECT_EQ(Logged("-CheckForFirmwareUpgrade: FLASH upgrade failed"), 1u);
    // The board came back with its old firmware, and its next connection updated it.
    EXPECT_EQ(Logged("-CheckForFirmwareUpgrade: FW 02.00.01 is running correctly (Ver. 0x02020001)"), 2u);
    EXPECT_EQ(Logged("-CheckForFirmwareUpgrade: FLASH upgrade successful"), 1u);
    EXPECT_EQ(Firmware(), 0x02020003u);
    EXPECT_EQ(ScannerFirmware(), 0x02020003u);
}

}  // namespace
}  // namespace sorvel::test
