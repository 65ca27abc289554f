// The null engine's application object: the framework's USB driver layer opened for the null
// scanners, and the device table the entry frame finds its devices in. It lives from the
// library's attach hook to its detach hook.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "entry/EntryApplication.h"
#include "null/device/NullDevice.h"

class CNullApp final : public IEntryApplication {
public:
    CNullApp() = default;
    ~CNullApp() = default;
    CNullApp(const CNullApp&) = delete;
    CNullApp& operator=(const CNullApp&) = delete;

    // Opens the USB driver layer and waits for its driver thread; 0 when it cannot be opened.
    int InitInstance();
    // Ends the devices and closes the USB driver layer.
    void ExitInstance();
    // Starts a device on the scanner of `serialNumber`: its identifier, or 0 (API error 14)
    // when there is no free slot or the scanner cannot be taken.
    uint32_t StartUp(const char* serialNumber, HWND window, UINT message);

    // IEntryApplication
    platform::RecursiveMutex& RequestServerLock() override { return lock_; }
    IEntryDevice* Device(uint32_t id) override;
    void SetApiError(uint32_t code) override { apiError_ = code; }
    int SnmpSendAppErrorTrap(uint32_t, const char*) override { return 1; }

private:
    platform::RecursiveMutex lock_;
    std::atomic<uint32_t> apiError_{0};
    bool open_ = false;
    std::array<std::unique_ptr<CNullDevice>, kMaxDevices> devices_;  // identifier = slot + 1
};

// The application object while the library is loaded; null before its attach and after its detach.
CNullApp* TheNullApp();
