// The Lorix engine's application object and the library's attach and detach hooks.
#include "lorix/entry/LorixApp.h"

#include "common/EventLogger.h"
#include "entry/EngineModule.h"
#include "lorix/family/LorixRegistry.h"
#include "lorix/family/LorixTraits.h"
#include "lorix/usb/LorixUsbDriver.h"
#include "platform/module.h"
#include "transport/UsbDevice.h"

namespace lorix {

namespace {

// The engine's start-up waits up to 20 polls of 100 ms for the USB driver thread.
constexpr int kStartupPolls = 20;

// InitInstance and ExitInstance log under engineName, while Init logs under logName, so one run
// shows both "LxEngine" and "Lorix". The 20 polls of 100 ms bound the start-up wait at about 2
// seconds.
const EngineIdentity kIdentity{
    .engineName = "LxEngine",
    .versionLabel = "Lorix Engine",
    .logName = "Lorix",
    .callbackTag = "LX",
    .oneInstanceMutex = "__KvxDll_OneInstanceTest__",
    .powerWindowClass = "Lorix",
    .snmpType = kTraits.snmpType,
    .registryTable = &kRegistryTable,
    .startupPolls = kStartupPolls,
};

using LorixModule = EngineModule<CLorixApp>;

}  // namespace

CLorixApp::CLorixApp() : CEngineApp(kIdentity) {}

CLorixApp::~CLorixApp() { EventLogger::Destroy(); }

// The log comes first so that the later steps can write to it. A refused lock returns 0 before any
// setting is read, and the log then has a Begin without its End.
int CLorixApp::InitInstance() {
    EventLogger::Create(EventLogger::DefaultLogPath().c_str(), EventLogger::ReadLogSettings());
    LOG_LINE(0, LOG_MESS, "%s InitInstance Begin", Identity().engineName);
    if (!TakeOneInstanceLock()) return 0;
    LogEngineVersion();
    ReloadSettings();
    LOG_LINE(0, LOG_MESS, "%s InitInstance End", Identity().engineName);
    return 1;
}

int CLorixApp::ExitInstance() {
    LOG_LINE(0, LOG_MESS, "%s ExitInstance Begin", Identity().engineName);
    Exit();
    // Released only after Exit has closed the driver, so another process cannot take the engine
    // while this one still holds the USB layer.
    ReleaseOneInstanceLock();
    LOG_LINE(0, LOG_MESS, "%s ExitInstance End", Identity().engineName);
    return 0;
}

int CLorixApp::Init() {
    LOG_LINE(0, LOG_CALL, "%s Init Begin", Identity().logName);
    const int result = OpenUsbDriver(LorixUsbIdentity());
    LOG_LINE(0, LOG_RETURN, "%s Init End (ret=%d)", Identity().logName, result);
    return result;
}

// The start-up wait asks this after Init: OpenUsbDriver returning does not yet mean that the
// driver thread runs.
bool CLorixApp::DriverReady() const { return UsbDevice::DriverThreadStarted(); }

void CLorixApp::Exit() {
    LOG_LINE(0, LOG_CALL, "Lorix Exit Begin (%d)", Started() ? 1 : 0);
    // Both svc001 and ExitInstance come here. TakeStarted lets only the first call after a
    // start-up close the driver; a repeated call just logs.
    if (TakeStarted()) UsbDevice::closeDriver(1, 1);
    LOG_LINE(0, LOG_RETURN, "Lorix Exit End");
}

int CLorixApp::ApiGetDeviceList(char (*list)[11], uint32_t count, uint32_t* found) {
    return ListDevices(list, count, found, [](char(*listed)[11], DWORD* n) {
        // listed[0][0] passes the rows as one flat run of 11-byte cells, so row 3 starts at byte
        // 33.
        return UsbDevice::getDevices(&listed[0][0], kMaxDevices, n, nullptr);
    });
}

CLorixApp* TheLorixApp() { return LorixModule::Get(); }

}  // namespace lorix

IEntryApplication* TheEntryApplication() { return lorix::TheLorixApp(); }

extern "C" SORVEL_EXPORT int SorvelModuleAttach() { return lorix::LorixModule::Attach(); }

extern "C" SORVEL_EXPORT void SorvelModuleDetach() { lorix::LorixModule::Detach(); }
