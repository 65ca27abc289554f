// The exported entry points that every family's engine gives with the same parameters: the
// version and error entries, start-up, shut-down, the device list and the log callback. Each
// engine defines them over its own rows; the device API library binds them by their mangled
// names (EngineExports.h).
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

using EngineLogCallback = void (*)(char* line);

SORVEL_EXPORT int devfunc001(char* buffer, unsigned char size);                    // GetApiRelease
SORVEL_EXPORT int devfunc003(uint32_t id, char* buffer, unsigned char size);       // GetFwVersion
SORVEL_EXPORT int devfunc004(uint32_t* error);                                     // GetApiError
SORVEL_EXPORT int devfunc005(char* buffer, int size);                              // GetApiErrorString
SORVEL_EXPORT int devfunc006(uint32_t id, uint32_t* error);                        // GetUsbError
SORVEL_EXPORT int devfunc007(uint32_t id, char* buffer, int size);                 // GetUsbErrorString
SORVEL_EXPORT int devfunc008(uint32_t id, uint32_t* error);                        // GetDeviceError
SORVEL_EXPORT int devfunc009(uint32_t id, char* buffer, int size);                 // GetDeviceErrorString
SORVEL_EXPORT int devfunc010(uint32_t id, uint32_t* error);                        // GetSorterError
SORVEL_EXPORT int devfunc011(uint32_t id, char* buffer, int size);                 // GetSorterErrorString
SORVEL_EXPORT int devfunc012(uint32_t id, char* buffer, unsigned char size);       // GetSerialNumber
SORVEL_EXPORT uint32_t devfunc029(char* serialNumber, HWND window, UINT message);  // StartUp
SORVEL_EXPORT int devfunc030(uint32_t id);                                         // ShutDown
SORVEL_EXPORT int devfunc071(char list[][11], uint32_t count, uint32_t* found);    // GetDeviceList
SORVEL_EXPORT int devfunc090(EngineLogCallback callback);                          // SetLogCallback
SORVEL_EXPORT int svc000();                                                        // WAITFORSTARTUP
SORVEL_EXPORT void svc001();                                                       // DOCLEANUP
