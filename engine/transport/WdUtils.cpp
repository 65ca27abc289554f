// The binding of the USB kit library.
#include "transport/WdUtils.h"

#include <cstring>

#include "platform/folders.h"
#include "platform/module.h"

namespace {

// Marks this module, so that the kit is looked for beside it.
void ModuleAnchor() {}

template <typename F>
bool Bind(HMODULE module, F& fn, const char* name) {
    fn = reinterpret_cast<F>(GetProcAddress(module, name));
    return fn != nullptr;
}

}  // namespace

CWdUtils::CWdUtils(const char* libraryName, const std::string& folder) {
    const bool named = libraryName && libraryName[0] && std::strlen(libraryName) < MAX_PATH;
    const std::string name = named ? libraryName : kDefaultLibrary;
    const std::string where =
        folder.empty() ? platform::ModuleFolderOf(reinterpret_cast<const void*>(&ModuleAnchor)) : folder;
    const std::string file = "lib" + name + ".so";
    path_ = platform::JoinPath(where, file);
    module_ = platform::LoadLibraryFromFolder(where, file);
    if (!module_) return;
    bool all = true;
    all &= Bind(module_, init_, "WDU_Init");
    all &= Bind(module_, uninit_, "WDU_Uninit");
    all &= Bind(module_, getDeviceAddr_, "WDU_GetDeviceAddr");
    all &= Bind(module_, getDeviceInfo_, "WDU_GetDeviceInfo");
    all &= Bind(module_, putDeviceInfo_, "WDU_PutDeviceInfo");
    all &= Bind(module_, resetDevice_, "WDU_ResetDevice");
    all &= Bind(module_, setInterface_, "WDU_SetInterface");
    all &= Bind(module_, transferDefaultPipe_, "WDU_TransferDefaultPipe");
    all &= Bind(module_, transferBulk_, "WDU_TransferBulk");
    all &= Bind(module_, stat2Str_, "Stat2Str");
    Bind(module_, driverName_, "WD_DriverName");  // optional
    all &= Bind(module_, mutexCreate_, "OsMutexCreate");
    all &= Bind(module_, mutexClose_, "OsMutexClose");
    all &= Bind(module_, mutexLock_, "OsMutexLock");
    all &= Bind(module_, mutexUnlock_, "OsMutexUnlock");
    all &= Bind(module_, eventCreate_, "OsEventCreate");
    all &= Bind(module_, eventClose_, "OsEventClose");
    all &= Bind(module_, eventWait_, "OsEventWait");
    all &= Bind(module_, eventSignal_, "OsEventSignal");
    all &= Bind(module_, eventReset_, "OsEventReset");
    loaded_ = all;
}

CWdUtils::~CWdUtils() {
    Clear();
    if (module_) FreeLibrary(module_);
}

void CWdUtils::Clear() {
    loaded_ = false;
    init_ = nullptr;
    uninit_ = nullptr;
    getDeviceAddr_ = nullptr;
    getDeviceInfo_ = nullptr;
    putDeviceInfo_ = nullptr;
    resetDevice_ = nullptr;
    setInterface_ = nullptr;
    transferDefaultPipe_ = nullptr;
    transferBulk_ = nullptr;
    stat2Str_ = nullptr;
    driverName_ = nullptr;
    mutexCreate_ = nullptr;
    mutexClose_ = nullptr;
    mutexLock_ = nullptr;
    mutexUnlock_ = nullptr;
    eventCreate_ = nullptr;
    eventClose_ = nullptr;
    eventWait_ = nullptr;
    eventSignal_ = nullptr;
    eventReset_ = nullptr;
}

DWORD CWdUtils::WDU_Init(WDU_DRIVER_HANDLE* driver, const WduMatchEntry* matchTable, DWORD matchCount,
                         const WduEventTable* events, DWORD options) {
    return init_ ? init_(driver, matchTable, matchCount, events, options) : WDU_ERR_NOT_IMPLEMENTED;
}

void CWdUtils::WDU_Uninit(WDU_DRIVER_HANDLE driver) {
    if (uninit_) uninit_(driver);
}

DWORD CWdUtils::WDU_GetDeviceAddr(WDU_DEVICE_HANDLE device, DWORD* address) {
    return getDeviceAddr_ ? getDeviceAddr_(device, address) : WDU_ERR_NOT_IMPLEMENTED;
}

DWORD CWdUtils::WDU_GetDeviceInfo(WDU_DEVICE_HANDLE device, WduDeviceInfo** info) {
    return getDeviceInfo_ ? getDeviceInfo_(device, info) : WDU_ERR_NOT_IMPLEMENTED;
}

void CWdUtils::WDU_PutDeviceInfo(WduDeviceInfo* info) {
    if (putDeviceInfo_) putDeviceInfo_(info);
}

DWORD CWdUtils::WDU_ResetDevice(WDU_DEVICE_HANDLE device, DWORD options) {
    return resetDevice_ ? resetDevice_(device, options) : WDU_ERR_NOT_IMPLEMENTED;
}

DWORD CWdUtils::WDU_SetInterface(WDU_DEVICE_HANDLE device, DWORD interfaceNumber, DWORD alternateSetting) {
    return setInterface_ ? setInterface_(device, interfaceNumber, alternateSetting) : WDU_ERR_NOT_IMPLEMENTED;
}

DWORD CWdUtils::WDU_TransferDefaultPipe(WDU_DEVICE_HANDLE device, DWORD read, DWORD options, void* buffer, DWORD length,
                                        DWORD* transferred, const BYTE* setupPacket, DWORD timeoutMs) {
    return transferDefaultPipe_
               ? transferDefaultPipe_(device, read, options, buffer, length, transferred, setupPacket, timeoutMs)
               : WDU_ERR_NOT_IMPLEMENTED;
}

DWORD CWdUtils::WDU_TransferBulk(WDU_DEVICE_HANDLE device, DWORD pipe, DWORD read, DWORD options, void* buffer,
                                 DWORD length, DWORD* transferred, DWORD timeoutMs) {
    return transferBulk_ ? transferBulk_(device, pipe, read, options, buffer, length, transferred, timeoutMs)
                         : WDU_ERR_NOT_IMPLEMENTED;
}

const char* CWdUtils::Stat2Str(DWORD status) { return stat2Str_ ? stat2Str_(status) : nullptr; }

const char* CWdUtils::WD_DriverName(const char* name) { return driverName_ ? driverName_(name) : nullptr; }

DWORD CWdUtils::OsMutexCreate(HANDLE* mutex) { return mutexCreate_ ? mutexCreate_(mutex) : WDU_ERR_NOT_IMPLEMENTED; }

void CWdUtils::OsMutexClose(HANDLE mutex) {
    if (mutexClose_) mutexClose_(mutex);
}

DWORD CWdUtils::OsMutexLock(HANDLE mutex) { return mutexLock_ ? mutexLock_(mutex) : WDU_ERR_NOT_IMPLEMENTED; }

DWORD CWdUtils::OsMutexUnlock(HANDLE mutex) { return mutexUnlock_ ? mutexUnlock_(mutex) : WDU_ERR_NOT_IMPLEMENTED; }

DWORD CWdUtils::OsEventCreate(HANDLE* event) { return eventCreate_ ? eventCreate_(event) : WDU_ERR_NOT_IMPLEMENTED; }

void CWdUtils::OsEventClose(HANDLE event) {
    if (eventClose_) eventClose_(event);
}

DWORD CWdUtils::OsEventWait(HANDLE event, DWORD timeoutMs) {
    return eventWait_ ? eventWait_(event, timeoutMs) : WDU_ERR_NOT_IMPLEMENTED;
}

DWORD CWdUtils::OsEventSignal(HANDLE event) { return eventSignal_ ? eventSignal_(event) : WDU_ERR_NOT_IMPLEMENTED; }

DWORD CWdUtils::OsEventReset(HANDLE event) { return eventReset_ ? eventReset_(event) : WDU_ERR_NOT_IMPLEMENTED; }
