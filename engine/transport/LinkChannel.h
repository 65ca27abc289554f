// The link's carriers over the device's transport: a frame goes out with request 19 and a reply
// frame comes back with request 20, under the device's command mutex. A query keeps the mutex
// from its frame to its reply, so that no other exchange of the device comes between them; a
// reply is used only when its length, CRC and terminator are right.
#pragma once

#include <cstdint>

#include "platform/clocked_sync.h"
#include "transport/DeviceTransport.h"

// What the link needs of the device that owns it.
class LinkChannelOwner {
public:
    // The numeric serial number that tags the device's log lines.
    virtual uint32_t LogSerial() const = 0;
    virtual DeviceTransport& Transport() = 0;
    // Held around every exchange; a link query holds it from its frame to its reply.
    virtual platform::RecursiveMutex& CommandMutex() = 0;
    virtual int SetDeviceError(uint32_t code, int line) = 0;

protected:
    ~LinkChannelOwner() = default;
};

class CLinkChannel {
public:
    explicit CLinkChannel(LinkChannelOwner& owner) : owner_(owner) {}

    LinkChannelOwner& Owner() { return owner_; }

    // With `release` 0 a sent frame keeps the command mutex for the reply, which
    // ReceiveLinkMessage with `take` 0 reads and lets go; `take` non-zero takes it itself. A
    // failure sets device error 2 and logs the call.
    int SendLinkMessage(const uint8_t* frame, uint32_t length, int release);
    int ReceiveLinkMessage(uint8_t* buffer, uint32_t length, uint32_t* received, int take);

    // Builds the frame of `type` and sends it with release: a frame the scanner does not answer.
    int Command(uint8_t type, uint16_t code, uint8_t lengthByte, const uint8_t* payload, uint32_t payloadBytes);
    // Sends the query (its length byte the payload's) and reads its reply of exactly `expected`
    // bytes into `reply`, in one hold of the command mutex; a reply that is refused is logged.
    // `sent` (or null) tells whether the frame went out.
    bool Query(uint8_t type, uint16_t code, const uint8_t* payload, uint32_t payloadBytes, uint8_t* reply,
               uint32_t expected, bool* sent = nullptr);

private:
    LinkChannelOwner& owner_;
};
