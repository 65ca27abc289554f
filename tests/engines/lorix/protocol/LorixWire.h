// A simulated Lorix scanner whose controller runs the Lorix program, reached through the USB kit
// (its sim back end, in virtual time unless told) or through the relay service's stand-in in
// front of it, with a Lorix command set over that transport and the owner the command set needs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lorix/protocol/LorixCommands.h"
#include "lorix/sim/LorixScanner.h"
#include "sim/RelayServer.h"
#include "support/transport/KitTransport.h"
#include "transport/RelayTransport.h"
#include "transport/UdsConnection.h"

namespace sorvel::test {

class LorixTestOwner final : public LorixCommandOwner, public UsbTransportOwner {
public:
    uint32_t LogSerial() const override { return 0; }
    DeviceTransport& Transport() override { return *transport; }
    platform::RecursiveMutex& CommandMutex() override { return mutex_; }
    int SetDeviceError(uint32_t code, int) override {
        deviceError = code;
        return 1;
    }
    void SendUsbDriverErrorTrap(uint32_t code, const char* callText) override {
        usbTraps.push_back({code, callText ? callText : ""});
    }
    void SendUsbDriverErrorTrap(uint32_t code, const char* callText, const char*) override {
        SendUsbDriverErrorTrap(code, callText);
    }
    bool ThirdGeneration() const override { return thirdGeneration; }

    struct Trap {
        uint32_t code;
        std::string text;
    };
    DeviceTransport* transport = nullptr;
    bool thirdGeneration = true;
    uint32_t deviceError = 0;
    std::vector<Trap> usbTraps;

private:
    platform::RecursiveMutex mutex_;
};

// The scanner's generation and how the commands reach it.
struct LorixWireSetup {
    uint32_t generation = 3;
    bool relay = false;
    bool realClock = false;
};

class LorixWireTest : public KitScannerTest {
protected:
    explicit LorixWireTest(const LorixWireSetup& setup = {});
    ~LorixWireTest() override;

    std::unique_ptr<sim::RelayServer> relayServer_;
    std::unique_ptr<CUdsConnection> relay_;
    LorixTestOwner owner_;
    std::unique_ptr<DeviceTransport> relayTransport_;
    std::unique_ptr<CLorixCommands> commands_;
};

}  // namespace sorvel::test
