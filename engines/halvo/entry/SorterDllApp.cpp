// The Halvo engine's application object: load and unload, the engine start-up over the USB
// driver, device start-up and shut-down, the device list and SNMP reporting.
#include "halvo/entry/SorterDllApp.h"

#include <cstdint>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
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

const BranchLimits kLimits{.photocells = 6, .historicalCounters = 3};

}  // namespace

CSorterDllApp::CSorterDllApp() : CSorterDllApp(kIdentity, kTraits.usb, kLimits) {}

CSorterDllApp::CSorterDllApp(const EngineIdentity& identity, const UsbIdentity& usb, const BranchLimits& limits)
    : CEngineApp(identity), usb_(usb), limits_(limits) {}

CSorterDllApp::~CSorterDllApp() { EventLogger::Destroy(); }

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
    if (TakeStarted()) UsbDevice::closeDriver(1, 1);
    // A start-up loads the recognition engines before it makes its device: they go with the
    // engine's clean-up (their model loading thread ended first), whether a device was made or not.
    if (OcrEnginesLoaded() || FrontEndLoaded()) {
        OcrEngineUnload();
        IqaEngineUnload();
    }
    LOG_LINE(0, LOG_RETURN, "%s Exit End", Identity().logName);
}

IEntryDevice* CSorterDllApp::Device(uint32_t) { return nullptr; }

uint32_t CSorterDllApp::ApiStartUp(const char*, HWND window, UINT message) {
    LOG_LINE(0, LOG_CALL, "ApiStartUp(0x%08x,0x%08x)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)),
             message);
    PowerWindow().StartHiddenWindow();
    OcrEngineLoad();
    IqaEngineLoad();
    ReloadSettings();
    return RefuseStartUp(kApiErrorCreateDevice, "Device object not created : %d", kSwTrapDeviceNotCreated);
}

int CSorterDllApp::ApiShutDown(uint32_t id) {
    LOG_LINE(0, LOG_CALL, "ApiShutDown(%u)", id);
    AdmitShutDown(id, Device(id) != nullptr);
    return 0;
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
