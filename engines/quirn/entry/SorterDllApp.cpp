// The engine's application object: load and unload, start-up of the driver or the relay,
// device start-up and shut-down over the device table, SNMP reporting and recognition loading.
#include "quirn/entry/SorterDllApp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "common/OmnelUtils.h"
#include "ocr/OcrEngine.h"
#include "pipeline/EngineMemory.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "platform/service_manager.h"
#include "platform/sync.h"
#include "quirn/family/QuirnTraits.h"
#include "ocr/IqaEngine.h"
#include "settings/RecognitionGlue.h"
#include "transport/MutexHold.h"
#include "transport/RelayTransport.h"
#include "transport/UsbDevice.h"

namespace {

constexpr DWORD kStartupPollMs = 100;
constexpr int kStartupPolls = 20;
constexpr int32_t kSwTrapMultipleInstance = 1;
constexpr int32_t kSwTrapRecognitionMissing = 5;
constexpr int32_t kSwTrapDeviceNotCreated = 6;
constexpr int32_t kSwTrapThreadFailed = 7;
constexpr int32_t kSwTrapNoSlotOrBuffers = 8;
constexpr uint32_t kAppTrapInvalidObject = 5;
constexpr uint32_t kAppTrapInvalidId = 6;
constexpr uint32_t kAppTrapIqa = 7;
constexpr size_t kMaxTrapText = 255;

// An address inside this library, to find its file and folder.
void ModuleAnchor() {}

std::string ModulePath() { return platform::ModulePathOf(reinterpret_cast<const void*>(&ModuleAnchor)); }

}  // namespace

CSorterDllApp::CSorterDllApp()
    : registry_(kEngineName),
      powerWindow_("Quirn"),
      engineFolder_(platform::ModuleFolderOf(reinterpret_cast<const void*>(&ModuleAnchor))) {}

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
    if (!relayMode_) {
        oneInstanceMutex_ = CreateMutex(nullptr, FALSE, kOneInstanceMutex);
        const DWORD error = GetLastError();
        if (!oneInstanceMutex_ || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
            char text[64];
            std::snprintf(text, sizeof text, "%s multiple instance refused", kEngineName);
            LOG_LINE(0, LOG_ERROR, "%s", text);
            SnmpSendSwErrorTrap(kSwTrapMultipleInstance, text);
            if (oneInstanceMutex_) CloseHandle(oneInstanceMutex_);
            oneInstanceMutex_ = nullptr;
            return 0;
        }
    }
    LogEngineVersion();
    quirn::LoadRegistryParams(registry_, params_);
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

void CSorterDllApp::ReloadSettings() {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    quirn::LoadRegistryParams(registry_, params_);
}

int CSorterDllApp::ExitInstance() {
    LOG_LINE(0, LOG_MESS, "%s ExitInstance Begin", kEngineName);
    Exit(1);
    // Devices started by a host that never asked for the engine's start-up go as well: their
    // threads use the window and the settings that go with this object.
    ReleaseAllDevices();
    SnmpServiceShutDown();
    if (oneInstanceMutex_) CloseHandle(oneInstanceMutex_);
    oneInstanceMutex_ = nullptr;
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

int CSorterDllApp::WaitForStartup() {
    LOG_LINE(0, LOG_CALL, "Quirn WaitForStartup Begin");
    if (!Init()) {
        LOG_LINE(0, LOG_ERROR, "Quirn Init failed!");
        return 0;
    }
    int polls = 0;
    bool ready = false;
    while (!(ready = UsbDevice::DriverThreadStarted() || relayConnected_) && polls < kStartupPolls) {
        Sleep(kStartupPollMs);
        ++polls;
    }
    started_ = true;
    LOG_LINE(0, LOG_RETURN, "Quirn WaitForStartup End (ret=%d,%u)", ready ? 1 : 0, static_cast<unsigned>(polls));
    return ready ? 1 : 0;
}

int CSorterDllApp::Init() {
    LOG_LINE(0, LOG_CALL, "Quirn Init Begin");
    int result;
    if (!relayMode_) {
        UsbDevice::SetTransferTimeout(params_.UsbDriverTimeout);
        UsbDevice::SetPowerWindow(&powerWindow_);
        UsbDevice::SetScannerIdentity(quirn::kTraits.usb);
        result = UsbDevice::openDriver(1) ? 1 : 0;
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
    LOG_LINE(0, LOG_CALL, "Quirn Exit Begin (%d, exitinstance=%d)", started_ ? 1 : 0, exitInstance);
    // The request server goes first: a job of it uses the devices and the driver.
    if (requestServing_ && requestServing_->Stop(exitInstance != 0) && !exitInstance)
        LOG_LINE(0, LOG_MESS, "ARH - Wait for Async Thread stopping");
    if (started_.exchange(false)) {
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
    if (abandoned_.empty() && (ocrLoaded_ || frontEnd_)) {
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
    apiError_ = apiError;
    char text[kMaxTrapText + 1];
    std::snprintf(text, sizeof text, message, static_cast<int>(apiError));
    LOG_LINE(0, LOG_ERROR, "%s", text);
    SnmpSendSwErrorTrap(trap, text);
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
            apiError_ = kApiErrorInternal;
            return 0;
        }
        switch (status) {
            case -1:
                apiError_ = kApiErrorCreateDevice;
                LOG_LINE(0, LOG_ERROR, "Cannot get device status from USB");
                return 0;
            case 2:
                apiError_ = kApiErrorInUseByOtherApp;
                LOG_LINE(0, LOG_ERROR, "Device already in use by other app");
                return 0;
            case 1: LOG_LINE(0, LOG_WARN, "Device already in use by this app"); return 0;
            default: break;
        }
    }
    powerWindow_.StartHiddenWindow();
    OcrEngineLoad();
    IqaEngineLoad();
    ReloadSettings();

    uint32_t index = 0;
    while (index < kMaxDevices && devices_[index].device) ++index;
    if (index == kMaxDevices) {
        apiError_ = kApiErrorNoUsbPort;
        char text[64];
        std::snprintf(text, sizeof text, "No USB port available : %d", static_cast<int>(kApiErrorNoUsbPort));
        SnmpSendSwErrorTrap(kSwTrapNoSlotOrBuffers, text);
        return 0;
    }
    DeviceSlot& slot = devices_[index];
    const uint32_t id = index + 1;
    EngineServices services;
    services.engineFolder = engineFolder_;
    services.registryPath = registry_.KeyPath();
    services.params = &params_;
    services.powerWindow = &powerWindow_;
    services.reloadSettings = [this] { ReloadSettings(); };
    services.setApiError = [this](uint32_t code) { apiError_ = code; };
    services.ocrEnginesLoaded = [this] { return ocrLoaded_ != 0; };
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
    if (!device.IsOcrReady() && OCRMagneticFontCount() != 2 && !params_.AllowMissingCorvanOCR) {
        apiError_ = kApiErrorGenericOcr;
        const char* text = "CorvanOCR is not available. Engine can't start-up.";
        LOG_LINE(0, LOG_ERROR, "%s", text);
        SnmpSendSwErrorTrap(kSwTrapRecognitionMissing, text);
        ReleaseDevice(std::move(slot.device));
        slot = DeviceSlot();
        return 0;
    }

    // The threads in their start order; a failed step ends those already begun, in the order
    // of its row.
    using End = int (*)(CSorterDevice&);
    const End bridge = [](CSorterDevice& d) { return d.Workers().EndBridgeThread(); };
    const End snmp = [](CSorterDevice& d) { return d.Workers().EndSnmpRequestsThread(); };
    const End compression = [](CSorterDevice& d) { return d.Workers().EndCompressionThread(); };
    const End polling = [](CSorterDevice& d) { return d.Workers().EndPollingThread(0); };
    const End transfer = [](CSorterDevice& d) { return d.Workers().EndTransferThread(); };
    const struct {
        int (*begin)(CSorterDevice&, HWND, UINT);
        uint32_t apiError;
        const char* message;
        uint32_t trap;
        std::vector<End> unwind;
    } kSteps[] = {
        {[](CSorterDevice& d, HWND w, UINT m) { return d.Workers().Begin(WorkerThread::Bridge, w, m); },
         kApiErrorBridgeThread,
         "BeginBridgeThread failed : %d",
         kSwTrapThreadFailed,
         {}},
        {[](CSorterDevice& d, HWND w, UINT m) { return d.Workers().Begin(WorkerThread::SnmpRequests, w, m); },
         kApiErrorSnmpRequestThread,
         "BeginSnmpRequestsThread failed : %d",
         kSwTrapThreadFailed,
         {bridge}},
        {[](CSorterDevice& d, HWND, UINT) { return d.Workers().Begin(WorkerThread::Compression); },
         kApiErrorCompressionThread,
         "BeginCompressionThread failed : %d",
         kSwTrapThreadFailed,
         {snmp, bridge}},
        {[](CSorterDevice& d, HWND, UINT) { return d.Workers().Begin(WorkerThread::Polling); },
         kApiErrorPollingThread,
         "BeginPollingThread failed : %d",
         kSwTrapThreadFailed,
         {snmp, bridge, compression}},
        {[](CSorterDevice& d, HWND, UINT) { return d.Workers().Begin(WorkerThread::Transfer); },
         kApiErrorTransferThread,
         "BeginTransferThread failed : %d",
         kSwTrapThreadFailed,
         {snmp, bridge, compression, polling}},
        {[](CSorterDevice& d, HWND, UINT) { return d.InitializeBufferManager(); },
         kApiErrorBuffers,
         "InitializeBufferManager failed : %d",
         kSwTrapNoSlotOrBuffers,
         {snmp, bridge, compression, transfer, polling}},
    };
    for (const auto& step : kSteps) {
        if (step.begin(device, window, message)) continue;
        for (End end : step.unwind) end(device);
        return FailStartUp(slot, step.apiError, step.message, step.trap);
    }
    device.SetDeviceState(kDeviceStateStartingUp, __LINE__, 1);
    device.Workers().ResumePollingThread();
    apiError_ = kApiErrorNone;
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
    if (id == 0 || id > kMaxDevices) {
        apiError_ = kApiErrorInvalidDeviceId;
        char text[64];
        std::snprintf(text, sizeof text, "Invalid Device ID %u", id);
        LOG_LINE(0, LOG_ERROR, "%s", text);
        SnmpSendAppErrorTrap(kAppTrapInvalidId, text);
        return 0;
    }
    DeviceSlot& slot = devices_[id - 1];
    if (!slot.device) {
        apiError_ = kApiErrorInvalidDeviceObject;
        LOG_LINE(0, LOG_ERROR, "Invalid device object");
        SnmpSendAppErrorTrap(kAppTrapInvalidObject, "Invalid device object");
        return 0;
    }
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
    powerWindow_.CleanUp();
    LOG_LINE(0, LOG_RETURN, "ApiShutDown");
    return 1;
}

int CSorterDllApp::ApiGetDeviceList(char (*list)[11], uint32_t count, uint32_t* found) {
    LOG_LINE(0, LOG_CALL, "ApiGetDeviceList(0x%p,0x%p)", reinterpret_cast<void*>(static_cast<uintptr_t>(count)),
             static_cast<void*>(found));
    if (count > kMaxDevices) {
        apiError_ = kApiErrorInvalidParameters;
        LOG_LINE(0, LOG_ERROR, "ApiGetDeviceList: The engine can detect up to %u devices", kMaxDevices);
        return 0;
    }
    if (!list || !found) {
        apiError_ = kApiErrorInvalidParameters;
        LOG_LINE(0, LOG_ERROR, "Invalid parameter");
        return 0;
    }
    char listed[kMaxDevices][11] = {};
    DWORD n = 0;
    const int result = relayMode_ ? (relay_.QueryDeviceList(listed, kMaxDevices, &n) ? 1 : 0)
                                  : UsbDevice::getDevices(&listed[0][0], kMaxDevices, &n, nullptr);
    if (!result) return 0;
    // The caller's list holds `count` entries: never more are written, nor announced.
    *found = std::min<uint32_t>(n, count);
    for (uint32_t i = 0; i < *found; ++i) {
        std::memcpy(list[i], listed[i], 11);
        list[i][10] = '\0';
    }
    return result;
}

int CSorterDllApp::OcrEngineLoad() {
    LOG_LINE(0, LOG_CALL, "OcrEngineLoad(%d)", ocrLoaded_);
    // A configured folder counts from the first load on; without one, the engine's own folder.
    const std::string folder = params_.LibraryPath.Get();
    if (!folder.empty()) OCRSetLibraryPath((folder + "/").c_str());
    if (!ocrLoaded_) ocrLoaded_ = OCREngineInit();
    if (!frontEnd_ && OCREngineInitialization(&frontEnd_, EventLogger::GetLogCallback()) != 0) return 0;
    return ocrLoaded_;
}

int CSorterDllApp::OcrEngineUnload() {
    LOG_LINE(0, LOG_CALL, "OcrEngineUnload(%d)", ocrLoaded_);
    OCREngineExit();
    OCRFreeEngineLibrary();
    ocrLoaded_ = 0;
    frontEnd_ = nullptr;
    return 1;
}

int CSorterDllApp::IqaEngineLoad() {
    LOG_LINE(0, LOG_CALL, "IqaEngineLoad()");
    if (iqaLoaded_) return 0;
    iqaLoaded_ = EngineLoad(frontEnd_);
    if (iqaLoaded_) return 1;
    LOG_LINE(0, LOG_ERROR, "Failed while Loading IQA engine(%d)", iqaLoaded_);
    return 0;
}

int CSorterDllApp::IqaEngineUnload() {
    iqaLoaded_ = 0;
    return 1;
}

int CSorterDllApp::SnmpServiceStartUp(SnmpIncomingCallback callback) {
    snmp_ = CSnmp::GetInstance();
    LOG_LINE(0, LOG_CALL, "SnmpServiceStartUp(%d)", snmp_ ? 1 : 0);
    if (!snmp_) return 0;
    // The client library is looked for beside the engine only, never through a search order.
    snmp_->SetLibraryPath((engineFolder_ + "/").c_str());
    return snmp_->ServiceStartUp(kEngineName, quirn::kTraits.snmpType, callback);
}

int CSorterDllApp::SnmpServiceShutDown() {
    if (!snmp_) return 1;
    LOG_LINE(0, LOG_CALL, "SnmpServiceShutDown(%d)", 1);
    const int result = snmp_->ServiceShutDown(kEngineName, quirn::kTraits.snmpType);
    CSnmp::DestroyInstance();
    snmp_ = nullptr;
    return result;
}

int CSorterDllApp::SnmpSendAppErrorTrap(uint32_t code, const char* text) {
    LOG_LINE(0, LOG_CALL, "SnmpSendAppErrorTrap(%u)", code);
    if (!snmp_ || !snmp_->IsStarted()) return 1;
    int32_t error = 0;
    return snmp_->SnmpSendAppErrorTrap(static_cast<int32_t>(code), text, &error);
}

int CSorterDllApp::SnmpSendSwErrorTrap(uint32_t code, const char* text) {
    LOG_LINE(0, LOG_CALL, "SnmpSendSwErrorTrap(%u)", code);
    if (!snmp_ || !snmp_->IsStarted()) return 1;
    int32_t error = 0;
    return snmp_->SnmpSendSwErrorTrap(static_cast<int32_t>(code), text, &error);
}

void CSorterDllApp::ReportIqaError(int32_t value) {
    LOG_LINE(0, LOG_ERROR, "IQA Error %d", value);
    char text[64];
    std::snprintf(text, sizeof text, "IQA Error: %d", static_cast<int>(apiError_.load()));
    SnmpSendAppErrorTrap(kAppTrapIqa, text);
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

void CSorterDllApp::LogEngineVersion() {
    char line[256];
    COmnelUtils().GetFileVersionString(line, sizeof line, nullptr, ModulePath().c_str(), kProductName, 0);
    LOG_LINE(0, LOG_MESS, "%s", std::string(54, '-').c_str());
    LOG_LINE(0, LOG_MESS, "%s", line);
}
