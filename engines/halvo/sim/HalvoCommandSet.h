// The simulated Halvo scanner's vendor requests: one handler per request and direction, each
// checking its setup packet.
#pragma once

#include <cstdint>

#include "halvo/sim/HalvoScannerState.h"
#include "sim/ScannerDescription.h"

namespace sim {

class HalvoCommandSet {
public:
    // Answers one control request from the state (under the scanner's lock): a kit status, the
    // reply in `data` and its length in `transferred`. What it does not know, or a packet
    // whose fields do not fit the request, it stalls.
    static uint32_t Handle(const ScannerDescription& description, HalvoScannerState& state, const UsbSetupPacket& setup,
                           uint8_t* data, uint32_t* transferred);
    // Bytes the host wrote on the bulk OUT pipe (under the scanner's lock): a manufacturing
    // block being written takes them until it is whole, else a print job taking its blocks.
    static void TakeBulkOut(HalvoScannerState& state, const uint8_t* data, uint32_t length);
};

}  // namespace sim
