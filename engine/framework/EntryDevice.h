// What the entry frame asks of a family's device object: its state, which each entry's row
// admits or refuses.
#pragma once

#include <cstdint>

class IEntryDevice {
public:
    virtual uint32_t GetDeviceState() const = 0;

protected:
    ~IEntryDevice() = default;
};
