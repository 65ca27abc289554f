// The engine's application object: one per loaded engine library, created when the library is
// attached and destroyed when it is detached. Over what every family's application object has
// (EngineApp.h) it owns the table of 32 started devices, the relay connection to the
// USB-sharing service and the local request server.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "entry/EngineApp.h"
#include "quirn/entry/ServedQuirnEngine.h"
#include "platform/clocked_sync.h"
#include "platform/wintypes.h"
#include "quirn/device/SorterDevice.h"
#include "quirn/requestserver/RequestServing.h"
#include "quirn/requestserver/ServerJobRunner.h"
#include "transport/UdsConnection.h"

class CSorterDllApp final : public CEngineApp {
public:
    static constexpr const char* kEngineName = "QnEngine";
    static constexpr const char* kProductName = "Quirn Engine";
    static constexpr const char* kOneInstanceMutex = "__QnDll_OneInstanceTest__";
    static constexpr const char* kRelayService = "CorvanUDS";

    struct DeviceSlot {
        char serialNumber[20] = {};
        int32_t inUse = 0;
        std::unique_ptr<CSorterDevice> device;  // null: a free slot
    };

    CSorterDllApp();
    ~CSorterDllApp();
    CSorterDllApp(const CSorterDllApp&) = delete;
    CSorterDllApp& operator=(const CSorterDllApp&) = delete;

    // Load-time start-up; 0 refuses the load.
    int InitInstance();
    int ExitInstance();

    void Exit(int exitInstance);
    int UDSSocketInit(int open);
    int IsUdsServiceRunning();

    uint32_t ApiStartUp(const char* serialNumber, HWND window, UINT message);
    int ApiShutDown(uint32_t id);
    int ApiGetDeviceList(char (*list)[11], uint32_t count, uint32_t* found);

    // The SNMP client's incoming-data callback: puts the event on the addressed device's queue.
    static int SignalIncomingSnmpData(void* notification);

    // The device of identifier `id` (1 to 32), null when there is none.
    CSorterDevice* Device(uint32_t id) override;
    bool RelayMode() const { return relayMode_; }
    // Re-reads every registry parameter of the engine.
    void ReloadRegistryParams() { ReloadSettings(); }
    // The lock that keeps the entries and the local request server apart, re-entrant; it also
    // guards the device table. The entries take it whether or not the server runs.
    platform::RecursiveMutex& RequestServerLock() override { return requestServerLock_; }
    // 1 while the local request server is initialised.
    int IsAsyncThreadInitialized() const {
        return requestServing_ && requestServing_->Server().IsInitialized() ? 1 : 0;
    }

private:
    // Opens the USB driver or the relay connection; 1 when open.
    int Init() override;
    bool DriverReady() const override;
    // Lets a device go once its threads ended; one whose threads still run is kept aside.
    void ReleaseDevice(std::unique_ptr<CSorterDevice> device);
    // Every device of the table, each slot emptied; then the recognition libraries, unless a
    // device was kept.
    void ReleaseAllDevices();
    int FailStartUp(DeviceSlot& slot, uint32_t apiError, const char* message, uint32_t trap);

    std::array<DeviceSlot, kMaxDevices> devices_;
    std::vector<std::unique_ptr<CSorterDevice>> abandoned_;  // threads still running
    CUdsConnection relay_;
    std::atomic<bool> relayMode_{false};
    std::atomic<bool> relayConnected_{false};
    platform::RecursiveMutex requestServerLock_;
    // The local request server over this object and the device of slot 0: started once, when
    // the library loads, and stopped by the exit routine.
    CServedQuirnEngine servedEngine_{*this};
    requestserver::CServerJobRunner jobRunner_{servedEngine_};
    std::unique_ptr<requestserver::CRequestServing> requestServing_;
};

// The application object of this engine library; null while it is not alive.
CSorterDllApp* TheApp();
