// A Lorix device's USB transport.
#include "lorix/usb/LorixUsbDevice.h"

namespace lorix {

// The base checks the claim first, then refuses the missing data.
bool LorixUsbDevice::WriteControl(const BYTE* setup, const void* data, DWORD length) {
    return UsbDeviceLinux::WriteControl(setup, length ? data : nullptr, length);
}

bool LorixUsbDevice::ReadBulk(DWORD type, void* buffer, DWORD length, DWORD unit, DWORD* count) {
    const bool valid = type < kInPipes && count;
    DWORD moved = 0;
    // The base logs the call with the endpoint and the unit, checks the claim, then refuses the
    // missing arguments; its own time-out is the engine's.
    if (!UsbDeviceLinux::ReadBulk(valid ? InPipe(type) : 0, valid ? buffer : nullptr, length, unit, &moved))
        return false;
    *count = moved;
    return true;
}

}  // namespace lorix
