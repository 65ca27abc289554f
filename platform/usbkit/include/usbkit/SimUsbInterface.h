// The C interface by which a simulated-bus library (libsorvel_sim.so) serves the USB kit's
// `sim` back end: the kit loads the library by full path and binds these names.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

extern "C" {

// Told of each simulated device that appears (arrived = 1) or goes away (0). May be called on
// any thread, also from inside a transfer; it must only take note and return.
using SimUsbHotplugFn = void (*)(void* context, uint64_t device, int arrived);

struct SimUsbDescriptor {
    uint16_t vendorId;
    uint16_t productId;
    uint32_t interfaceNumber;
    uint32_t alternateSetting;
    uint32_t maxPacketSize;  // of its bulk pipes
    uint32_t pipeCount;      // its bulk endpoints, at most 16
    uint8_t pipes[16];       // bit 7 set for IN
};

// Registers a listener, first told of every device present; returns its token (0 = failure).
SORVEL_EXPORT uint64_t SimUsb_Subscribe(SimUsbHotplugFn fn, void* context);
SORVEL_EXPORT void SimUsb_Unsubscribe(uint64_t token);
// The results below are kit statuses (usbkit/wd_utils.h).
SORVEL_EXPORT uint32_t SimUsb_Describe(uint64_t device, SimUsbDescriptor* out);
SORVEL_EXPORT uint32_t SimUsb_Reset(uint64_t device, uint32_t options);
SORVEL_EXPORT uint32_t SimUsb_SetInterface(uint64_t device, uint32_t interfaceNumber, uint32_t alternateSetting);
// A control transfer with the 8-byte setup packet; `length` is the room in `data`.
SORVEL_EXPORT uint32_t SimUsb_Control(uint64_t device, const uint8_t* setup, void* data, uint32_t length,
                                      uint32_t* transferred, uint32_t timeoutMs);
SORVEL_EXPORT uint32_t SimUsb_Bulk(uint64_t device, uint32_t pipe, void* data, uint32_t length, uint32_t* transferred,
                                   uint32_t timeoutMs);
// Takes back the transfer of `pipe` (0: the control pipe) that waits in the scanner, as a host
// whose own time-out ran out: that transfer returns WDU_ERR_TIMEOUT and moves nothing. 1 when a
// transfer waited, 0 when none did (or there is no such scanner).
SORVEL_EXPORT int SimUsb_Cancel(uint64_t device, uint32_t pipe);

}  // extern "C"
