// A Halvo device's connection and polling step on the simulated bus.
#include "HalvoDeviceBench.h"

#include <cstdlib>
#include <stdexcept>

#include "halvo/family/HalvoTraits.h"
#include "support/TestUsbBackend.h"
#include "support/WaitFor.h"
#include "transport/UsbDevice.h"

namespace sorvel::test {

HalvoBenchDevice::HalvoBenchDevice(const char* serialText)
    : serialText_(serialText),
      serial_(static_cast<uint32_t>(std::strtoul(serialText, nullptr, 10))),
      settings_(std::make_unique<RegistryParams>()) {}

const FamilyTraits& HalvoBenchDevice::Traits() const { return halvo::kTraits; }

int HalvoBenchDevice::Step() {
    period = 25;
    return polling_.Step();
}

bool HalvoBenchDevice::PostBridgeEvent(int32_t code, uint32_t, void* data) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({code, reinterpret_cast<uintptr_t>(data), platform::NowMs()});
    return true;
}

int HalvoBenchDevice::ReadFwVersion() {
    char text[80] = {};
    return commands_.ReadFwVersion(&firmware_, text);
}

int HalvoBenchDevice::CheckForUpgrades() {
    if (firmware_ >> 24 != 1) return 0;
    commands_.RebootBoard();
    return 1;
}

void HalvoBenchDevice::ResetStartUpResolutions() {
    commands_.SendHWAcquisitionDPI2(300, 300, 300, 300);
    commands_.SendCompressionSettings(0, 0);
}

int HalvoBenchDevice::ReadCartridgeDrops(uint32_t* out) {
    ++cartridgeReads;
    *out = drops;
    return 1;
}

int HalvoBenchDevice::ReadSorterStatus(int line, uint32_t* word) {
    const int read = readings_.ReadSorterStatus(line);
    if (read && word) *word = readings_.StatusWord();
    return read;
}

int HalvoBenchDevice::SetDeviceState(uint32_t state, int, int) {
    state_ = state;
    std::lock_guard<std::mutex> lock(mutex_);
    states_.push_back(state);
    return 1;
}

int HalvoBenchDevice::SetDeviceError(uint32_t code, int) {
    deviceError_ = code;
    return 1;
}

int HalvoBenchDevice::SendDeviceFlags(const void*, uint32_t a, uint32_t b, uint32_t c) {
    return commands_.SendOperationsFlags(nullptr, a, b, c);
}

void HalvoBenchDevice::SendDeviceErrorTrap(int32_t type, const char* text) {
    std::lock_guard<std::mutex> lock(mutex_);
    traps_.push_back({type, text ? text : ""});
}

SnmpDevice& HalvoBenchDevice::SnmpSubject() { throw std::logic_error("the bench reports to no SNMP agent"); }

void HalvoBenchDevice::SetConnectionAttempts(uint32_t attempts) { settings_->ConnectionAttempts = attempts; }

std::vector<HalvoBenchDevice::Event> HalvoBenchDevice::TakeEvents() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(events_, {});
}

std::vector<uint32_t> HalvoBenchDevice::TakeStates() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(states_, {});
}

std::vector<HalvoBenchDevice::Trap> HalvoBenchDevice::TakeTraps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(traps_, {});
}

HalvoDeviceBench::HalvoDeviceBench() {
    SelectTestUsbBackend();
    UsbDevice::SetScannerIdentity(halvo::kTraits.usb);
    EXPECT_TRUE(UsbDevice::openDriver(1));
    EXPECT_TRUE(WaitFor([] { return UsbDevice::DriverThreadStarted(); }));
    device_ = std::make_unique<HalvoBenchDevice>("123456789");
}

HalvoDeviceBench::~HalvoDeviceBench() {
    device_.reset();
    UsbDevice::closeDriver(0, 1);
    sim::Simulator::Instance().DetachAll();
}

uint64_t HalvoDeviceBench::Plug(const sim::ScannerDescription& description, uint32_t serialNumber) {
    const uint64_t id = sim::Simulator::Instance().Attach(description, serialNumber);
    const std::string serial = std::to_string(serialNumber);
    EXPECT_TRUE(WaitFor([&] {
        char list[kMaxUsbDevices][11] = {};
        DWORD found = 0;
        if (!UsbDevice::getDevices(&list[0][0], kMaxUsbDevices, &found, nullptr)) return false;
        for (DWORD i = 0; i < found; ++i)
            if (serial == list[i]) return true;
        return false;
    }));
    return id;
}

void HalvoDeviceBench::Unplug(uint64_t id) { sim::Simulator::Instance().Detach(id); }

void HalvoDeviceBench::Poll(uint64_t ms) {
    PollUntil([] { return false; }, ms);
}

bool HalvoDeviceBench::PollUntil(const std::function<bool()>& ready, uint64_t ms) {
    const uint64_t end = platform::NowMs() + ms;
    while (!ready()) {
        if (platform::NowMs() >= end) return false;
        device_->Step();
        if (device_->period > 0) Sleep(static_cast<DWORD>(device_->period));
    }
    return true;
}

}  // namespace sorvel::test
