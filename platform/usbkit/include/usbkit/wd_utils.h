// Types and entry points of the USB kit library libwd_utils.so, which the engines bind by name.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// Kit statuses: 0 is success; the texts come from Stat2Str.
inline constexpr DWORD WDU_OK = 0;
inline constexpr DWORD WDU_ERR_INVALID_HANDLE = 0x20000001;     // no such driver or device
inline constexpr DWORD WDU_ERR_INVALID_PARAMETER = 0x20000002;  // null or inconsistent argument
inline constexpr DWORD WDU_ERR_NO_RESOURCES = 0x20000003;       // allocation or thread failed
inline constexpr DWORD WDU_ERR_NO_BACKEND = 0x20000004;         // SORVEL_USB names no usable back end
inline constexpr DWORD WDU_ERR_DEVICE_GONE = 0x20000005;        // the device was unplugged
inline constexpr DWORD WDU_ERR_TIMEOUT = 0x20000006;            // the transfer did not end in time
inline constexpr DWORD WDU_ERR_WAIT_FAILED = 0x20000007;        // a kit mutex or event wait failed
inline constexpr DWORD WDU_ERR_IO = 0x20000008;                 // the system refused the request
inline constexpr DWORD WDU_ERR_OVERFLOW = 0x20000009;           // the device sent more than asked
inline constexpr DWORD WDU_ERR_NOT_IMPLEMENTED = 0x2000000A;    // entry point not available
inline constexpr DWORD WDU_ERR_STALL = 0xC0000004;              // the device stalled the pipe
inline constexpr DWORD WDU_ERR_TRANSACTION = 0xC0000011;        // bus transaction error (worth a retry)

using WDU_DRIVER_HANDLE = void*;
using WDU_DEVICE_HANDLE = void*;

// One row of a match table; a zero id matches any id. This kit matches on the ids only: the
// class fields are kept for the callers' tables and must be 0.
struct WduMatchEntry {
    WORD vendorId;
    WORD productId;
    BYTE deviceClass;
    BYTE deviceSubClass;
    BYTE deviceProtocol;
    BYTE interfaceClass;
    BYTE interfaceSubClass;
    BYTE interfaceProtocol;
};
static_assert(sizeof(WduMatchEntry) == 10);

inline constexpr DWORD WDU_PIPE_CONTROL = 0;
inline constexpr DWORD WDU_PIPE_ISOCHRONOUS = 1;
inline constexpr DWORD WDU_PIPE_BULK = 2;
inline constexpr DWORD WDU_PIPE_INTERRUPT = 3;

struct WduPipe {
    DWORD number;  // endpoint address: bit 7 set for IN
    DWORD maxPacketSize;
    DWORD type;  // WDU_PIPE_*
};

inline constexpr DWORD WDU_MAX_PIPES = 16;
inline constexpr DWORD WDU_MAX_INTERFACES = 4;

// The active alternate setting of one interface.
struct WduInterface {
    DWORD interfaceNumber;
    DWORD alternateSetting;
    DWORD pipeCount;
    WduPipe pipes[WDU_MAX_PIPES];
};

// What the kit knows of an attached device: its ids and its active interfaces, first one first.
struct WduDeviceInfo {
    WORD vendorId;
    WORD productId;
    DWORD interfaceCount;
    WduInterface interfaces[WDU_MAX_INTERFACES];
};

// Called on the kit's event thread, one call at a time per driver. The attach callback may call
// the device's kit functions; it returns TRUE to accept the device. The information is valid
// during the call only.
using WduAttachCallback = BOOL (*)(WDU_DEVICE_HANDLE device, WduDeviceInfo* info, void* context);
using WduDetachCallback = void (*)(WDU_DEVICE_HANDLE device, void* context);
using WduPowerCallback = BOOL (*)(WDU_DEVICE_HANDLE device, DWORD powerState, void* context);

struct WduEventTable {
    WduAttachCallback attach;
    WduDetachCallback detach;
    WduPowerCallback powerChange;  // not called by this kit
    void* context;
};

extern "C" {

// Opens a driver: the kit reports every present and later attached device that matches a row
// of the table through the attach callback, and its removal through the detach callback.
SORVEL_EXPORT DWORD WDU_Init(WDU_DRIVER_HANDLE* driver, const WduMatchEntry* matchTable, DWORD matchCount,
                             const WduEventTable* events, DWORD options);
// Closes a driver; no callback of it runs after the return. Not to be called from its callbacks.
SORVEL_EXPORT void WDU_Uninit(WDU_DRIVER_HANDLE driver);
SORVEL_EXPORT DWORD WDU_GetDeviceAddr(WDU_DEVICE_HANDLE device, DWORD* address);
// The device's information, to be given back with WDU_PutDeviceInfo.
SORVEL_EXPORT DWORD WDU_GetDeviceInfo(WDU_DEVICE_HANDLE device, WduDeviceInfo** info);
SORVEL_EXPORT void WDU_PutDeviceInfo(WduDeviceInfo* info);
// Option 1 asks for a hard reset (port reset), 0 for a soft one.
SORVEL_EXPORT DWORD WDU_ResetDevice(WDU_DEVICE_HANDLE device, DWORD options);
SORVEL_EXPORT DWORD WDU_SetInterface(WDU_DEVICE_HANDLE device, DWORD interfaceNumber, DWORD alternateSetting);
// A control transfer: the 8-byte setup packet, then `length` bytes of data (the setup packet's
// length field may not exceed it); `read` is non-zero for device-to-host.
SORVEL_EXPORT DWORD WDU_TransferDefaultPipe(WDU_DEVICE_HANDLE device, DWORD read, DWORD options, void* buffer,
                                            DWORD length, DWORD* transferred, const BYTE* setupPacket, DWORD timeoutMs);
// A bulk transfer on `pipe` (its endpoint address); a read may end short when the device has
// no more, with success and the count received.
SORVEL_EXPORT DWORD WDU_TransferBulk(WDU_DEVICE_HANDLE device, DWORD pipe, DWORD read, DWORD options, void* buffer,
                                     DWORD length, DWORD* transferred, DWORD timeoutMs);
SORVEL_EXPORT const char* Stat2Str(DWORD status);
// The kit's driver name; a non-null argument sets it first.
SORVEL_EXPORT const char* WD_DriverName(const char* name);

// Kit mutexes and events (the kit's own handles, waits through the system clock).
SORVEL_EXPORT DWORD OsMutexCreate(HANDLE* mutex);
SORVEL_EXPORT void OsMutexClose(HANDLE mutex);
SORVEL_EXPORT DWORD OsMutexLock(HANDLE mutex);
SORVEL_EXPORT DWORD OsMutexUnlock(HANDLE mutex);
SORVEL_EXPORT DWORD OsEventCreate(HANDLE* event);
SORVEL_EXPORT void OsEventClose(HANDLE event);
// WDU_OK when signalled within `timeoutMs` (INFINITE: no limit), else WDU_ERR_TIMEOUT.
SORVEL_EXPORT DWORD OsEventWait(HANDLE event, DWORD timeoutMs);
SORVEL_EXPORT DWORD OsEventSignal(HANDLE event);
SORVEL_EXPORT DWORD OsEventReset(HANDLE event);

}  // extern "C"
