// The kit's device entry points, as the engines bind them by name.
#include <cstring>
#include <mutex>
#include <string>

#include "UsbKit.h"

using usbkit::UsbKit;

extern "C" {

DWORD WDU_Init(WDU_DRIVER_HANDLE* driver, const WduMatchEntry* matchTable, DWORD matchCount,
               const WduEventTable* events, DWORD /*options*/) {
    return UsbKit::Instance().Init(driver, matchTable, matchCount, events);
}

void WDU_Uninit(WDU_DRIVER_HANDLE driver) { UsbKit::Instance().Uninit(driver); }

DWORD WDU_GetDeviceAddr(WDU_DEVICE_HANDLE device, DWORD* address) {
    return UsbKit::Instance().GetDeviceAddr(device, address);
}

DWORD WDU_GetDeviceInfo(WDU_DEVICE_HANDLE device, WduDeviceInfo** info) {
    return UsbKit::Instance().GetDeviceInfo(device, info);
}

void WDU_PutDeviceInfo(WduDeviceInfo* info) { delete info; }

DWORD WDU_ResetDevice(WDU_DEVICE_HANDLE device, DWORD options) {
    return UsbKit::Instance().ResetDevice(device, options);
}

DWORD WDU_SetInterface(WDU_DEVICE_HANDLE device, DWORD interfaceNumber, DWORD alternateSetting) {
    return UsbKit::Instance().SetInterface(device, interfaceNumber, alternateSetting);
}

DWORD WDU_TransferDefaultPipe(WDU_DEVICE_HANDLE device, DWORD read, DWORD /*options*/, void* buffer, DWORD length,
                              DWORD* transferred, const BYTE* setupPacket, DWORD timeoutMs) {
    return UsbKit::Instance().TransferDefaultPipe(device, read, buffer, length, transferred, setupPacket, timeoutMs);
}

DWORD WDU_TransferBulk(WDU_DEVICE_HANDLE device, DWORD pipe, DWORD read, DWORD /*options*/, void* buffer, DWORD length,
                       DWORD* transferred, DWORD timeoutMs) {
    return UsbKit::Instance().TransferBulk(device, pipe, read, buffer, length, transferred, timeoutMs);
}

const char* WD_DriverName(const char* name) {
    static std::mutex mutex;
    static char current[64] = "sorvel-usbkit";
    std::lock_guard<std::mutex> lock(mutex);
    if (name && name[0]) {
        std::strncpy(current, name, sizeof current - 1);
        current[sizeof current - 1] = '\0';
    }
    return current;
}

}  // extern "C"
