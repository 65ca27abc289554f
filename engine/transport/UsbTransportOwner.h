// What the per-device USB transport needs of the device object that owns it.
#pragma once

#include <cstdint>

class UsbTransportOwner {
public:
    virtual ~UsbTransportOwner() = default;
    // The numeric serial number that tags the device's log lines.
    virtual uint32_t LogSerial() const = 0;
    // The SNMP USB-driver error trap: 5 connection, 6 read, 7 write, 2 a device command.
    virtual void SendUsbDriverErrorTrap(uint32_t code, const char* callText, const char* message) = 0;
};
