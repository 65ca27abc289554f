// The Halvo engine's application object: one per loaded engine library, created when the
// library is attached and destroyed when it is detached. Over what every family's application
// object has (EngineApp.h) it always takes the one-instance lock, reaches its scanners through
// the USB driver only and runs its entries without an engine-wide lock. The engines built on
// the Halvo branch (the page-scanner engine) derive from it with their own identity, USB
// identity and the limits of the entries they share.
//
// No Halvo device object is made yet: every slot of the device table stays empty, a device
// start-up is refused as a device object that could not be created, and every device entry
// answers for an empty slot.
#pragma once

#include <cstdint>

#include "entry/EngineApp.h"
#include "platform/clocked_sync.h"
#include "platform/wintypes.h"

namespace halvo {

// What the entries shared by the Halvo branch's engines check differently per engine.
struct BranchLimits {
    uint32_t photocells;          // photocell numbers run from 0 to this less 1
    uint32_t historicalCounters;  // the counter indexes of GetHistoricalCounter
};

class CSorterDllApp : public CEngineApp {
public:
    static constexpr const char* kEngineName = "HvEngine";

    CSorterDllApp();
    ~CSorterDllApp();

    const BranchLimits& Limits() const { return limits_; }

    // Load-time start-up; 0 refuses the load.
    int InitInstance();
    int ExitInstance();
    // The exit clean-up: once after the engine start-up, the driver closed.
    void Exit();

    uint32_t ApiStartUp(const char* deviceName, HWND window, UINT message);
    int ApiShutDown(uint32_t id);
    int ApiGetDeviceList(char (*list)[11], uint32_t count, uint32_t* found);

    // Null: no slot holds a device.
    IEntryDevice* Device(uint32_t id) override;
    // The engine's entries take no engine-wide lock: no row of them holds this one.
    platform::RecursiveMutex& RequestServerLock() override { return unheldLock_; }

    // The SNMP client's incoming-data callback: with no device to take it, the data goes back.
    static int SignalIncomingSnmpData(void* notification);

protected:
    CSorterDllApp(const EngineIdentity& identity, const UsbIdentity& usb, const BranchLimits& limits);

private:
    int Init() override;
    bool DriverReady() const override;

    UsbIdentity usb_;
    BranchLimits limits_;
    platform::RecursiveMutex unheldLock_;
};

}  // namespace halvo

// The application object of this engine library; null while it is not alive.
halvo::CSorterDllApp* TheHalvoApp();
