// The Lorix scanners to the engine's USB driver layer (transport/UsbDevice.h): both product ids
// of their USB controller, and the driver thread's preparation of each new scanner. A scanner
// whose controller runs no program (product 1), runs a program of an unexpected version or does
// not say which, gets the Lorix program; a third-generation scanner running the other maker's
// program gets that maker's. Then its serial number is read from its EEPROM and it is given the
// next unique id, which lists it.
#pragma once

#include <cstdint>

#include "framework/FamilyTraits.h"
#include "platform/wintypes.h"
#include "usbkit/wd_utils.h"

class CWdUtils;

namespace lorix {

// The family's USB identity with its empty product and its preparation.
UsbIdentity LorixUsbIdentity();

// Where the driver thread left a scanner's entry (its firmware state).
inline constexpr DWORD kFirmwareNotHandled = 0;  // or every download failed
inline constexpr DWORD kFirmwareLorix = 2;       // the Lorix program runs
inline constexpr DWORD kFirmwareOther = 3;       // second generation, or the other maker's program

// The queries to a scanner no device has taken, through the kit on its default pipe.
// The version word and up to `*textLength` characters of its text (`text` has room for one
// more, the terminator); `*textLength` becomes the text's length.
bool QueryFwVersion(CWdUtils& kit, WDU_DEVICE_HANDLE device, uint32_t* version, char* text, DWORD* textLength);
bool QueryStatus(CWdUtils& kit, WDU_DEVICE_HANDLE device, uint32_t* status);
// The 10 serial-number bytes of the EEPROM into `serial`; `*received` the bytes that came.
bool QuerySerialNumber(CWdUtils& kit, WDU_DEVICE_HANDLE device, char* serial, DWORD* received);

}  // namespace lorix
