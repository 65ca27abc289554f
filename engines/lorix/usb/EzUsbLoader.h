// Loading a program into a scanner's EZ-USB controller through the USB kit, on the default
// pipe of a scanner no device has taken: RAM writes of 64 bytes, the CPU held in reset and let
// run through its control register, the RAM loader for the external RAM above 0x1FFF.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"
#include "usbkit/wd_utils.h"

class CWdUtils;

namespace lorix {

class EzUsbLoader {
public:
    // Every transfer's time-out.
    static constexpr DWORD kTimeoutMs = 10000;

    // `fx2`: the controller is of the FX2 family (CPU control register 0xE600), else of the FX
    // family (0x7F92).
    EzUsbLoader(CWdUtils& kit, WDU_DEVICE_HANDLE device, bool fx2) : kit_(kit), device_(device), fx2_(fx2) {}

    // Writes `length` bytes at `address` with vendor request `request` (0xA0 internal RAM, 0xA3
    // external RAM through the RAM loader), 64 bytes a transfer; false when a transfer fails or
    // the bytes would pass the end of the address space.
    bool WriteRam(uint32_t address, uint32_t length, const uint8_t* data, uint8_t request);
    // Loads the built-in RAM loader and lets it run.
    bool DownloadRamLoader();
    // Loads the program of an Intel HEX text and lets it run: its external part through the RAM
    // loader, then its internal part with the CPU held. False, before anything is sent, for a
    // text that does not read whole; false when a write fails.
    bool DownloadFirmware(const char* text, uint32_t length);

private:
    // Holds (1) or lets run (0) the CPU; the result is not looked at.
    void CpuControl(uint8_t hold);

    CWdUtils& kit_;
    WDU_DEVICE_HANDLE device_;
    bool fx2_;
};

}  // namespace lorix
