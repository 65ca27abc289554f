// One vendor request over a device's transport.
#include "transport/VendorTransfer.h"

#include <algorithm>

#include "common/EventLogger.h"
#include "transport/UsbDeviceLinux.h"
#include "usbkit/UsbSetupPacket.h"

bool VendorTransfer(DeviceTransport& transport, uint32_t logSerial, uint8_t request, bool in, uint16_t value,
                    uint16_t index, void* data, uint32_t length, uint32_t* received) {
    BYTE setup[sizeof(UsbSetupPacket)];
    if (!UsbDeviceLinux::BuildSetupPacket(setup, !in, request, value, index, length)) return false;
    if (!in) {
        static const BYTE kNoData = 0;
        return transport.WriteControl(setup, data ? data : &kNoData, length);
    }
    DWORD got = 0;
    if (!transport.ReadControl(setup, data, length, &got)) return false;
    if (received) {
        *received = std::min<uint32_t>(got, length);
        return true;
    }
    if (got == length) return true;
    LOG_LINE(logSerial, LOG_ERROR, "-Request %u: %u of %u reply bytes", request, got, length);
    return false;
}
