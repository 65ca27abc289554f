// The services every family's application object shares.
#include "entry/EngineApp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "common/OmnelUtils.h"
#include "device/ErrorCodes.h"
#include "ocr/IqaEngine.h"
#include "ocr/OcrEngine.h"
#include "platform/module.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "settings/RecognitionGlue.h"
#include "transport/UsbDevice.h"

namespace {

// Carries an engine through its life: the single-instance lock, the wait for the driver, the
// loading of the recognition engines, SNMP reporting and the log callback. What differs between
// families comes from identity_ and from calls such as Init and DriverReady. A refused call
// typically stores apiError_, writes a log line and may send a trap; the trap methods tolerate
// SNMP not running, so they can be used early in start-up. OcrEngineLoad creates the frontEnd_
// handle that IqaEngineLoad passes on, so it belongs first.
constexpr DWORD kStartupPollMs = 100;
constexpr uint32_t kAppTrapInvalidObject = 5;
constexpr uint32_t kAppTrapInvalidId = 6;
constexpr uint32_t kAppTrapIqa = 7;
// Longer trap texts are cut to 255 characters; the buffer in RefuseStartUp has one more byte for
// the terminator.
constexpr size_t kMaxTrapText = 255;

// An address inside the engine library this code is linked into, to find its file and folder.
void ModuleAnchor() {}

std::string ModulePath() { return platform::ModulePathOf(reinterpret_cast<const void*>(&ModuleAnchor)); }

}  // namespace

CEngineApp::CEngineApp(const EngineIdentity& identity)
    : identity_(identity),
      registry_(identity.engineName),
      powerWindow_(identity.powerWindowClass),
      engineFolder_(platform::ModuleFolderOf(reinterpret_cast<const void*>(&ModuleAnchor))) {}

void CEngineApp::ReloadSettings() {
    // The lock keeps two reloads from writing params_ at the same time.
    std::lock_guard<std::mutex> lock(settingsMutex_);
    LoadRegistrySettings(registry_, params_, *identity_.registryTable);
}

int CEngineApp::TakeOneInstanceLock() {
    // The mutex is never owned; the mere existence of its name is the lock. The handle therefore
    // has to stay open for as long as this instance counts as running.
    oneInstanceMutex_ = CreateMutex(nullptr, FALSE, identity_.oneInstanceMutex);
    // The error must be read at once, before another call replaces it: CreateMutex also returns a
    // valid handle when the name already exists, and only this code tells the difference.
    const DWORD error = GetLastError();
    if (oneInstanceMutex_ && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) return 1;
    char text[64];
    std::snprintf(text, sizeof text, "%s multiple instance refused", identity_.engineName);
    LOG_LINE(0, LOG_ERROR, "%s", text);
    SnmpSendSwErrorTrap(kSwTrapMultipleInstance, text);
    // A refused instance may hold a handle to the other one's mutex. Left open, it would keep the
    // name alive after the first instance has gone.
    ReleaseOneInstanceLock();
    return 0;
}

void CEngineApp::ReleaseOneInstanceLock() {
    if (oneInstanceMutex_) CloseHandle(oneInstanceMutex_);
    // Clearing the handle makes a second release harmless.
    oneInstanceMutex_ = nullptr;
}

int CEngineApp::WaitForStartup() {
    LOG_LINE(0, LOG_CALL, "%s WaitForStartup Begin", identity_.logName);
    if (!Init()) {
        LOG_LINE(0, LOG_ERROR, "%s Init failed!", identity_.logName);
        return 0;
    }
    int polls = 0;
    bool ready = false;
    // The driver is asked before the count is tested, so there is one more question than there are
    // waits: with startupPolls at 3 it is asked up to four times over about 300 ms, and with 0
    // exactly once.
    while (!(ready = DriverReady()) && polls < identity_.startupPolls) {
        Sleep(kStartupPollMs);
        ++polls;
    }
    // This is set even when the driver did not become ready in time; only a failed Init leaves it
    // as it was.
    started_ = true;
    LOG_LINE(0, LOG_RETURN, "%s WaitForStartup End (ret=%d,%u)", identity_.logName, ready ? 1 : 0,
             static_cast<unsigned>(polls));
    return ready ? 1 : 0;
}

int CEngineApp::OpenUsbDriver(const UsbIdentity& identity) {
    // The timeout, power window and identity belong to the class and not to one device, and they
    // are put in place before openDriver runs.
    UsbDevice::SetTransferTimeout(params_.UsbDriverTimeout);
    UsbDevice::SetPowerWindow(&powerWindow_);
    UsbDevice::SetScannerIdentity(identity);
    return UsbDevice::openDriver(1) ? 1 : 0;
}

int CEngineApp::RefuseStartUp(uint32_t apiError, const char* format, uint32_t trap) {
    apiError_ = apiError;
    char text[kMaxTrapText + 1];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format receives the API error as its single argument, so it may hold at most one
    // conversion, and that one for an int.
    std::snprintf(text, sizeof text, format, static_cast<int>(apiError));
#pragma GCC diagnostic pop
    LOG_LINE(0, LOG_ERROR, "%s", text);
    SnmpSendSwErrorTrap(trap, text);
    return 0;
}

// Ids count from 1 to kMaxDevices. The caller works out `occupied` before the id is tested here,
// so it must not index a table with an unchecked id to get it.
bool CEngineApp::AdmitShutDown(uint32_t id, bool occupied) {
    if (id == 0 || id > kMaxDevices) {
        apiError_ = kApiErrorInvalidDeviceId;
        char text[64];
        std::snprintf(text, sizeof text, "Invalid Device ID %u", id);
        LOG_LINE(0, LOG_ERROR, "%s", text);
        SnmpSendAppErrorTrap(kAppTrapInvalidId, text);
        return false;
    }
    if (!occupied) {
        apiError_ = kApiErrorInvalidDeviceObject;
        LOG_LINE(0, LOG_ERROR, "Invalid device object");
        SnmpSendAppErrorTrap(kAppTrapInvalidObject, "Invalid device object");
        return false;
    }
    return true;
}

int CEngineApp::ListDevices(char (*list)[11], uint32_t count, uint32_t* found, const DeviceLister& lister) {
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
    // The lister fills this full-size array and never the caller's, which may have room for fewer
    // entries.
    char listed[kMaxDevices][11] = {};
    DWORD n = 0;
    const int result = lister(listed, &n);
    // On failure neither the caller's list nor its count is touched.
    if (!result) return 0;
    // The caller's list holds `count` entries: never more are written, nor announced.
    *found = std::min<uint32_t>(n, count);
    // With three devices listed and a count of 2, two entries are copied and 2 is announced. Each
    // entry is ten characters and a terminator, which is forced in case the lister filled all
    // eleven bytes.
    for (uint32_t i = 0; i < *found; ++i) {
        std::memcpy(list[i], listed[i], 11);
        list[i][10] = '\0';
    }
    return result;
}

int CEngineApp::OcrEngineLoad() {
    LOG_LINE(0, LOG_CALL, "OcrEngineLoad(%d)", ocrLoaded_);
    // A configured folder counts from the first load on; without one, the engine's own folder.
    const std::string folder = params_.LibraryPath.Get();
    if (!folder.empty()) OCRSetLibraryPath((folder + "/").c_str());
    if (!ocrLoaded_) ocrLoaded_ = OCREngineInit();
    // The front end is created once and kept. If that fails, ocrLoaded_ keeps its value, so after
    // a successful OCREngineInit the next call repeats only this step.
    if (!frontEnd_ && OCREngineInitialization(&frontEnd_, EventLogger::GetLogCallback()) != 0) return 0;
    return ocrLoaded_;
}

int CEngineApp::OcrEngineUnload() {
    LOG_LINE(0, LOG_CALL, "OcrEngineUnload(%d)", ocrLoaded_);
    OCREngineExit();
    OCRFreeEngineLibrary();
    // Both marks are reset so that a later OcrEngineLoad initialises everything again.
    ocrLoaded_ = 0;
    frontEnd_ = nullptr;
    return 1;
}

int CEngineApp::IqaEngineLoad() {
    LOG_LINE(0, LOG_CALL, "IqaEngineLoad()");
    // A repeated call returns 0 although the engine stays loaded; 1 means that this very call
    // loaded it.
    if (iqaLoaded_) return 0;
    iqaLoaded_ = EngineLoad(frontEnd_);
    if (iqaLoaded_) return 1;
    LOG_LINE(0, LOG_ERROR, "Failed while Loading IQA engine(%d)", iqaLoaded_);
    return 0;
}

int CEngineApp::IqaEngineUnload() {
    iqaLoaded_ = 0;
    return 1;
}

int CEngineApp::SnmpServiceStartUp(SnmpIncomingCallback callback) {
    snmp_ = CSnmp::GetInstance();
    LOG_LINE(0, LOG_CALL, "SnmpServiceStartUp(%d)", snmp_ ? 1 : 0);
    if (!snmp_) return 0;
    // The client library is looked for beside the engine only, never through a search order.
    snmp_->SetLibraryPath((engineFolder_ + "/").c_str());
    return snmp_->ServiceStartUp(SnmpName(), identity_.snmpType, callback);
}

int CEngineApp::SnmpServiceShutDown() {
    // With no SNMP object there is nothing to stop, and that counts as success.
    if (!snmp_) return 1;
    LOG_LINE(0, LOG_CALL, "SnmpServiceShutDown(%d)", 1);
    const int result = snmp_->ServiceShutDown(SnmpName(), identity_.snmpType);
    CSnmp::DestroyInstance();
    // Clearing the pointer sends later traps down the not-started path and keeps them off the
    // destroyed object.
    snmp_ = nullptr;
    return result;
}

int CEngineApp::SnmpSendAppErrorTrap(uint32_t code, const char* text) {
    LOG_LINE(0, LOG_CALL, "SnmpSendAppErrorTrap(%u)", code);
    // Missing SNMP is not a failure for the caller: the trap is dropped and the result is 1.
    if (!snmp_ || !snmp_->IsStarted()) return 1;
    int32_t error = 0;
    return snmp_->SnmpSendAppErrorTrap(static_cast<int32_t>(code), text, &error);
}

int CEngineApp::SnmpSendSwErrorTrap(uint32_t code, const char* text) {
    LOG_LINE(0, LOG_CALL, "SnmpSendSwErrorTrap(%u)", code);
    if (!snmp_ || !snmp_->IsStarted()) return 1;
    int32_t error = 0;
    return snmp_->SnmpSendSwErrorTrap(static_cast<int32_t>(code), text, &error);
}

void CEngineApp::ReportIqaError(int32_t value) {
    LOG_LINE(0, LOG_ERROR, "IQA Error %d", value);
    char text[64];
    // The trap text shows the API error, not the value passed in, so the caller has to set the
    // error first; with error 27 it reads "IQA Error: 27".
    std::snprintf(text, sizeof text, "IQA Error: %d", static_cast<int>(apiError_.load()));
    SnmpSendAppErrorTrap(kAppTrapIqa, text);
}

void CEngineApp::LogEngineVersion() {
    char line[256];
    COmnelUtils().GetFileVersionString(line, sizeof line, nullptr, ModulePath().c_str(), identity_.versionLabel, 0);
    LOG_LINE(0, LOG_MESS, "%s", std::string(54, '-').c_str());
    LOG_LINE(0, LOG_MESS, "%s", line);
}

int CEngineApp::SetLogCallback(EventLogger::LogCallback callback) {
    // The announcement reaches a new callback, and a removed one still.
    if (callback) EventLogger::SetLogCallback(callback);
    LOG_LINE(0, LOG_CALL, "SetLogCallback(%s,0x%p)", identity_.callbackTag, reinterpret_cast<void*>(callback));
    if (!callback) EventLogger::SetLogCallback(nullptr);
    // The OCR library is told of a removal as well, since null is passed on to it too.
    OCRSetLogCallback(callback);
    if (callback) LogEngineVersion();
    return 1;
}

int CEngineApp::GetApiRelease(char* buffer, unsigned char size) const {
    if (!buffer || size == 0) return 0;
    return COmnelUtils().GetFileVersionString(buffer, size, nullptr, ModulePath().c_str(), identity_.versionLabel, 1);
}
