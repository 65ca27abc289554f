// The Lorix engine's application object: one per loaded engine library, created when the
// library is attached and destroyed when it is detached. Over what every family's application
// object has (EngineApp.h) it opens the USB driver layer for the Lorix scanners at the engine's
// start-up (its driver thread loads their controllers' programs, lorix/usb/LorixUsbDriver.h) and
// lists the scanners it has prepared. Its device table is empty: a Lorix device is not
// started yet (StartUp fails with API error 14).
#pragma once

#include <cstdint>

#include "entry/EngineApp.h"
#include "platform/clocked_sync.h"

namespace lorix {

class CLorixApp final : public CEngineApp {
public:
    CLorixApp();
    ~CLorixApp();

    // Load-time start-up; 0 refuses the load (another process holds the engine).
    int InitInstance();
    int ExitInstance();
    // The exit clean-up: once after the engine start-up, the driver closed.
    void Exit();

    int ApiGetDeviceList(char (*list)[11], uint32_t count, uint32_t* found);

    // IEntryApplication
    IEntryDevice* Device(uint32_t) override { return nullptr; }
    platform::RecursiveMutex& RequestServerLock() override { return unheldLock_; }

private:
    int Init() override;
    bool DriverReady() const override;

    platform::RecursiveMutex unheldLock_;  // the engine's entries take no engine-wide lock
};

// The application object while the library is loaded; null before its attach and after its detach.
CLorixApp* TheLorixApp();

}  // namespace lorix
