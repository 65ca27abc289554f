// The binding of the USB kit: libwd_utils.so, loaded by full path from the engine's library
// folder, its entry points called through pointers.
#pragma once

#include <string>

#include "usbkit/wd_utils.h"

class CWdUtils {
public:
    static constexpr const char* kDefaultLibrary = "wd_utils";

    // Loads lib<name>.so from `folder` (the engine's own folder when empty); the name is
    // "wd_utils" unless a non-empty one shorter than MAX_PATH characters is given.
    explicit CWdUtils(const char* libraryName = nullptr, const std::string& folder = std::string());
    ~CWdUtils();
    CWdUtils(const CWdUtils&) = delete;
    CWdUtils& operator=(const CWdUtils&) = delete;

    // True only when the library loaded and every entry point but WD_DriverName was found.
    bool IsLoaded() const { return loaded_; }
    const std::string& LibraryPath() const { return path_; }

    // One forwarding method per entry point. An entry point that is not bound gives
    // WDU_ERR_NOT_IMPLEMENTED, a null text, or does nothing.
    DWORD WDU_Init(WDU_DRIVER_HANDLE* driver, const WduMatchEntry* matchTable, DWORD matchCount,
                   const WduEventTable* events, DWORD options);
    void WDU_Uninit(WDU_DRIVER_HANDLE driver);
    DWORD WDU_GetDeviceAddr(WDU_DEVICE_HANDLE device, DWORD* address);
    DWORD WDU_GetDeviceInfo(WDU_DEVICE_HANDLE device, WduDeviceInfo** info);
    void WDU_PutDeviceInfo(WduDeviceInfo* info);
    DWORD WDU_ResetDevice(WDU_DEVICE_HANDLE device, DWORD options);
    DWORD WDU_SetInterface(WDU_DEVICE_HANDLE device, DWORD interfaceNumber, DWORD alternateSetting);
    DWORD WDU_TransferDefaultPipe(WDU_DEVICE_HANDLE device, DWORD read, DWORD options, void* buffer, DWORD length,
                                  DWORD* transferred, const BYTE* setupPacket, DWORD timeoutMs);
    DWORD WDU_TransferBulk(WDU_DEVICE_HANDLE device, DWORD pipe, DWORD read, DWORD options, void* buffer, DWORD length,
                           DWORD* transferred, DWORD timeoutMs);
    const char* Stat2Str(DWORD status);
    const char* WD_DriverName(const char* name);
    DWORD OsMutexCreate(HANDLE* mutex);
    void OsMutexClose(HANDLE mutex);
    DWORD OsMutexLock(HANDLE mutex);
    DWORD OsMutexUnlock(HANDLE mutex);
    DWORD OsEventCreate(HANDLE* event);
    void OsEventClose(HANDLE event);
    DWORD OsEventWait(HANDLE event, DWORD timeoutMs);
    DWORD OsEventSignal(HANDLE event);
    DWORD OsEventReset(HANDLE event);

private:
    void Clear();

    std::string path_;
    HMODULE module_ = nullptr;
    bool loaded_ = false;
    decltype(&::WDU_Init) init_ = nullptr;
    decltype(&::WDU_Uninit) uninit_ = nullptr;
    decltype(&::WDU_GetDeviceAddr) getDeviceAddr_ = nullptr;
    decltype(&::WDU_GetDeviceInfo) getDeviceInfo_ = nullptr;
    decltype(&::WDU_PutDeviceInfo) putDeviceInfo_ = nullptr;
    decltype(&::WDU_ResetDevice) resetDevice_ = nullptr;
    decltype(&::WDU_SetInterface) setInterface_ = nullptr;
    decltype(&::WDU_TransferDefaultPipe) transferDefaultPipe_ = nullptr;
    decltype(&::WDU_TransferBulk) transferBulk_ = nullptr;
    decltype(&::Stat2Str) stat2Str_ = nullptr;
    decltype(&::WD_DriverName) driverName_ = nullptr;
    decltype(&::OsMutexCreate) mutexCreate_ = nullptr;
    decltype(&::OsMutexClose) mutexClose_ = nullptr;
    decltype(&::OsMutexLock) mutexLock_ = nullptr;
    decltype(&::OsMutexUnlock) mutexUnlock_ = nullptr;
    decltype(&::OsEventCreate) eventCreate_ = nullptr;
    decltype(&::OsEventClose) eventClose_ = nullptr;
    decltype(&::OsEventWait) eventWait_ = nullptr;
    decltype(&::OsEventSignal) eventSignal_ = nullptr;
    decltype(&::OsEventReset) eventReset_ = nullptr;
};
