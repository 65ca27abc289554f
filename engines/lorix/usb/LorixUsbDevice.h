// A Lorix device's USB transport over the framework's claimed scanner (transport/UsbDeviceLinux.h):
// its control OUT transfer always carries data, and its bulk IN transfers go on the scanner's
// four IN endpoints, chosen by pipe type.
#pragma once

#include <cstdint>

#include "transport/UsbDeviceLinux.h"

namespace lorix {

class LorixUsbDevice : public UsbDeviceLinux {
public:
    // Pipe types 0 to 3: endpoints 0x82, 0x84, 0x86 and 0x88.
    static constexpr DWORD kInPipes = 4;
    static DWORD InPipe(DWORD type) { return 0x82 + 2 * type; }

    // A vendor request with its data stage; one without data (length 0 or none) is refused
    // (USB error 9 and its trap) as the base refuses missing arguments.
    bool WriteControl(const BYTE* setup, const void* data, DWORD length);
    // `length` bytes from the IN endpoint of pipe type `type`; `unit` is only logged. `*count`
    // receives the bytes read, and is left as it was when the read fails. A type above 3 is
    // refused (USB error 8 and its trap).
    bool ReadBulk(DWORD type, void* buffer, DWORD length, DWORD unit, DWORD* count);
};

}  // namespace lorix
