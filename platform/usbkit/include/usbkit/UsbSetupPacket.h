// The 8-byte setup stage of a USB control transfer, laid out as it goes on the wire.
#pragma once

#include <bit>
#include <cstring>

#include "platform/wintypes.h"

static_assert(std::endian::native == std::endian::little, "the setup packet is read in place");

#pragma pack(push, 1)
struct UsbSetupPacket {
    BYTE bmRequestType;  // bit 7: device-to-host
    BYTE bRequest;
    WORD wValue;
    WORD wIndex;
    WORD wLength;  // bytes of the data stage
};
#pragma pack(pop)
static_assert(sizeof(UsbSetupPacket) == 8);

// Vendor requests to the device.
inline constexpr BYTE kUsbVendorOut = 0x40;
inline constexpr BYTE kUsbVendorIn = 0xC0;

inline bool IsDeviceToHost(const UsbSetupPacket& packet) { return (packet.bmRequestType & 0x80) != 0; }

inline UsbSetupPacket ReadSetupPacket(const BYTE* bytes) {
    UsbSetupPacket packet;
    std::memcpy(&packet, bytes, sizeof packet);
    return packet;
}
