// The Halvo link: framed commands and queries carried by requests 19 (to the scanner) and 20
// (its reply). A request frame is {type, 0x02, 0x00, code (2 bytes), length byte, payload, CRC
// (2 bytes), 0x03}; a reply frame is a 5-byte header, the payload, the CRC and 0x03. Both CRCs
// are the X.25 CRC-16 of every byte between the type byte and the CRC, low byte first.
#pragma once

#include <cstdint>

namespace halvo {

inline constexpr uint8_t kFrameCommand = 0x74;  // the scanner does not answer
inline constexpr uint8_t kFrameQuery = 0x72;    // the scanner answers with a reply frame
inline constexpr uint8_t kFrameStart = 0x02;
inline constexpr uint8_t kFrameEnd = 0x03;
inline constexpr uint32_t kFrameOverhead = 9;      // a request frame without its payload
inline constexpr uint32_t kReplyHeaderBytes = 5;   // the reply payload starts here
inline constexpr uint32_t kReplyTrailerBytes = 3;  // CRC and terminator
inline constexpr uint32_t kMaxLinkPayload = 16;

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

// Writes a request frame into `out` (room for kFrameOverhead + payloadBytes); its length, or 0
// when it does not fit or the payload is longer than kMaxLinkPayload.
uint32_t BuildLinkFrame(uint8_t type, uint16_t code, uint8_t lengthByte, const uint8_t* payload, uint32_t payloadBytes,
                        uint8_t* out, uint32_t room);

struct LinkFrame {
    uint8_t type = 0;
    uint16_t code = 0;
    uint8_t lengthByte = 0;
    const uint8_t* payload = nullptr;  // inside the parsed frame
    uint32_t payloadBytes = 0;
};

// Reads a request frame of `length` bytes; false, with the reason in `why`, for one whose
// type, framing bytes or CRC are wrong.
bool ParseLinkFrame(const uint8_t* frame, uint32_t length, LinkFrame* out, const char** why);

// Writes the reply frame of a query into `out`: header {type 0x72, 0x02, 0x00, code}, the
// payload, CRC and terminator; its length, or 0 when it does not fit.
uint32_t BuildReplyFrame(uint16_t code, const uint8_t* payload, uint32_t payloadBytes, uint8_t* out, uint32_t room);

// Checks a received reply frame of `length` bytes against the `expected` length of its query:
// its length, its CRC and its terminator; false, with the reason in `why`, when one is wrong.
bool CheckReplyFrame(const uint8_t* frame, uint32_t length, uint32_t expected, const char** why);

}  // namespace halvo
