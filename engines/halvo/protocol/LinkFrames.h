// The Halvo link commands: the codes and reply lengths of the shared link (protocol/LinkFrames.h),
// whose frame builders and checks are reached by these names too.
#pragma once

#include <cstdint>

#include "protocol/LinkFrames.h"

namespace halvo {

using namespace linkframe;

enum LinkCode : uint16_t {
    kLinkActuatorFirst = 0x000A,  // actuators 0 to 4: 0x000A to 0x000E
    kLinkModuleInfo = 0x0010,
    kLinkMeasureMicr = 0x0013,
    kLinkFeedDocument = 0x0100,
    kLinkSetPocket = 0x0101,
    kLinkDataId = 0x0108,
    kLinkNewDocId = 0x0109,
    kLinkInPocketId = 0x010A,
    kLinkJamDocuments = 0x010B,
    kLinkSwitchAlign = 0x010F,
};
inline constexpr uint32_t kLinkActuators = 5;
inline constexpr uint32_t kLinkActuatorsWithDirection = 3;

// Reply frame lengths: the header, the payload and the trailer.
inline constexpr uint32_t kDataIdReplyBytes = 13;
inline constexpr uint32_t kNewDocIdReplyBytes = 14;
inline constexpr uint32_t kInPocketIdReplyBytes = 12;
inline constexpr uint32_t kJamDocumentsReplyBytes = 12;
inline constexpr uint32_t kModuleInfoReplyBytes = 9;

}  // namespace halvo
