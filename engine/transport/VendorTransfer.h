// One vendor request over a device's transport: the setup packet built, one control transfer.
#pragma once

#include <cstdint>

#include "transport/DeviceTransport.h"

// An OUT request sends `length` bytes of `data` (none for a null `data`). An IN request must
// bring all `length` bytes unless `received` takes the count (at most `length`); a short reply
// is logged under `logSerial`. True when the transfer went through.
bool VendorTransfer(DeviceTransport& transport, uint32_t logSerial, uint8_t request, bool in, uint16_t value,
                    uint16_t index, void* data, uint32_t length, uint32_t* received = nullptr);
