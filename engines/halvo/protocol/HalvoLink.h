// The Halvo link commands and queries, beside the shared ones (feed, pocket, identifiers): each
// builds its frame, sends it with request 19 and, for a query, reads the reply frame with
// request 20 under the same hold of the command mutex. A reply of the wrong length, or whose CRC
// or terminator is wrong, is refused and logged.
#pragma once

#include <cstdint>

#include "halvo/protocol/HalvoCommands.h"
#include "halvo/protocol/LinkFrames.h"
#include "transport/LinkCommands.h"

class CHalvoLink : public CLinkCommands {
public:
    explicit CHalvoLink(CHalvoCommands& commands) : CLinkCommands(commands.Link()), commands_(commands) {}

    // Actuators 0 to 4; 0 to 2 also take a direction and a speed of 10 to 9999 (checked, not sent).
    int LinkMotorCommand(uint32_t actuator, int on, int direction, uint32_t speed);
    int FirmwareSwitchAlign();
    int ReadModuleInfo(uint32_t module, uint32_t* value);
    // Samples the magnetic head for `sampleTime` x 10 ms (1 to 100) and measures the signal:
    // its mean power, offset and largest excursion from the offset.
    int MeasureMicrSignal(uint32_t sampleTime, int32_t* power, int32_t* offset, int32_t* maximum);

private:
    // A frame of `type` that the scanner does not answer on the link.
    int Command(uint16_t code, uint8_t lengthByte, const uint8_t* payload, uint32_t payloadBytes,
                uint8_t type = halvo::kFrameCommand);
    // Sends the query and reads its reply of exactly `expected` bytes into `reply`; `sent`
    // (or null) tells whether the frame went out.
    bool Query(uint16_t code, const uint8_t* payload, uint32_t payloadBytes, uint8_t* reply, uint32_t expected,
               bool* sent = nullptr);

    CHalvoCommands& commands_;
};
