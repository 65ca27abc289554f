// A simulated USB bus for the transport tests: the USB kit's sim back end in virtual time, the
// driver layer over it, and a device object connected directly or through the relay.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/transport/RecordingTransport.h"
#include "quirn/device/SorterDevice.h"
#include "platform/clock.h"
#include "quirn/sim/QuirnScanner.h"
#include "sim/RelayServer.h"
#include "sim/Simulator.h"
#include "support/TestFolders.h"
#include "transport/DirectTransport.h"
#include "transport/UdsConnection.h"
#include "transport/UsbDevice.h"

namespace sorvel::test {

// Records the SNMP USB-driver error traps and the device-error traps of a device.
class TrapLog final : public DeviceTrapReceiver {
public:
    void SnmpSendUsbDriverErrorTrap(uint32_t, const char* callText, uint32_t code, const char* message) override;
    void SnmpSendDeviceErrorTrap(uint32_t, int32_t type, const char* text) override;
    struct Trap {
        uint32_t code;  // the USB trap's code, or the device-error trap's type
        std::string callText;
        std::string message;
    };
    std::vector<Trap> Traps();
    std::vector<Trap> DeviceErrorTraps();

private:
    std::mutex mutex_;
    std::vector<Trap> traps_;
    std::vector<Trap> deviceErrorTraps_;
};

enum class Path { Direct, Relay };

class SimBusTest : public ::testing::Test {
public:
    // The wait of the emulated bus a test program runs over (none: the layer reads the
    // simulator itself).
    static void SetBusSettle(bool (*settle)());

protected:
    SimBusTest();
    ~SimBusTest() override;

    // Plugs a scanner in; its id on the simulated bus.
    uint64_t Attach(uint32_t serialNumber, const sim::ScannerDescription& description = sim::kQuirnScanner);
    // Waits until the bus the layer reads shows the simulator's scanners as they are now: an
    // emulated bus applies each change on a thread of its own, announcing it by a uevent.
    static void SettleBus();
    std::shared_ptr<sim::ScannerModel> Scanner(uint64_t id) { return sim::Simulator::Instance().Find(id); }
    // Opens the driver layer.
    void OpenDriver();
    // The serial numbers the driver layer lists once it lists `count` (in virtual time).
    std::vector<std::string> WaitForListed(size_t count);
    // A device object connected to the scanner with this serial number over `path`; with
    // `recorder` its transport is wrapped in a recording one (from before the connection on),
    // which `recorder` points to.
    std::unique_ptr<CSorterDevice> Connect(const char* serialNumber, Path path,
                                           RecordingTransport** recorder = nullptr);
    // The device's last USB error as its transport reports it.
    static DWORD LastUsbError(CSorterDevice& device);
    // Waits (in virtual time) until `ready` holds; false after a minute.
    static bool WaitUntil(const std::function<bool()>& ready);

    TestFolders folders_;
    platform::VirtualClock clock_;
    platform::ScopedClock installed_{clock_};
    TrapLog traps_;
    std::unique_ptr<sim::RelayServer> relayServer_;
    std::unique_ptr<CUdsConnection> relay_;
};

}  // namespace sorvel::test
