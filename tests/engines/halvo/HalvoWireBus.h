// A simulated Halvo scanner reached through the USB kit (its sim back end, in virtual time, over
// support/transport/KitTransport.h), and the owner a command set needs of a device: its command
// mutex, its error cells and the traps it sent.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "halvo/protocol/HalvoCommands.h"
#include "halvo/protocol/HalvoLink.h"
#include "halvo/sim/HalvoScanner.h"
#include "platform/clock.h"
#include "sim/Simulator.h"
#include "support/TestFolders.h"
#include "support/transport/KitTransport.h"
#include "transport/DeviceTransport.h"

namespace sorvel::test {

// The device a command set works for: the transport above, and what it was told.
class HalvoTestOwner final : public HalvoCommandOwner {
public:
    explicit HalvoTestOwner(DeviceTransport& transport) : transport_(transport) {}

    uint32_t LogSerial() const override { return 0; }
    DeviceTransport& Transport() override { return transport_; }
    platform::RecursiveMutex& CommandMutex() override { return mutex_; }
    int SetDeviceError(uint32_t code, int) override {
        deviceError = code;
        return 1;
    }
    void SetApiError(uint32_t code) override { apiError = code; }
    void SendUsbDriverErrorTrap(uint32_t code, const char* callText, const char*) override {
        usbTraps.push_back({code, callText ? callText : ""});
    }
    void SendDeviceErrorTrap(int32_t type, const char* text) override {
        deviceTraps.push_back({static_cast<uint32_t>(type), text ? text : ""});
    }
    HalvoCommandSettings CommandSettings() const override { return settings; }

    struct Trap {
        uint32_t code;
        std::string text;
    };
    HalvoCommandSettings settings;
    uint32_t deviceError = 0;
    uint32_t apiError = 0;
    std::vector<Trap> usbTraps;
    std::vector<Trap> deviceTraps;

private:
    DeviceTransport& transport_;
    platform::RecursiveMutex mutex_;
};

// A Halvo scanner on the simulated bus with a command set and a link over the kit.
class HalvoWireTest : public KitScannerTest {
protected:
    // In virtual time unless `realClock`.
    explicit HalvoWireTest(const sim::ScannerDescription& description = sim::kHalvoScanner,
                           uint32_t serialNumber = 123456789, bool realClock = false);
    ~HalvoWireTest() override;

    std::unique_ptr<HalvoTestOwner> owner_;
    std::unique_ptr<CHalvoCommands> commands_;
    std::unique_ptr<CHalvoLink> link_;
};

}  // namespace sorvel::test
