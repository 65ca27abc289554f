// The link that the scanners of the second branch and the Lorix scanners share: framed commands
// and queries carried by requests 19 (to the scanner) and 20 (its reply). A request frame is
// {target, 0x02, 0x00, code (2 bytes, low first), length byte, parameters, CRC (2 bytes, low
// first), 0x03}; a reply frame is a 5-byte header, the data, the CRC and 0x03. Both CRCs are the
// X.25 CRC-16 of every byte between the first byte and the CRC.
#pragma once

#include <cstdint>

namespace linkframe {

inline constexpr uint8_t kSendRequest = 19;     // OUT: one request frame
inline constexpr uint8_t kReceiveRequest = 20;  // IN: the reply frame of the last query

inline constexpr uint8_t kFrameCommand = 0x74;  // the scanner does not answer
inline constexpr uint8_t kFrameQuery = 0x72;    // the scanner answers with a reply frame
inline constexpr uint8_t kFrameStart = 0x02;
inline constexpr uint8_t kFrameEnd = 0x03;
inline constexpr uint32_t kFrameOverhead = 9;      // a request frame without its parameters
inline constexpr uint32_t kReplyHeaderBytes = 5;   // the reply data start here
inline constexpr uint32_t kReplyTrailerBytes = 3;  // CRC and terminator
inline constexpr uint32_t kReplyOverhead = kReplyHeaderBytes + kReplyTrailerBytes;
inline constexpr uint32_t kReplyLengthByte = 4;  // of a reply that states its data length
inline constexpr uint32_t kMaxLinkPayload = 17;

// The feeding, pocket and identifier commands that every family of the link shares
// (transport/LinkCommands.h), and the lengths of their replies.
inline constexpr uint16_t kLinkFeedDocument = 0x0100;
inline constexpr uint16_t kLinkSetPocket = 0x0101;
inline constexpr uint16_t kLinkDataId = 0x0108;
inline constexpr uint16_t kLinkNewDocId = 0x0109;
inline constexpr uint16_t kLinkInPocketId = 0x010A;
inline constexpr uint16_t kLinkJamDocuments = 0x010B;
inline constexpr uint32_t kFeedParameterBytes = 13;
inline constexpr uint32_t kDataIdReplyBytes = 13;
inline constexpr uint32_t kNewDocIdReplyBytes = 14;
inline constexpr uint32_t kInPocketIdReplyBytes = 12;
inline constexpr uint32_t kJamDocumentsReplyBytes = 12;

// A 32-bit word of a frame's parameters or a reply's data: low byte first.
inline void PutLinkWord(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t GetLinkWord(const uint8_t* at) {
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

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

// Writes the reply frame of a query into `out`: header {0x72, 0x02, 0x00, code}, the payload,
// CRC and terminator; its length, or 0 when it does not fit.
uint32_t BuildReplyFrame(uint16_t code, const uint8_t* payload, uint32_t payloadBytes, uint8_t* out, uint32_t room);
// The same with a header that states the data length: {target, 0x02, 0x00, code's low byte,
// payloadBytes}; 0 also when the payload is longer than a byte can tell.
uint32_t BuildSizedReplyFrame(uint8_t target, uint16_t code, const uint8_t* payload, uint32_t payloadBytes,
                              uint8_t* out, uint32_t room);

// Checks a received reply frame of `length` bytes against the `expected` length of its query:
// its length, its CRC and its terminator; false, with the reason in `why`, when one is wrong.
bool CheckReplyFrame(const uint8_t* frame, uint32_t length, uint32_t expected, const char** why);

}  // namespace linkframe
