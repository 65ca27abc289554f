// The Halvo engine's application object: load and unload, the engine start-up over the USB
// driver, device start-up and shut-down, the device list and SNMP reporting.
#include "halvo/entry/SorterDllApp.h"

#include <cstdint>
#include <new>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/DeviceState.h"
#include "ocr/OcrEngine.h"
#include "pipeline/EngineMemory.h"
#include "halvo/family/HalvoRegistry.h"
#include "halvo/family/HalvoTraits.h"
#include "halvo/protocol/Requests.h"
#include "transport/UsbDevice.h"

namespace halvo {

namespace {

const EngineIdentity kIdentity{
    .engineName = CSorterDllApp::kEngineName,
    .versionLabel = "Halvo Engine",
    .logName = "Halvo",
    .callbackTag = "HV",
    .oneInstanceMutex = "__Halvo_OneInstanceTest__",
    .powerWindowClass = "Halvo",
    .snmpType = kTraits.snmpType,
    .registryTable = &kRegistryTable,
    .startupPolls = 21,
};

const BranchLimits kLimits{.photocells = 6, .historicalCounters = 3, .historicalRows = kHistoricalRows};

std::unique_ptr<CSorterDevice> MakeHalvoDevice(const char* serialNumber, const EngineServices& services) {
    return std::make_unique<CSorterDevice>(serialNumber, services);
}

const BranchDevices kDevices{.make = &MakeHalvoDevice,
                             .recogniser = RecogniserCheck::AfterVarnek,
                             .imageQuality = ImageQualitySampling::AfterStart};

}  // namespace

CSorterDllApp::CSorterDllApp() : CSorterDllApp(kIdentity, kTraits.usb, kLimits, kDevices) {}

CSorterDllApp::CSorterDllApp(const EngineIdentity& identity, const UsbIdentity& usb, const BranchLimits& limits,
                             const BranchDevices& devices)
    : CEngineApp(identity), usb_(usb), limits_(limits), makers_(devices) {}

CSorterDllApp::~CSorterDllApp() {
    // Devices whose threads never ended are left to those threads: their code stays loaded.
    for (auto& device : abandoned_) device.release();
    EventLogger::Destroy();
}

int CSorterDllApp::InitInstance() {
    EventLogger::Create(EventLogger::DefaultLogPath().c_str(), EventLogger::ReadLogSettings());
    LOG_LINE(0, LOG_MESS, "%s InitInstance Begin", Identity().engineName);
    if (!TakeOneInstanceLock()) return 0;
    LogEngineVersion();
    ReloadSettings();
    SnmpServiceStartUp(&SignalIncomingSnmpData);
    LOG_LINE(0, LOG_MESS, "%s InitInstance End", Identity().engineName);
    return 1;
}

int CSorterDllApp::ExitInstance() {
    LOG_LINE(0, LOG_MESS, "%s ExitInstance Begin", Identity().engineName);
    Exit();
    SnmpServiceShutDown();
    ReleaseOneInstanceLock();
    LOG_LINE(0, LOG_MESS, "%s ExitInstance End", Identity().engineName);
    return 0;
}

int CSorterDllApp::Init() {
    LOG_LINE(0, LOG_CALL, "%s Init Begin", Identity().logName);
    // With power saving disabled in the settings a new scanner is told so at its attach.
    UsbIdentity identity = usb_;
    if (Params().DisablePowerSaving) identity.attachValue |= kFlagNoPowerSaving;
    const int result = OpenUsbDriver(identity);
    LOG_LINE(0, LOG_RETURN, "%s Init End (ret=%d)", Identity().logName, result);
    return result;
}

bool CSorterDllApp::DriverReady() const { return UsbDevice::DriverThreadStarted(); }

void CSorterDllApp::Exit() {
    LOG_LINE(0, LOG_CALL, "%s Exit Begin (%d)", Identity().logName, Started() ? 1 : 0);
    if (TakeStarted()) {
        ReleaseAllDevices();
        UsbDevice::closeDriver(1, 1);
    }
    // A start-up loads the recognition engines before it makes its device: they go with the
    // engine's clean-up (their model loading thread ended first), whether a device was made or not.
    if (OcrEnginesLoaded() || FrontEndLoaded()) {
        OcrEngineUnload();
        IqaEngineUnload();
    }
    LOG_LINE(0, LOG_RETURN, "%s Exit End", Identity().logName);
}

CSorterDevice* CSorterDllApp::Slot(uint32_t id) {
    if (id == 0 || id > kMaxDevices) return nullptr;
    return devices_[id - 1].get();
}

void CSorterDllApp::ReleaseDevice(std::unique_ptr<CSorterDevice> device) {
    if (!device) return;
    if (device->HasRunningThreads()) {
        LOG_LINE(device->LogSerial(), LOG_ERROR, "Device object kept: a thread of it still runs");
        abandoned_.push_back(std::move(device));
        return;
    }
    device.reset();
}

void CSorterDllApp::ReleaseAllDevices() {
    for (auto& slot : devices_) {
        if (!slot) continue;
        ReleaseDevice(std::move(slot));
        ReleaseImageQualitySampling();
    }
    if (abandoned_.empty()) ReleaseEngineMemory();
}

int CSorterDllApp::FailStartUp(uint32_t apiError, const char* message, uint32_t trap,
                               std::unique_ptr<CSorterDevice> device) {
    RefuseStartUp(apiError, message, trap);
    ReleaseDevice(std::move(device));
    // The sampling this start-up took goes back with it.
    if (makers_.imageQuality == ImageQualitySampling::BeforeSettings) ReleaseImageQualitySampling();
    return 0;
}

void CSorterDllApp::ReleaseImageQualitySampling() {
    if (snmp_ && makers_.imageQuality != ImageQualitySampling::None) snmp_->OcrIqaEngineUnLoad();
}

uint32_t CSorterDllApp::ApiStartUp(const char* serialNumber, HWND window, UINT message) {
    LOG_LINE(0, LOG_CALL, "ApiStartUp(0x%08x,0x%08x)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)),
             message);
    PowerWindow().StartHiddenWindow();
    OcrEngineLoad();
    IqaEngineLoad();
    // Its result is not used: a device without the sampling still starts.
    if (snmp_ && makers_.imageQuality == ImageQualitySampling::BeforeSettings) snmp_->OcrIqaEngineLoad();
    ReloadSettings();
    uint32_t slot = 0;
    while (slot < kMaxDevices && devices_[slot]) ++slot;
    if (slot == kMaxDevices)
        return FailStartUp(kApiErrorNoUsbPort, "No USB port available : %d", kSwTrapNoSlotOrBuffers, nullptr);
    EngineServices services;
    services.engineFolder = EngineFolder();
    services.registryPath = Registry().KeyPath();
    services.params = &Params();
    services.powerWindow = &PowerWindow();
    services.reloadSettings = [this] { ReloadSettings(); };
    services.setApiError = [this](uint32_t code) { SetApiError(code); };
    services.ocrEnginesLoaded = [this] { return OcrEnginesLoaded(); };
    try {
        devices_[slot] = makers_.make(serialNumber, services);
    } catch (const std::bad_alloc&) {
        return FailStartUp(kApiErrorCreateDevice, "Device object not created : %d", kSwTrapDeviceNotCreated, nullptr);
    }
    CSorterDevice& device = *devices_[slot];
    const uint32_t id = slot + 1;
    device.SetDeviceId(id);
    if (makers_.recogniser == RecogniserCheck::AfterVarnek) OCRWaitForVarnekSetUp();
    const bool recogniserMissing = makers_.recogniser == RecogniserCheck::CorvanOcr ||
                                   (makers_.recogniser == RecogniserCheck::AfterVarnek && OCRMagneticFontCount() != 2);
    if (recogniserMissing && !device.IsOcrReady() && !Params().AllowMissingCorvanOCR)
        return FailStartUp(kApiErrorGenericOcr, "CorvanOCR is not available. Engine can't start-up.",
                           kSwTrapRecognitionMissing, std::move(devices_[slot]));
    if (const CDeviceCore::StartFailure* failure = device.BeginWorkers(window, message))
        return FailStartUp(failure->apiError, failure->message, failure->trap, std::move(devices_[slot]));
    device.SetDeviceState(kDeviceStateStartingUp, __LINE__, 1);
    device.Workers().ResumePollingThread();
    // A started device is a user of the image-quality sampling until its shut-down.
    if (snmp_ && makers_.imageQuality == ImageQualitySampling::AfterStart) snmp_->OcrIqaEngineLoad();
    LOG_LINE(0, LOG_RETURN, "ApiStartUp: DevID %u", id);
    return id;
}

int CSorterDllApp::ApiShutDown(uint32_t id) {
    LOG_LINE(0, LOG_CALL, "ApiShutDown(%u)", id);
    if (!AdmitShutDown(id, Slot(id) != nullptr)) return 0;
    devices_[id - 1]->DeviceShutdown();
    LOG_LINE(0, LOG_MESS, "Delete device");
    ReleaseDevice(std::move(devices_[id - 1]));
    LOG_LINE(0, LOG_MESS, "A-IQA end");
    ReleaseImageQualitySampling();
    // The recognition engines and the power window stay while another device uses them.
    bool anyLeft = false;
    for (const auto& other : devices_) anyLeft = anyLeft || other;
    if (!anyLeft) {
        OcrEngineUnload();
        IqaEngineUnload();
        ReleaseEngineMemory();
        PowerWindow().CleanUp();
    }
    LOG_LINE(0, LOG_RETURN, "ApiShutDown");
    return 1;
}

int CSorterDllApp::ApiGetDeviceList(char (*list)[11], uint32_t count, uint32_t* found) {
    return ListDevices(list, count, found, [](char(*listed)[11], DWORD* n) {
        return UsbDevice::getDevices(&listed[0][0], kMaxDevices, n, nullptr);
    });
}

int CSorterDllApp::SignalIncomingSnmpData(void* notification) {
    auto* app = static_cast<CSorterDllApp*>(TheEntryApplication());
    if (notification && app && app->snmp_) app->snmp_->FreeData(notification);
    return 0;
}

}  // namespace halvo
