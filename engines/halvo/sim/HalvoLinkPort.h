// The simulated Halvo scanner's end of the link: the frames of request 19, checked for their
// framing, CRC and fields, acted on, and the reply frame of a query kept for request 20.
#pragma once

#include <cstdint>

#include "halvo/sim/HalvoScannerState.h"

namespace sim {

class HalvoLinkPort {
public:
    // A frame the host sent: false (a stall) when it is not a whole frame of a known command
    // with its fields.
    static bool TakeFrame(HalvoScannerState& state, const uint8_t* frame, uint32_t length);
    // The waiting reply into `data` (at most `room` bytes); false when none waits.
    static bool GiveReply(HalvoScannerState& state, uint8_t* data, uint32_t room, uint32_t* transferred);
    // A capture of the magnetic head for `sampleTime` x 10 ms.
    static void CaptureMicr(HalvoScannerState& state, uint32_t sampleTime);
};

}  // namespace sim
