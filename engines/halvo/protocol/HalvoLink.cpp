// The Halvo link commands and queries over requests 19 and 20.
#include "halvo/protocol/HalvoLink.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "halvo/protocol/LinkFrames.h"
#include "halvo/protocol/Requests.h"
#include "platform/clock.h"

using namespace halvo;

namespace {

constexpr uint32_t kMaxSampleTime = 100;
constexpr uint32_t kSampleTimeUnitMs = 10;
// Capacity of one capture read: 24576 bytes hold 12288 two-byte samples.
constexpr uint32_t kMicrCaptureBytes = 24576;
constexpr uint32_t kMinSpeed = 10;
constexpr uint32_t kMaxSpeed = 9999;
constexpr int32_t kSampleMidpoint = 32768;

}  // namespace

int CHalvoLink::Command(uint16_t code, uint8_t lengthByte, const uint8_t* payload, uint32_t payloadBytes,
                        uint8_t type) {
    return commands_.Link().Command(type, code, lengthByte, payload, payloadBytes);
}

bool CHalvoLink::Query(uint16_t code, const uint8_t* payload, uint32_t payloadBytes, uint8_t* reply, uint32_t expected,
                       bool* sent) {
    return commands_.Link().Query(kFrameQuery, code, payload, payloadBytes, reply, expected, sent);
}

// The actuator is chosen by the command code, counted up from kLinkActuatorFirst, so the payload
// carries only the on flag and, for a directed actuator, the direction. The other actuators ignore
// both direction and speed, so no speed is refused for them.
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
    // Starts false so that a query failing before its frame goes out counts as unsent. Only that
    // case sets the device error here; a bad reply after sending just returns 0.
    bool sent = false;
    if (!Query(kLinkModuleInfo, &payload, 1, reply, sizeof reply, &sent)) {
        if (!sent) commands_.Owner().SetApiError(kApiErrorDeviceObject);
        return 0;
    }
    *value = reply[kReplyHeaderBytes];
    return 1;
}

// Starts the sampling, waits it out, then fetches the capture and averages it. The three outputs
// are written only on success.
int CHalvoLink::MeasureMicrSignal(uint32_t sampleTime, int32_t* power, int32_t* offset, int32_t* maximum) {
    // Only the low byte counts: 257 measures as 1, and 256 becomes 0 and is refused.
    const uint32_t t = sampleTime & 0xFF;
    if (!power || !offset || !maximum || t < 1 || t > kMaxSampleTime) return 0;
    const uint8_t payload = static_cast<uint8_t>(t);
    // A query whose answer is the capture, read by the magnetic-sample requests.
    if (!Command(kLinkMeasureMicr, 1, &payload, 1, kFrameQuery)) return 0;
    // The samples are fetched only after the requested time has passed; 100 units block the caller
    // for 1000 ms.
    Sleep(t * kSampleTimeUnitMs);
    uint32_t waiting = 0;
    if (!commands_.ReadMicrSize(&waiting)) return 0;
    std::vector<uint8_t> capture(kMicrCaptureBytes, 0);
    uint32_t received = 0;
    if (!commands_.ReadMicrWaveform(0, capture.data(), kMicrCaptureBytes, &received)) return 0;
    // Capped at the bytes received, so the zero fill of the buffer is not averaged in; the 64-bit
    // product cannot wrap.
    const uint64_t bytes = std::min<uint64_t>(static_cast<uint64_t>(waiting) * kMicrBlockBytes, received);
    const size_t count = static_cast<size_t>(bytes / 2);
    // A capture without samples has nothing to average.
    if (count == 0) return 0;
    std::vector<int32_t> samples(count);
    int64_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        // Samples are low byte first and centred on 32768: word 32768 gives 0, 33168 gives 100 and
        // 0 gives -8192.
        const int32_t word = capture[2 * i] | capture[2 * i + 1] << 8;
        samples[i] = (word - kSampleMidpoint) / 4;
        sum += samples[i];
    }
    // Signed, because dividing a negative sum by a 64-bit size_t would turn it into a huge
    // unsigned value.
    const auto n = static_cast<int64_t>(count);
    const auto mean = static_cast<int32_t>(sum / n);
    // The power is the mean absolute deviation, not a squared one: samples 10, 20 and 60 give
    // offset 30, power 20 and maximum 30.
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
