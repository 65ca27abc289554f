// Building and checking the link's frames.
#include "protocol/LinkFrames.h"

#include <cstring>

#include "common/Crc32Static.h"

namespace linkframe {

namespace {

constexpr uint32_t kRequestHeaderBytes = 6;

// The CRC of the bytes between the type byte and the CRC, appended low byte first, then the
// terminator; `end` is where the CRC goes.
uint32_t Seal(uint8_t* frame, uint32_t end) {
    const uint32_t crc = ComputeCrc16(frame + 1, end - 1);
    frame[end] = static_cast<uint8_t>(crc);
    frame[end + 1] = static_cast<uint8_t>(crc >> 8);
    frame[end + 2] = kFrameEnd;
    return end + 3;
}

bool SealIntact(const uint8_t* frame, uint32_t length) {
    const uint32_t end = length - 3;
    const uint32_t crc = ComputeCrc16(frame + 1, end - 1);
    return frame[end] == static_cast<uint8_t>(crc) && frame[end + 1] == static_cast<uint8_t>(crc >> 8);
}

// A reply frame: {first, 0x02, 0x00, third, fourth}, the payload, CRC and terminator.
uint32_t BuildReply(uint8_t first, uint8_t third, uint8_t fourth, const uint8_t* payload, uint32_t payloadBytes,
                    uint8_t* out, uint32_t room) {
    if (!out || (payloadBytes > 0 && !payload) || room < kReplyOverhead + payloadBytes) return 0;
    out[0] = first;
    out[1] = kFrameStart;
    out[2] = 0x00;
    out[3] = third;
    out[4] = fourth;
    if (payloadBytes > 0) std::memcpy(out + kReplyHeaderBytes, payload, payloadBytes);
    return Seal(out, kReplyHeaderBytes + payloadBytes);
}

}  // namespace

uint32_t BuildLinkFrame(uint8_t type, uint16_t code, uint8_t lengthByte, const uint8_t* payload, uint32_t payloadBytes,
                        uint8_t* out, uint32_t room) {
    if (!out || payloadBytes > kMaxLinkPayload || (payloadBytes > 0 && !payload) ||
        room < kFrameOverhead + payloadBytes)
        return 0;
    out[0] = type;
    out[1] = kFrameStart;
    out[2] = 0x00;
    out[3] = static_cast<uint8_t>(code);
    out[4] = static_cast<uint8_t>(code >> 8);
    out[5] = lengthByte;
    if (payloadBytes > 0) std::memcpy(out + kRequestHeaderBytes, payload, payloadBytes);
    return Seal(out, kRequestHeaderBytes + payloadBytes);
}

bool ParseLinkFrame(const uint8_t* frame, uint32_t length, LinkFrame* out, const char** why) {
    const char* reason = nullptr;
    if (!frame || length < kFrameOverhead) reason = "shorter than a frame";
    else if (frame[0] != kFrameCommand && frame[0] != kFrameQuery) reason = "not a command or query";
    else if (frame[1] != kFrameStart || frame[2] != 0x00) reason = "bad start bytes";
    else if (frame[length - 1] != kFrameEnd) reason = "no terminator";
    else if (!SealIntact(frame, length)) reason = "bad CRC";
    if (why) *why = reason;
    if (reason) return false;
    out->type = frame[0];
    out->code = static_cast<uint16_t>(frame[3] | frame[4] << 8);
    out->lengthByte = frame[5];
    out->payload = frame + kRequestHeaderBytes;
    out->payloadBytes = length - kFrameOverhead;
    return true;
}

uint32_t BuildReplyFrame(uint16_t code, const uint8_t* payload, uint32_t payloadBytes, uint8_t* out, uint32_t room) {
    return BuildReply(kFrameQuery, static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8), payload, payloadBytes,
                      out, room);
}

uint32_t BuildSizedReplyFrame(uint8_t target, uint16_t code, const uint8_t* payload, uint32_t payloadBytes,
                              uint8_t* out, uint32_t room) {
    if (payloadBytes > 0xFF) return 0;
    return BuildReply(target, static_cast<uint8_t>(code), static_cast<uint8_t>(payloadBytes), payload, payloadBytes,
                      out, room);
}

bool CheckReplyFrame(const uint8_t* frame, uint32_t length, uint32_t expected, const char** why) {
    const char* reason = nullptr;
    if (!frame || length != expected) reason = "wrong length";
    else if (frame[length - 1] != kFrameEnd) reason = "no terminator";
    else if (!SealIntact(frame, length)) reason = "bad CRC";
    if (why) *why = reason;
    return reason == nullptr;
}

}  // namespace linkframe
