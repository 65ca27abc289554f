// The simulated Halvo scanner's link.
#include "halvo/sim/HalvoLinkPort.h"

#include <algorithm>
#include <cstring>

#include "halvo/protocol/LinkFrames.h"

using namespace halvo;

namespace sim {

namespace {

// The head's samples at rest: 100 per 10 ms, a square wave of 12 counts around an offset of 20
// (each count 4 units of the 16-bit sample, around its midpoint 32768).
constexpr uint32_t kSamplesPerUnit = 100;
constexpr int32_t kRestOffset = 20;
constexpr int32_t kRestSwing = 12;

// The payload bytes and length byte a command's frame carries; -1 for an unknown code.
struct Shape {
    uint8_t type;
    int payloadBytes;
    uint8_t lengthByte;
};

Shape ShapeOf(uint16_t code) {
    if (code >= kLinkActuatorFirst && code < kLinkActuatorFirst + kLinkActuators) {
        const bool directed = code - kLinkActuatorFirst < static_cast<int>(kLinkActuatorsWithDirection);
        return {kFrameCommand, directed ? 2 : 1, 1};
    }
    switch (code) {
        case kLinkFeedDocument: return {kFrameCommand, 13, 13};
        case kLinkSetPocket: return {kFrameCommand, 5, 5};
        case kLinkSwitchAlign: return {kFrameCommand, 0, 0};
        case kLinkDataId: return {kFrameQuery, 1, 1};
        case kLinkNewDocId:
        case kLinkInPocketId:
        case kLinkJamDocuments: return {kFrameQuery, 0, 0};
        case kLinkModuleInfo: return {kFrameQuery, 1, 1};
        case kLinkMeasureMicr: return {kFrameQuery, 1, 1};
        default: return {0, -1, 0};
    }
}

void Reply(HalvoScannerState& state, uint16_t code, const uint8_t* payload, uint32_t bytes) {
    uint8_t frame[kReplyHeaderBytes + 8 + kReplyTrailerBytes];
    const uint32_t length = BuildReplyFrame(code, payload, bytes, frame, sizeof frame);
    state.link.reply.assign(frame, frame + length);
    if (state.link.damagedReplies > 0 && length >= kReplyTrailerBytes) {
        --state.link.damagedReplies;
        state.link.reply[length - kReplyTrailerBytes] ^= 0x01;
    }
}

}  // namespace

void HalvoLinkPort::CaptureMicr(HalvoScannerState& state, uint32_t sampleTime) {
    state.micrSamples.clear();
    const uint32_t count = sampleTime * kSamplesPerUnit;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t v = kRestOffset + (i % 8 < 4 ? kRestSwing : -kRestSwing);
        state.micrSamples.push_back(static_cast<uint16_t>(32768 + 4 * v));
    }
    ++state.micrCaptures;
}

bool HalvoLinkPort::TakeFrame(HalvoScannerState& state, const uint8_t* data, uint32_t length) {
    LinkFrame frame;
    const Shape shape = ParseLinkFrame(data, length, &frame, nullptr) ? ShapeOf(frame.code) : Shape{0, -1, 0};
    const uint8_t* p = frame.payload;
    bool fits = shape.payloadBytes >= 0 && frame.type == shape.type &&
                frame.payloadBytes == static_cast<uint32_t>(shape.payloadBytes) && frame.lengthByte == shape.lengthByte;
    if (fits && frame.code >= kLinkActuatorFirst && frame.code < kLinkActuatorFirst + kLinkActuators)
        fits = p[0] <= 1 && (frame.payloadBytes < 2 || p[1] <= 1);
    if (fits && frame.code == kLinkMeasureMicr) fits = p[0] >= 1 && p[0] <= 100;
    if (!fits) {
        ++state.link.refusedFrames;
        return false;
    }
    state.link.frames.push_back({frame.type, frame.code, frame.lengthByte, {p, p + frame.payloadBytes}});
    state.link.reply.clear();
    uint8_t answer[8] = {};
    switch (frame.code) {
        case kLinkDataId:
            PutLinkWord(answer, state.link.dataId);
            answer[4] = state.link.dataStatus;
            Reply(state, frame.code, answer, 5);
            break;
        case kLinkNewDocId:
            PutLinkWord(answer, state.link.newDocumentId);
            answer[4] = static_cast<uint8_t>(state.link.newDocumentInformation);
            answer[5] = static_cast<uint8_t>(state.link.newDocumentInformation >> 8);
            Reply(state, frame.code, answer, 6);
            break;
        case kLinkInPocketId:
            PutLinkWord(answer, state.link.inPocketId);
            Reply(state, frame.code, answer, 4);
            break;
        case kLinkJamDocuments:
            PutLinkWord(answer, state.link.jamDocuments);
            Reply(state, frame.code, answer, 4);
            break;
        case kLinkModuleInfo:
            answer[0] = p[0] < state.link.moduleInfo.size() ? state.link.moduleInfo[p[0]] : 0;
            Reply(state, frame.code, answer, 1);
            break;
        case kLinkMeasureMicr: CaptureMicr(state, p[0]); break;
        case kLinkSwitchAlign: ++state.link.switchAligns; break;
        default:
            if (frame.code >= kLinkActuatorFirst && frame.code < kLinkActuatorFirst + kLinkActuators) {
                const uint32_t n = frame.code - kLinkActuatorFirst;
                state.link.actuatorsOn[n] = p[0];
                if (n < kLinkActuatorsWithDirection) state.link.actuatorDirections[n] = p[1];
            }
            break;
    }
    return true;
}

bool HalvoLinkPort::GiveReply(HalvoScannerState& state, uint8_t* data, uint32_t room, uint32_t* transferred) {
    if (state.link.reply.empty()) return false;
    const uint32_t n = std::min<uint32_t>(room, static_cast<uint32_t>(state.link.reply.size()));
    std::memcpy(data, state.link.reply.data(), n);
    *transferred = n;
    state.link.reply.clear();
    return true;
}

}  // namespace sim
