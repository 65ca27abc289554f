// The Halvo link commands beside the shared ones: the codes and reply lengths of the link
// (protocol/LinkFrames.h), whose codes, frame builders and checks are reached by these names too.
#pragma once

#include <cstdint>

#include "protocol/LinkFrames.h"

namespace halvo {

using namespace linkframe;

enum LinkCode : uint16_t {
    kLinkActuatorFirst = 0x000A,  // actuators 0 to 4: 0x000A to 0x000E
    kLinkModuleInfo = 0x0010,
    kLinkMeasureMicr = 0x0013,
    kLinkSwitchAlign = 0x010F,
};
inline constexpr uint32_t kLinkActuators = 5;
inline constexpr uint32_t kLinkActuatorsWithDirection = 3;

// Reply frame lengths: the header, the payload and the trailer.
inline constexpr uint32_t kModuleInfoReplyBytes = 9;

}  // namespace halvo
