// Where a device's SNMP traps for failed requests and refused settings go; the engine's SNMP
// reporting takes this place.
#pragma once

#include <cstdint>

class DeviceTrapReceiver {
public:
    virtual ~DeviceTrapReceiver() = default;
    virtual void SnmpSendUsbDriverErrorTrap(uint32_t serialNumber, const char* callText, uint32_t code,
                                            const char* message) = 0;
    // A device-error trap: `type` says what failed (4 feeding, 10 image, 12 device, 19 parameters, ...).
    virtual void SnmpSendDeviceErrorTrap(uint32_t serialNumber, int32_t type, const char* text) = 0;
};
