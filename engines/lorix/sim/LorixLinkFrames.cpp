// The simulated Lorix scanner's link frames: request 19 brings a frame, checked for its
// framing and CRC; a query's reply frame waits for request 20. The queries answered: the
// firmware version and the status word.
#include <algorithm>
#include <cstring>

#include "common/Crc32Static.h"
#include "lorix/protocol/LorixUsb.h"
#include "lorix/sim/LorixRequests.h"
#include "usbkit/wd_utils.h"

namespace sim {

namespace {

using namespace lorix;

constexpr uint8_t kFrameStart = 0x02;
constexpr uint8_t kFrameEnd = 0x03;
constexpr uint32_t kRequestOverhead = 9;  // a request frame without its parameters
constexpr uint32_t kReplyOverhead = 8;    // a reply frame without its data

uint16_t Crc(const uint8_t* bytes, uint32_t length) { return static_cast<uint16_t>(ComputeCrc16(bytes, length)); }

// The reply frame: target, 0x02, the command code, the data length m, the data, the CRC of
// bytes 1 to 4 + m (low byte first) and 0x03.
std::vector<uint8_t> Reply(uint8_t target, uint16_t code, const uint8_t* payload, uint32_t length) {
    std::vector<uint8_t> frame(kReplyOverhead + length);
    frame[0] = target;
    frame[1] = kFrameStart;
    frame[2] = static_cast<uint8_t>(code);
    frame[3] = static_cast<uint8_t>(code >> 8);
    frame[4] = static_cast<uint8_t>(length);
    std::copy(payload, payload + length, frame.begin() + 5);
    const uint16_t crc = Crc(frame.data() + 1, 4 + length);
    frame[5 + length] = static_cast<uint8_t>(crc);
    frame[6 + length] = static_cast<uint8_t>(crc >> 8);
    frame[7 + length] = kFrameEnd;
    return frame;
}

// The version text, a zero and the version word, most significant byte first, in a reply of
// the query's length.
std::vector<uint8_t> VersionReply(const LorixState& s, uint8_t target) {
    uint8_t payload[kFirmwareReplyBytes - kReplyOverhead] = {};
    constexpr size_t kVersionBytes = 4;
    const size_t text = std::min(std::strlen(s.firmwareText), sizeof payload - 1 - kVersionBytes);
    std::memcpy(payload, s.firmwareText, text);
    for (size_t i = 0; i < kVersionBytes; ++i)
        payload[text + 1 + i] = static_cast<uint8_t>(s.firmwareVersion >> (8 * (kVersionBytes - 1 - i)));
    return Reply(target, kLinkFirmwareVersion, payload, sizeof payload);
}

std::vector<uint8_t> StatusReply(const LorixState& s, uint8_t target) {
    uint8_t payload[kStatusReplyBytes - kReplyOverhead];
    for (size_t i = 0; i < sizeof payload; ++i) payload[i] = static_cast<uint8_t>(s.profile.statusWord >> (8 * i));
    return Reply(target, kLinkStatus, payload, sizeof payload);
}

uint32_t LinkOut(LorixState& s, const UsbSetupPacket& setup, uint8_t* data, uint32_t*) {
    const uint32_t length = setup.wLength;
    if (length < kRequestOverhead || data[1] != kFrameStart || data[2] != 0x00 || data[length - 1] != kFrameEnd ||
        data[5] + kRequestOverhead != length)
        return WDU_ERR_STALL;
    const uint16_t crc = Crc(data + 1, length - 4);
    if (data[length - 3] != static_cast<uint8_t>(crc) || data[length - 2] != static_cast<uint8_t>(crc >> 8))
        return WDU_ERR_STALL;
    switch (static_cast<uint16_t>(data[3] | data[4] << 8)) {
        case kLinkFirmwareVersion: s.linkReply = VersionReply(s, data[0]); return WDU_OK;
        case kLinkStatus: s.linkReply = StatusReply(s, data[0]); return WDU_OK;
        default: return WDU_ERR_STALL;
    }
}

uint32_t LinkIn(LorixState& s, const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) {
    if (s.linkReply.empty()) return WDU_ERR_STALL;
    const size_t n = std::min<size_t>(setup.wLength, s.linkReply.size());
    std::memcpy(data, s.linkReply.data(), n);
    *transferred = static_cast<uint32_t>(n);
    s.linkReply.clear();
    return WDU_OK;
}

const LorixRequestRow kRows[] = {
    {kRequestLinkOut, false, true, &LinkOut},
    {kRequestLinkIn, true, true, &LinkIn},
};

}  // namespace

const std::span<const LorixRequestRow> kLorixLinkRequests{kRows};

}  // namespace sim
