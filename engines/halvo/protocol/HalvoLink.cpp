// The Halvo link commands and queries over requests 19 and 20.
#include "halvo/protocol/HalvoLink.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/LogPointer.h"
#include "halvo/protocol/LinkFrames.h"
#include "halvo/protocol/Requests.h"
#include "platform/clock.h"

using namespace halvo;

namespace {

constexpr uint32_t kMaxSampleTime = 100;
constexpr uint32_t kSampleTimeUnitMs = 10;
constexpr uint32_t kMicrCaptureBytes = 24576;
constexpr uint32_t kMinSpeed = 10;
constexpr uint32_t kMaxSpeed = 9999;
constexpr int32_t kSampleMidpoint = 32768;

void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const uint8_t* at) { return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24; }

}  // namespace

int CHalvoLink::Command(uint16_t code, uint8_t lengthByte, const uint8_t* payload, uint32_t payloadBytes,
                        uint8_t type) {
    return commands_.Link().Command(type, code, lengthByte, payload, payloadBytes);
}

bool CHalvoLink::Query(uint16_t code, const uint8_t* payload, uint32_t payloadBytes, uint8_t* reply, uint32_t expected,
                       bool* sent) {
    return commands_.Link().Query(kFrameQuery, code, payload, payloadBytes, reply, expected, sent);
}

int CHalvoLink::FeedDocument(uint32_t first, uint16_t second, uint8_t third, uint32_t fourth, uint8_t fifth,
                             uint8_t sixth) {
    LOG_LINE(commands_.Owner().LogSerial(), LOG_CALL, "-FeedDocument(%d,%d,%d,%d,%d,%d)", static_cast<int>(first),
             second, third, static_cast<int>(fourth), fifth, sixth);
    uint8_t payload[13];
    Put32(payload, first);
    payload[4] = static_cast<uint8_t>(second);
    payload[5] = static_cast<uint8_t>(second >> 8);
    payload[6] = third;
    Put32(payload + 7, fourth);
    payload[11] = fifth;
    payload[12] = sixth;
    return Command(kLinkFeedDocument, sizeof payload, payload, sizeof payload);
}

int CHalvoLink::SetPocket(uint32_t documentId, uint8_t pocket) {
    LOG_LINE(commands_.Owner().LogSerial(), LOG_CALL, "-SetPocket(%d,%d)", static_cast<int>(documentId), pocket);
    uint8_t payload[5];
    Put32(payload, documentId);
    payload[4] = pocket;
    return Command(kLinkSetPocket, sizeof payload, payload, sizeof payload);
}

int CHalvoLink::GetDataID(uint32_t selector, uint32_t* id, uint8_t* status) {
    const uint32_t serial = commands_.Owner().LogSerial();
    LOG_LINE(serial, LOG_CALL, "-GetDataID(%d,0x%08lx,0x%08lx)", static_cast<int>(selector), Hex(id), Hex(status));
    if (!id) {
        LOG_LINE(serial, LOG_ERROR, "-Invalid ID 0x%08lx", Hex(id));
        return 0;
    }
    const uint8_t payload = static_cast<uint8_t>(selector);
    uint8_t reply[kDataIdReplyBytes];
    if (!Query(kLinkDataId, &payload, 1, reply, sizeof reply)) return 0;
    *id = Get32(reply + kReplyHeaderBytes);
    if (status) *status = reply[kReplyHeaderBytes + 4];
    return 1;
}

int CHalvoLink::GetNewDocID(uint32_t* id, uint16_t* information) {
    LOG_LINE(commands_.Owner().LogSerial(), LOG_CALL, "-GetNewDocID(0x%08lx,0x%08lx)", Hex(id), Hex(information));
    if (!id) return 0;
    uint8_t reply[kNewDocIdReplyBytes];
    if (!Query(kLinkNewDocId, nullptr, 0, reply, sizeof reply)) return 0;
    *id = Get32(reply + kReplyHeaderBytes);
    if (information)
        *information = static_cast<uint16_t>(reply[kReplyHeaderBytes + 4] | reply[kReplyHeaderBytes + 5] << 8);
    return 1;
}

int CHalvoLink::GetInPocketID(uint32_t* id) {
    LOG_LINE(commands_.Owner().LogSerial(), LOG_CALL, "-GetInPocketID(0x%08lx)", Hex(id));
    if (!id) return 0;
    uint8_t reply[kInPocketIdReplyBytes];
    if (!Query(kLinkInPocketId, nullptr, 0, reply, sizeof reply)) return 0;
    *id = Get32(reply + kReplyHeaderBytes);
    return 1;
}

int CHalvoLink::GetJamDocumentsNumber(uint32_t* number) {
    const uint32_t serial = commands_.Owner().LogSerial();
    LOG_LINE(serial, LOG_CALL, "-GetJamDocumentsNumber(0x%08lx)", Hex(number));
    if (!number) return 0;
    uint8_t reply[kJamDocumentsReplyBytes];
    if (!Query(kLinkJamDocuments, nullptr, 0, reply, sizeof reply)) return 0;
    *number = Get32(reply + kReplyHeaderBytes);
    LOG_LINE(serial, LOG_EVENT, "-DocNum : %u", *number);
    return 1;
}

int CHalvoLink::LinkMotorCommand(uint32_t actuator, int on, int direction, uint32_t speed) {
    if (actuator >= kLinkActuators) return 0;
    const bool directed = actuator < kLinkActuatorsWithDirection;
    if (directed && (speed < kMinSpeed || speed > kMaxSpeed)) return 0;
    const uint8_t payload[2] = {static_cast<uint8_t>(on ? 1 : 0), static_cast<uint8_t>(direction ? 1 : 0)};
    // The length byte is 1 whether or not the direction follows.
    return Command(static_cast<uint16_t>(kLinkActuatorFirst + actuator), 1, payload, directed ? 2 : 1);
}

int CHalvoLink::FirmwareSwitchAlign() {
    LOG_LINE(commands_.Owner().LogSerial(), LOG_CALL, "-FirmwareSwitchAlign");
    return Command(kLinkSwitchAlign, 0, nullptr, 0);
}

int CHalvoLink::ReadModuleInfo(uint32_t module, uint32_t* value) {
    if (!value) return 0;
    const uint8_t payload = static_cast<uint8_t>(module);
    uint8_t reply[kModuleInfoReplyBytes];
    bool sent = false;
    if (!Query(kLinkModuleInfo, &payload, 1, reply, sizeof reply, &sent)) {
        if (!sent) commands_.Owner().SetApiError(kApiErrorDeviceObject);
        return 0;
    }
    *value = reply[kReplyHeaderBytes];
    return 1;
}

int CHalvoLink::MeasureMicrSignal(uint32_t sampleTime, int32_t* power, int32_t* offset, int32_t* maximum) {
    const uint32_t t = sampleTime & 0xFF;
    if (!power || !offset || !maximum || t < 1 || t > kMaxSampleTime) return 0;
    const uint8_t payload = static_cast<uint8_t>(t);
    // A query whose answer is the capture, read by the magnetic-sample requests.
    if (!Command(kLinkMeasureMicr, 1, &payload, 1, kFrameQuery)) return 0;
    Sleep(t * kSampleTimeUnitMs);
    uint32_t waiting = 0;
    if (!commands_.ReadMicrSize(&waiting)) return 0;
    std::vector<uint8_t> capture(kMicrCaptureBytes, 0);
    uint32_t received = 0;
    if (!commands_.ReadMicrWaveform(0, capture.data(), kMicrCaptureBytes, &received)) return 0;
    const uint64_t bytes = std::min<uint64_t>(static_cast<uint64_t>(waiting) * kMicrBlockBytes, received);
    const size_t count = static_cast<size_t>(bytes / 2);
    // A capture without samples has nothing to average.
    if (count == 0) return 0;
    std::vector<int32_t> samples(count);
    int64_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const int32_t word = capture[2 * i] | capture[2 * i + 1] << 8;
        samples[i] = (word - kSampleMidpoint) / 4;
        sum += samples[i];
    }
    const auto n = static_cast<int64_t>(count);
    const auto mean = static_cast<int32_t>(sum / n);
    int64_t deviation = 0;
    int32_t largest = 0;
    for (int32_t v : samples) {
        const int32_t d = std::abs(v - mean);
        deviation += d;
        largest = std::max(largest, d);
    }
    *power = static_cast<int32_t>(deviation / n);
    *offset = mean;
    *maximum = largest;
    return 1;
}
