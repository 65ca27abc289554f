// What the Lorix command set needs of the device object that owns it: beside the link's needs
// (transport, command mutex, device error), the USB-driver error trap and the firmware
// generation that chooses between a vendor request and a link query.
#pragma once

#include <cstdint>

#include "transport/LinkChannel.h"

class LorixCommandOwner : public LinkChannelOwner {
public:
    // The SNMP USB-driver error trap (code 2 for a device command) with the call's text.
    virtual void SendUsbDriverErrorTrap(uint32_t code, const char* callText) = 0;
    // The firmware generation flag: true for the third generation.
    virtual bool ThirdGeneration() const = 0;

protected:
    ~LorixCommandOwner() = default;
};
