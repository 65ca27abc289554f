// The exported entry points that every family's engine gives with the same parameters: the
// version and error entries, start-up, shut-down, the device list, the log callback, and the
// numbered service entries that every binder of the device API library requires. Each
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

// The numbered service entries mean what each family's Parts say; only their parameters are shared.
SORVEL_EXPORT int f2(uint32_t id, unsigned char* data, uint32_t length);
SORVEL_EXPORT int f3(uint32_t id, unsigned char* gains, uint32_t length);
SORVEL_EXPORT int f4(uint32_t id, int* offsets, uint32_t count);
SORVEL_EXPORT int f5(uint32_t id, int value);
SORVEL_EXPORT int f6(uint32_t id, uint32_t address, unsigned char* data, uint32_t length);
SORVEL_EXPORT int f7(uint32_t id, uint32_t address, unsigned char* data, uint32_t length);
SORVEL_EXPORT int f8(uint32_t id, uint32_t motor, int selector, int value, uint32_t parameter);
SORVEL_EXPORT int f9(uint32_t id, uint32_t mask);
SORVEL_EXPORT int f10(uint32_t id, uint32_t value);
SORVEL_EXPORT int f11(uint32_t id);
SORVEL_EXPORT int f12(uint32_t id, uint32_t position, uint32_t level);
SORVEL_EXPORT int f13(uint32_t id, uint32_t position, uint32_t* level);
SORVEL_EXPORT int f14(uint32_t id, uint32_t value, uint32_t* out);
SORVEL_EXPORT int f16(uint32_t id, uint32_t* out);
SORVEL_EXPORT int f17(uint32_t id, uint32_t* out);
SORVEL_EXPORT int f18(uint32_t id, unsigned char duration, int32_t* power, int32_t* offset, int32_t* maximum);
SORVEL_EXPORT int f19(uint32_t id);
SORVEL_EXPORT int f28(uint32_t id, uint32_t* out);
SORVEL_EXPORT int f37(uint32_t id, double* waveform, uint32_t capacity, uint32_t* count);
