// The kit's mutexes and events, over the system's kernel objects.
#include "platform/sync.h"
#include "usbkit/wd_utils.h"

extern "C" {

DWORD OsMutexCreate(HANDLE* mutex) {
    if (!mutex) return WDU_ERR_INVALID_PARAMETER;
    *mutex = CreateMutex(nullptr, FALSE, nullptr);
    return *mutex ? WDU_OK : WDU_ERR_NO_RESOURCES;
}

void OsMutexClose(HANDLE mutex) {
    if (mutex) CloseHandle(mutex);
}

DWORD OsMutexLock(HANDLE mutex) {
    const DWORD wait = WaitForSingleObject(mutex, INFINITE);
    return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED ? WDU_OK : WDU_ERR_WAIT_FAILED;
}

DWORD OsMutexUnlock(HANDLE mutex) { return ReleaseMutex(mutex) ? WDU_OK : WDU_ERR_WAIT_FAILED; }

DWORD OsEventCreate(HANDLE* event) {
    if (!event) return WDU_ERR_INVALID_PARAMETER;
    *event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    return *event ? WDU_OK : WDU_ERR_NO_RESOURCES;
}

void OsEventClose(HANDLE event) {
    if (event) CloseHandle(event);
}

DWORD OsEventWait(HANDLE event, DWORD timeoutMs) {
    switch (WaitForSingleObject(event, timeoutMs)) {
        case WAIT_OBJECT_0: return WDU_OK;
        case WAIT_TIMEOUT: return WDU_ERR_TIMEOUT;
        default: return WDU_ERR_WAIT_FAILED;
    }
}

DWORD OsEventSignal(HANDLE event) { return SetEvent(event) ? WDU_OK : WDU_ERR_WAIT_FAILED; }

DWORD OsEventReset(HANDLE event) { return ResetEvent(event) ? WDU_OK : WDU_ERR_WAIT_FAILED; }

}  // extern "C"
