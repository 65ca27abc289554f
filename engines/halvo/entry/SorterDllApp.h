// The Halvo engine's application object: one per loaded engine library, created when the
// library is attached and destroyed when it is detached. Over what every family's application
// object has (EngineApp.h) it always takes the one-instance lock, reaches its scanners through
// the USB driver only and runs its entries without an engine-wide lock. The engines built on
// the Halvo branch (the page-scanner engine) derive from it with their own identity, USB
// identity and the limits of the entries they share.
//
// The engine's table holds the device objects (halvo/device/SorterDevice.h, or an engine's own
// over it) of its started scanners, each made by the engine's BranchDevices.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "entry/EngineApp.h"
#include "halvo/device/SorterDevice.h"
#include "platform/clocked_sync.h"
#include "platform/wintypes.h"

namespace halvo {

// What the entries shared by the Halvo branch's engines check differently per engine.
struct BranchLimits {
    uint32_t photocells;          // photocell numbers run from 0 to this less 1
    uint32_t historicalCounters;  // the counter indexes of GetHistoricalCounter
};

// How an engine of the branch makes the device object of a start-up; whether that start-up
// waits for the Varnek models and refuses a device that has no code-line recogniser, and
// whether a started device uses the SNMP side's image-quality sampling thread.
struct BranchDevices {
    std::unique_ptr<CSorterDevice> (*make)(const char* serialNumber, const EngineServices& services);
    bool needsRecogniser;
    bool samplesImageQuality;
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

    // The device of identifier `id` (1 to 32), null when there is none.
    IEntryDevice* Device(uint32_t id) override { return Slot(id); }
    // The engine's entries take no engine-wide lock: no row of them holds this one.
    platform::RecursiveMutex& RequestServerLock() override { return unheldLock_; }

    // The SNMP client's incoming-data callback: the data goes back to the client.
    static int SignalIncomingSnmpData(void* notification);

protected:
    CSorterDllApp(const EngineIdentity& identity, const UsbIdentity& usb, const BranchLimits& limits,
                  const BranchDevices& devices);

private:
    int Init() override;
    bool DriverReady() const override;
    // The Halvo device of identifier `id`, null when there is none.
    CSorterDevice* Slot(uint32_t id);
    // Lets a device go once its threads ended; one whose threads still run is kept aside.
    void ReleaseDevice(std::unique_ptr<CSorterDevice> device);
    // Every device of the table, each slot emptied.
    void ReleaseAllDevices();
    int FailStartUp(uint32_t slot, uint32_t apiError, const char* message, uint32_t trap);

    UsbIdentity usb_;
    BranchLimits limits_;
    BranchDevices makers_;
    platform::RecursiveMutex unheldLock_;
    std::array<std::unique_ptr<CSorterDevice>, kMaxDevices> devices_;
    std::vector<std::unique_ptr<CSorterDevice>> abandoned_;  // threads still running
};

}  // namespace halvo

// The application object of this engine library; null while it is not alive.
halvo::CSorterDllApp* TheHalvoApp();
