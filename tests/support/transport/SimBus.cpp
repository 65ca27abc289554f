// A simulated USB bus for the transport tests.
#include "support/transport/SimBus.h"

#include "quirn/family/QuirnTraits.h"
#include "support/TestUsbBackend.h"
#include "transport/RelayTransport.h"
#include "support/WaitFor.h"

namespace sorvel::test {

void TrapLog::SnmpSendUsbDriverErrorTrap(uint32_t, const char* callText, uint32_t code, const char* message) {
    std::lock_guard<std::mutex> lock(mutex_);
    traps_.push_back({code, callText ? callText : "", message ? message : ""});
}

std::vector<TrapLog::Trap> TrapLog::Traps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return traps_;
}

void TrapLog::SnmpSendDeviceErrorTrap(uint32_t, int32_t type, const char* text) {
    std::lock_guard<std::mutex> lock(mutex_);
    deviceErrorTraps_.push_back({static_cast<uint32_t>(type), "", text ? text : ""});
}

std::vector<TrapLog::Trap> TrapLog::DeviceErrorTraps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return deviceErrorTraps_;
}

SimBusTest::SimBusTest() { SelectTestUsbBackend(); }

SimBusTest::~SimBusTest() {
    relay_.reset();
    relayServer_.reset();
    UsbDevice::closeDriver(0, 1);
    sim::Simulator::Instance().DetachAll();
}

namespace {
bool (*g_busSettle)() = nullptr;
}  // namespace

void SimBusTest::SettleBus() {
    if (g_busSettle) {
        EXPECT_TRUE(g_busSettle()) << "the emulated bus did not catch up with the simulator";
    }
}

void SimBusTest::SetBusSettle(bool (*settle)()) { g_busSettle = settle; }

uint64_t SimBusTest::Attach(uint32_t serialNumber, const sim::ScannerDescription& description) {
    return sim::Simulator::Instance().Attach(description, serialNumber);
}

void SimBusTest::OpenDriver() {
    UsbDevice::SetScannerIdentity(quirn::kTraits.usb);
    ASSERT_TRUE(UsbDevice::openDriver(1));
}

DWORD SimBusTest::LastUsbError(CSorterDevice& device) {
    DWORD code = 0;
    EXPECT_TRUE(device.Transport().LastUsbError(&code));
    return code;
}

bool SimBusTest::WaitUntil(const std::function<bool()>& ready) { return WaitFor(ready); }

std::vector<std::string> SimBusTest::WaitForListed(size_t count) {
    std::vector<std::string> serials;
    WaitUntil([&] {
        char list[kMaxUsbDevices][11] = {};
        DWORD found = 0;
        if (!UsbDevice::getDevices(&list[0][0], kMaxUsbDevices, &found, nullptr)) return false;
        serials.assign(&list[0], &list[0] + found);
        return found == count;
    });
    return serials;
}

std::unique_ptr<CSorterDevice> SimBusTest::Connect(const char* serialNumber, Path path, RecordingTransport** recorder) {
    auto device = std::make_unique<CSorterDevice>(serialNumber);
    device->SetTrapReceiver(&traps_);
    std::unique_ptr<DeviceTransport> transport = std::make_unique<CDirectTransport>(*device);
    if (path == Path::Relay) {
        if (!relayServer_) relayServer_ = std::make_unique<sim::RelayServer>();
        if (!relay_) {
            relay_ = std::make_unique<CUdsConnection>();
            UdsSettings settings;
            settings.port = relayServer_->Port();
            if (!relay_->Open(settings)) return nullptr;
        }
        transport = std::make_unique<CRelayTransport>(*relay_, 0, *device);
    }
    if (recorder) {
        auto recording = std::make_unique<RecordingTransport>(std::move(transport));
        *recorder = recording.get();
        transport = std::move(recording);
    }
    device->SetTransport(std::move(transport));
    if (!device->UsbConnect()) return nullptr;
    device->SetConnected(true);
    return device;
}

}  // namespace sorvel::test
