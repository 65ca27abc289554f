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
    uint32_t historicalRows;      // the rows of GetHistoricalData run from 0 to this less 1
};

// Which device a start-up of an engine of the branch refuses for want of a code-line recogniser,
// unless AllowMissingCorvanOCR is set.
enum class RecogniserCheck {
    None,
    // After the Varnek models are loaded: a device without the CorvanOCR front end when the
    // models do not cover both magnetic fonts.
    AfterVarnek,
    // At once: a device without the CorvanOCR front end.
    CorvanOcr,
};

// When a start-up takes the SNMP side's image-quality sampling (its recognition and
// image-quality contexts and its thread) for the device: never, once the device has started,
// or before the settings are read, whatever the start-up's end; a start-up refused after that
// gives it back.
enum class ImageQualitySampling { None, AfterStart, BeforeSettings };

// How an engine of the branch makes the device object of a start-up and what its start-up
// checks and takes besides.
struct BranchDevices {
    std::unique_ptr<CSorterDevice> (*make)(const char* serialNumber, const EngineServices& services);
    RecogniserCheck recogniser;
    ImageQualitySampling imageQuality;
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
    // A start-up refused (0): its device (if it made one, taken from its slot) deleted and what
    // it took of the image-quality sampling given back.
    int FailStartUp(uint32_t apiError, const char* message, uint32_t trap, std::unique_ptr<CSorterDevice> device);
    // A device's share of the SNMP side's image-quality sampling given back.
    void ReleaseImageQualitySampling();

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
