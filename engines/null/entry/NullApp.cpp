// The null engine's application object and the library's attach and detach hooks.
#include "null/entry/NullApp.h"

#include "entry/EngineModule.h"
#include "null/device/NullTraits.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "transport/UsbDevice.h"

namespace {

// Polls of the USB driver thread's start at the library's attach.
constexpr int kStartPolls = 100;
constexpr DWORD kStartPollMs = 10;

}  // namespace

int CNullApp::InitInstance() {
    // The identity is set before the driver opens, so the driver thread has it from its start.
    UsbDevice::SetScannerIdentity(null_family::kTraits.usb);
    if (!UsbDevice::openDriver(1)) return 0;
    // Set before the wait, so that ExitInstance still closes the driver when the thread does not
    // start in time.
    open_ = true;
    // Waits about one second at most, 100 polls of 10 ms, and leaves as soon as the thread runs.
    for (int poll = 0; poll < kStartPolls && !UsbDevice::DriverThreadStarted(); ++poll) Sleep(kStartPollMs);
    return UsbDevice::DriverThreadStarted() ? 1 : 0;
}

void CNullApp::ExitInstance() {
    // Devices go first: their destructors disconnect through the driver layer closed below.
    for (auto& device : devices_) device.reset();
    if (open_) UsbDevice::closeDriver(1, 1);
    open_ = false;
}

uint32_t CNullApp::StartUp(const char* serialNumber, HWND window, UINT message) {
    for (uint32_t slot = 0; slot < kMaxDevices; ++slot) {
        if (devices_[slot]) continue;
        auto device = std::make_unique<CNullDevice>(slot + 1);
        // A device that fails to start is destroyed on leaving the loop and its slot stays empty.
        if (!device->StartUp(serialNumber, window, message)) break;
        devices_[slot] = std::move(device);
        return slot + 1;
    }
    SetApiError(14);
    return 0;
}

// Identifier 0, StartUp's failure result, falls outside the range and gives null, as does an empty
// slot.
IEntryDevice* CNullApp::Device(uint32_t id) { return id >= 1 && id <= kMaxDevices ? devices_[id - 1].get() : nullptr; }

CNullApp* TheNullApp() { return EngineModule<CNullApp>::Get(); }

IEntryApplication* TheEntryApplication() { return TheNullApp(); }

extern "C" SORVEL_EXPORT int SorvelModuleAttach() { return EngineModule<CNullApp>::Attach(); }

extern "C" SORVEL_EXPORT void SorvelModuleDetach() { EngineModule<CNullApp>::Detach(); }
