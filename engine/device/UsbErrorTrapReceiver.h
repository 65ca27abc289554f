// Where a device's SNMP USB-driver error traps go; the engine's SNMP reporting takes this place.
#pragma once

#include <cstdint>

class UsbErrorTrapReceiver {
public:
    virtual ~UsbErrorTrapReceiver() = default;
    virtual void SnmpSendUsbDriverErrorTrap(uint32_t serialNumber, const char* callText, uint32_t code,
                                            const char* message) = 0;
};
