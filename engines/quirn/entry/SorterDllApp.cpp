// The engine's application object: load and unload, start-up of the driver or the relay,
// device start-up and shut-down over the device table, SNMP reporting and recognition loading.
#include "quirn/entry/SorterDllApp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "ocr/OcrEngine.h"
#include "pipeline/EngineMemory.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "platform/service_manager.h"
#include "platform/sync.h"
#include "quirn/family/QuirnRegistry.h"
#include "quirn/family/QuirnTraits.h"
#include "transport/MutexHold.h"
#include "transport/RelayTransport.h"
#include "transport/UsbDevice.h"

namespace {

const EngineIdentity kIdentity{
    .engineName = CSorterDllApp::kEngineName,
    .versionLabel = CSorterDllApp::kProductName,
    .logName = "Quirn",
    .callbackTag = "Qe",
    .oneInstanceMutex = CSorterDllApp::kOneInstanceMutex,
    .powerWindowClass = "Quirn",
    .snmpType = quirn::kTraits.snmpType,
    .registryTable = &quirn::kRegistryTable,
    .startupPolls = 20,
};

}  // namespace

CSorterDllApp::CSorterDllApp() : CEngineApp(kIdentity) {}

CSorterDllApp::~CSorterDllApp() {
    LOG_LINE(0, LOG_MESS, "CSorterDllApp DESTRUCTOR START");
    // Devices whose threads never ended are left to those threads: their code stays loaded.
    for (auto& device : abandoned_) device.release();
    EventLogger::Destroy();
}

int CSorterDllApp::InitInstance() {
    EventLogger::Create(EventLogger::DefaultLogPath().c_str(), EventLogger::ReadLogSettings());
    LOG_LINE(0, LOG_MESS, "%s InitInstance Begin", kEngineName);
    relayMode_ = IsUdsServiceRunning() != 0;
    if (!relayMode_ && !TakeOneInstanceLock()) return 0;
    LogEngineVersion();
    ReloadSettings();
    SnmpServiceStartUp(&SignalIncomingSnmpData);
    // The local request server, once for the library's life and only when the settings turn it
    // on; a failed start leaves the entries working as usual.
    if (!requestServing_) {
        requestServing_ =
            std::make_unique<requestserver::CRequestServing>(servedEngine_, jobRunner_, requestServerLock_);
        requestServing_->Start();
    }
    LOG_LINE(0, LOG_MESS, "%s InitInstance End", kEngineName);
    return 1;
}

int CSorterDllApp::ExitInstance() {
    LOG_LINE(0, LOG_MESS, "%s ExitInstance Begin", kEngineName);
    Exit(1);
    // Devices started by a host that never asked for the engine's start-up go as well: their
    // threads use the window and the settings that go with this object.
    ReleaseAllDevices();
    SnmpServiceShutDown();
    ReleaseOneInstanceLock();
    LOG_LINE(0, LOG_MESS, "%s ExitInstance End", kEngineName);
    return 0;
}

int CSorterDllApp::IsUdsServiceRunning() {
    switch (platform::QueryServiceState(kRelayService)) {
        case platform::ServiceState::Running: LOG_LINE(0, LOG_MESS, "CorvanUSD service is Running"); return 1;
        case platform::ServiceState::Stopped: LOG_LINE(0, LOG_WARN, "CorvanUSD service is NOT Running"); return 0;
        case platform::ServiceState::NotInstalled: LOG_LINE(0, LOG_WARN, "CorvanUDS service NOT available"); return 0;
        case platform::ServiceState::Unavailable: break;
    }
    LOG_LINE(0, LOG_ERROR, "OpenSCManager failed (Err = %u)", static_cast<DWORD>(ERROR_ACCESS_DENIED));
    return 0;
}

bool CSorterDllApp::DriverReady() const { return UsbDevice::DriverThreadStarted() || relayConnected_; }

int CSorterDllApp::Init() {
    LOG_LINE(0, LOG_CALL, "Quirn Init Begin");
    int result;
    if (!relayMode_) {
        result = OpenUsbDriver(quirn::kTraits.usb);
    } else {
        result = UDSSocketInit(1);
    }
    LOG_LINE(0, LOG_RETURN, "Quirn Init End (ret=%d)", result);
    return result;
}

int CSorterDllApp::UDSSocketInit(int open) {
    if (!open) {
        relay_.Close();
        relayConnected_ = false;
        return 1;
    }
    relayConnected_ = relay_.Open(UdsSettings::FromRegistry());
    return relayConnected_ ? 1 : 0;
}

void CSorterDllApp::Exit(int exitInstance) {
    LOG_LINE(0, LOG_CALL, "Quirn Exit Begin (%d, exitinstance=%d)", Started() ? 1 : 0, exitInstance);
    // The request server goes first: a job of it uses the devices and the driver.
    if (requestServing_ && requestServing_->Stop(exitInstance != 0) && !exitInstance)
        LOG_LINE(0, LOG_MESS, "ARH - Wait for Async Thread stopping");
    if (TakeStarted()) {
        ReleaseAllDevices();
        if (!relayMode_) UsbDevice::closeDriver(1, 1);
        else UDSSocketInit(0);
    }
    LOG_LINE(0, LOG_RETURN, "Quirn Exit End");
}

CSorterDevice* CSorterDllApp::Device(uint32_t id) {
    if (id == 0 || id > kMaxDevices) return nullptr;
    return devices_[id - 1].device.get();
}

void CSorterDllApp::ReleaseAllDevices() {
    for (DeviceSlot& slot : devices_) {
        if (!slot.device) continue;
        ReleaseDevice(std::move(slot.device));
        slot = DeviceSlot();
        // The image-quality sampling loses a user with each device, as with its shut-down.
        if (snmp_) snmp_->OcrIqaEngineUnLoad();
    }
    // Devices let go without their shut-down leave the recognition libraries loaded; a device
    // kept for a running thread may still use them.
    if (abandoned_.empty() && (OcrEnginesLoaded() || FrontEndLoaded())) {
        OcrEngineUnload();
        IqaEngineUnload();
    }
    if (abandoned_.empty()) ReleaseEngineMemory();
}

void CSorterDllApp::ReleaseDevice(std::unique_ptr<CSorterDevice> device) {
    if (!device) return;
    if (device->HasRunningThreads()) {
        LOG_LINE(device->NumericSerial(), LOG_ERROR, "Device object kept: a thread of it still runs");
        abandoned_.push_back(std::move(device));
        return;
    }
    device.reset();
}

int CSorterDllApp::FailStartUp(DeviceSlot& slot, uint32_t apiError, const char* message, uint32_t trap) {
    RefuseStartUp(apiError, message, trap);
    ReleaseDevice(std::move(slot.device));
    slot = DeviceSlot();
    return 0;
}

uint32_t CSorterDllApp::ApiStartUp(const char* serialNumber, HWND window, UINT message) {
    LOG_LINE(0, LOG_CALL, "ApiStartUp(0x%08x,0x%08x)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)),
             message);
    if (relayMode_) {
        if (serialNumber)
            for (uint32_t i = 0; i < kMaxDevices; ++i)
                if (devices_[i].device && devices_[i].inUse && std::strcmp(devices_[i].serialNumber, serialNumber) == 0)
                    return i + 1;
        int32_t status = 0;
        if (!relay_.QueryStartup(serialNumber, &status)) {
            LOG_LINE(0, LOG_ERROR, "Socket issues: returning error");
            SetApiError(kApiErrorInternal);
            return 0;
        }
        switch (status) {
            case -1:
                SetApiError(kApiErrorCreateDevice);
                LOG_LINE(0, LOG_ERROR, "Cannot get device status from USB");
                return 0;
            case 2:
                SetApiError(kApiErrorInUseByOtherApp);
                LOG_LINE(0, LOG_ERROR, "Device already in use by other app");
                return 0;
            case 1: LOG_LINE(0, LOG_WARN, "Device already in use by this app"); return 0;
            default: break;
        }
    }
    PowerWindow().StartHiddenWindow();
    OcrEngineLoad();
    IqaEngineLoad();
    ReloadSettings();

    uint32_t index = 0;
    while (index < kMaxDevices && devices_[index].device) ++index;
    if (index == kMaxDevices)
        return RefuseStartUp(kApiErrorNoUsbPort, "No USB port available : %d", kSwTrapNoSlotOrBuffers);
    DeviceSlot& slot = devices_[index];
    const uint32_t id = index + 1;
    EngineServices services;
    services.engineFolder = EngineFolder();
    services.registryPath = Registry().KeyPath();
    services.params = &Params();
    services.powerWindow = &PowerWindow();
    services.reloadSettings = [this] { ReloadSettings(); };
    services.setApiError = [this](uint32_t code) { SetApiError(code); };
    services.ocrEnginesLoaded = [this] { return OcrEnginesLoaded(); };
    try {
        slot.device = std::make_unique<CSorterDevice>(serialNumber, services);
    } catch (const std::bad_alloc&) {
        return FailStartUp(slot, kApiErrorCreateDevice, "Device object not created : %d", kSwTrapDeviceNotCreated);
    }
    CSorterDevice& device = *slot.device;
    device.SetDeviceId(id);
    // The service knows the device by handle 0.
    if (relayMode_) device.SetTransport(std::make_unique<CRelayTransport>(relay_, 0, device));
    OCRWaitForVarnekSetUp();
    if (!device.IsOcrReady() && OCRMagneticFontCount() != 2 && !Params().AllowMissingCorvanOCR)
        return FailStartUp(slot, kApiErrorGenericOcr, "CorvanOCR is not available. Engine can't start-up.",
                           kSwTrapRecognitionMissing);

    if (const CDeviceCore::StartFailure* failure = device.BeginWorkers(window, message))
        return FailStartUp(slot, failure->apiError, failure->message, failure->trap);
    device.SetDeviceState(kDeviceStateStartingUp, __LINE__, 1);
    device.Workers().ResumePollingThread();
    SetApiError(kApiErrorNone);
    slot.inUse = 1;
    std::snprintf(slot.serialNumber, sizeof slot.serialNumber, "%s", serialNumber ? serialNumber : "");
    // A started device is a user of the image-quality sampling until its shut-down; counted only
    // now, so that a start-up that fails leaves no user behind.
    if (snmp_) snmp_->OcrIqaEngineLoad();
    LOG_LINE(0, LOG_RETURN, "ApiStartUp: DevID %u", id);
    return id;
}

int CSorterDllApp::ApiShutDown(uint32_t id) {
    LOG_LINE(0, LOG_CALL, "ApiShutDown(%u)", id);
    if (!AdmitShutDown(id, Device(id) != nullptr)) return 0;
    DeviceSlot& slot = devices_[id - 1];
    slot.device->DeviceShutdown();
    LOG_LINE(0, LOG_MESS, "Delete device");
    ReleaseDevice(std::move(slot.device));
    slot = DeviceSlot();
    // The image-quality thread, which checks on the recognition front end, ends before the front
    // end is let go.
    LOG_LINE(0, LOG_MESS, "A-IQA end");
    if (snmp_) snmp_->OcrIqaEngineUnLoad();
    bool anyLeft = false;
    for (const DeviceSlot& other : devices_) anyLeft = anyLeft || other.device;
    if (!anyLeft) {
        OcrEngineUnload();
        IqaEngineUnload();
        ReleaseEngineMemory();
    }
    PowerWindow().CleanUp();
    LOG_LINE(0, LOG_RETURN, "ApiShutDown");
    return 1;
}

int CSorterDllApp::ApiGetDeviceList(char (*list)[11], uint32_t count, uint32_t* found) {
    return ListDevices(list, count, found, [this](char(*listed)[11], DWORD* n) {
        return relayMode_ ? (relay_.QueryDeviceList(listed, kMaxDevices, n) ? 1 : 0)
                          : UsbDevice::getDevices(&listed[0][0], kMaxDevices, n, nullptr);
    });
}

int CSorterDllApp::SignalIncomingSnmpData(void* notification) {
    CSorterDllApp* app = TheApp();
    if (!notification || !app) return 0;
    const auto* incoming = static_cast<const SnmpNotification*>(notification);
    if (!incoming->record) {
        if (app->snmp_) app->snmp_->FreeData(notification);
        return 0;
    }
    const uint32_t target = incoming->record->instance;
    bool queued = false;
    {
        // The device table changes only under this lock.
        MutexHold hold(app->requestServerLock_);
        for (DeviceSlot& slot : app->devices_) {
            CSorterDevice* device = slot.device.get();
            if (!device || device->NumericSerial() != target) continue;
            if (incoming->kind == 0) {
                device->SnmpRequestQueue().Put(3, 0, nullptr);
            } else if (incoming->kind == 1) {
                LOG_LINE(0, LOG_ERROR, "CCorvanSNMPclientApp::SignalIncomingSnmpData, Snmp SN %d, Sorter SN %d, Msg %d",
                         static_cast<int>(target), static_cast<int>(device->NumericSerial()),
                         static_cast<int>(incoming->record->sequence));
                queued = device->SnmpRequestQueue().Put(4, 0, notification) != 0;
            }
            break;
        }
    }
    // A notification that no request thread took (a reconnection carries nothing further) is
    // given back to the client library at once.
    if (!queued && app->snmp_) app->snmp_->FreeData(notification);
    return 0;
}
