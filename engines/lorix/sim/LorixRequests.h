// The requests the simulated Lorix scanner answers, as rows: request number and direction,
// whether the controller must run a program for it, and the handler. The controller's loader
// and EEPROM rows and the link-frame rows each live with what they model.
#pragma once

#include <cstdint>
#include <span>

#include "lorix/sim/LorixScanner.h"
#include "usbkit/UsbSetupPacket.h"

namespace sim {

struct LorixRequestRow {
    uint8_t request;
    bool in;
    bool needsProgram;  // the boot loader alone stalls it
    // A kit status; the reply in `data` (room for wLength bytes), its length in `transferred`.
    uint32_t (*handle)(LorixState& state, const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred);
};

// The loader's 0xA0 and 0xA3 and the EEPROM read (LorixController.cpp).
extern const std::span<const LorixRequestRow> kLorixControllerRequests;
// Requests 19 and 20: the link frames (LorixLinkFrames.cpp).
extern const std::span<const LorixRequestRow> kLorixLinkRequests;

}  // namespace sim
