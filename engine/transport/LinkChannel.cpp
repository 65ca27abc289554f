// The link's carriers, requests 19 and 20.
#include "transport/LinkChannel.h"

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/LogPointer.h"
#include "protocol/LinkFrames.h"
#include "transport/VendorTransfer.h"

using namespace linkframe;

// Carries frames to and from the scanner and pairs a query with its reply. Query sends with
// `release` 0 and receives with `take` 0, so the hold taken in the send ends in the receive;
// Command does the sending half alone and releases at once. A failed path has to give its hold
// back too, or the device's other threads would wait for ever.
int CLinkChannel::SendLinkMessage(const uint8_t* frame, uint32_t length, int release) {
    if (!frame || length == 0) return 0;
    platform::RecursiveMutex& mutex = owner_.CommandMutex();
    mutex.lock();
    const bool ok = VendorTransfer(owner_.Transport(), owner_.LogSerial(), kSendRequest, false, 0, 0,
                                   const_cast<uint8_t*>(frame), length);
    // A failed send lets go even with `release` 0, so a caller that gets 0 has no hold to give
    // back and must not go on to a receive with `take` 0.
    if (release || !ok) mutex.unlock();
    if (ok) return 1;
    owner_.SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
    LOG_LINE(owner_.LogSerial(), LOG_ERROR, "-SendLinkMessage(0x%08lx,%u,%d) failed", Hex(frame), length, release);
    return 0;
}

int CLinkChannel::ReceiveLinkMessage(uint8_t* buffer, uint32_t length, uint32_t* received, int take) {
    platform::RecursiveMutex& mutex = owner_.CommandMutex();
    if (!buffer || length == 0 || !received) {
        if (!take) mutex.unlock();  // the hold of the send before
        return 0;
    }
    if (take) mutex.lock();
    uint32_t got = 0;
    const bool ok =
        VendorTransfer(owner_.Transport(), owner_.LogSerial(), kReceiveRequest, true, 0, 0, buffer, length, &got);
    // Comes before the error report, so this call's hold does not cover the logging.
    mutex.unlock();
    *received = ok ? got : 0;
    if (ok) return 1;
    owner_.SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
    LOG_LINE(owner_.LogSerial(), LOG_ERROR, "-ReceiveLinkMessage(0x%08lx,%u,0x%08lx,%d) failed", Hex(buffer), length,
             Hex(received), take);
    return 0;
}

int CLinkChannel::Command(uint8_t type, uint16_t code, uint8_t lengthByte, const uint8_t* payload,
                          uint32_t payloadBytes) {
    uint8_t frame[kFrameOverhead + kMaxLinkPayload];
    const uint32_t length = BuildLinkFrame(type, code, lengthByte, payload, payloadBytes, frame, sizeof frame);
    // A length of 0 means that no frame was built, and nothing is sent.
    return length ? SendLinkMessage(frame, length, 1) : 0;
}

bool CLinkChannel::Query(uint8_t type, uint16_t code, const uint8_t* payload, uint32_t payloadBytes, uint8_t* reply,
                         uint32_t expected, bool* sent) {
    uint8_t frame[kFrameOverhead + kMaxLinkPayload];
    const uint32_t length =
        BuildLinkFrame(type, code, static_cast<uint8_t>(payloadBytes), payload, payloadBytes, frame, sizeof frame);
    const bool out = length && SendLinkMessage(frame, length, 0);
    if (sent) *sent = out;
    if (!out) return false;
    uint32_t received = 0;
    if (!ReceiveLinkMessage(reply, expected, &received, 0)) return false;
    const char* why = nullptr;
    // The count received goes in beside the one expected, so a transfer that succeeded but came
    // back short is refused. `reply` may then hold bytes that must not be used.
    if (CheckReplyFrame(reply, received, expected, &why)) return true;
    LOG_LINE(owner_.LogSerial(), LOG_ERROR, "-Link reply to 0x%04x refused: %s (%u of %u bytes)", code, why, received,
             expected);
    return false;
}
