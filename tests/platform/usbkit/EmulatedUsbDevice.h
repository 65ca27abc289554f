// One simulated scanner seen through usbfs: the ioctl handler of its device node in a umockdev
// testbed. It answers the usbfs requests that libusb sends (claims, resets, URBs submitted,
// reaped and discarded) from the scanner's model, reached through the simulator's device-level
// interface (SimUsb_*), the one the USB kit's sim back end uses.
#pragma once

#include <umockdev.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "usbkit/SimUsbInterface.h"

namespace sorvel::test {

class EmulatedUsbDevice {
public:
    // What the host did to the device at the usbfs level.
    struct Seen {
        std::set<uint32_t> claimed;  // interfaces claimed now
        uint32_t claims = 0;
        uint32_t releases = 0;
        uint32_t resets = 0;
        uint32_t discards = 0;   // URBs taken back by the host
        uint32_t submitted = 0;  // URBs in all
        uint32_t inFlight = 0;   // URBs the scanner holds now
    };

    EmulatedUsbDevice(uint64_t simDevice, const SimUsbDescriptor& descriptor);
    // Ends the pipes' threads; the handler then refuses every request of the host.
    ~EmulatedUsbDevice();
    EmulatedUsbDevice(const EmulatedUsbDevice&) = delete;
    EmulatedUsbDevice& operator=(const EmulatedUsbDevice&) = delete;

    UMockdevIoctlBase* Handler() const { return handler_; }
    uint64_t SimDevice() const { return simDevice_; }
    const SimUsbDescriptor& Descriptor() const { return descriptor_; }

    // The scanner left the bus: queued URBs end as on a disconnect and new requests fail with
    // ENODEV. Only takes note: it may be called from inside a transfer of the scanner.
    void Unplug();
    Seen Usage();

    // The device, configuration, interface and endpoint descriptors of the scanner, as usbfs
    // and the sysfs `descriptors` attribute hold them.
    static std::vector<uint8_t> Descriptors(const SimUsbDescriptor& descriptor);

private:
    // One of the bulk endpoints the descriptors list.
    bool HasEndpoint(uint8_t endpoint) const;

    // One URB from submission to reaping. umockdev's copies of the host's URB and buffer are
    // touched on its own thread only (it reads them while it answers the submission); the
    // scanner works on `bytes`, which the reap copies back.
    struct Urb {
        Urb(UMockdevIoctlClient* client, UMockdevIoctlData* urb, UMockdevIoctlData* buffer);
        ~Urb();
        UMockdevIoctlClient* client;
        UMockdevIoctlData* urb;
        UMockdevIoctlData* buffer;  // null for a transfer without data
        uint8_t endpoint = 0;
        bool control = false;
        bool in = false;
        uint8_t setup[8] = {};
        std::vector<uint8_t> bytes;  // the data stage: what the host sends, or room for the reply
        int status = 0;
        uint32_t actual = 0;
        bool discarded = false;
    };
    // The transfers of one endpoint, run one after the other against the scanner.
    struct Pipe {
        uint8_t endpoint = 0;
        std::deque<std::shared_ptr<Urb>> queue;
        std::shared_ptr<Urb> current;
        std::thread thread;
    };

    static gboolean OnIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, gpointer self);
    // The result and errno of one request.
    struct Reply {
        long result;
        int error;
    };
    Reply Handle(UMockdevIoctlClient* client, unsigned long request);
    Reply Submit(UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    Reply Reap(UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    Reply Discard(UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    Reply Claim(uint32_t interfaceNumber, bool claim);
    void RunPipe(Pipe& pipe);
    // Runs a URB against the scanner; its usbfs status, with the bytes moved in `actual`.
    int Transfer(Urb& urb, uint32_t* actual);
    // Under mutex_: hands a finished URB to its host for reaping.
    void Finish(const std::shared_ptr<Urb>& urb, int status, uint32_t actual);
    // Takes a URB that the scanner holds back from it, as the host's time-out does.
    void CancelCurrent(Pipe& pipe, const std::shared_ptr<Urb>& urb);

    const uint64_t simDevice_;
    const SimUsbDescriptor descriptor_;
    UMockdevIoctlBase* handler_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool gone_ = false;
    bool stopping_ = false;
    std::map<uint8_t, Pipe> pipes_;
    std::map<UMockdevIoctlClient*, std::deque<std::shared_ptr<Urb>>> reapable_;
    Seen seen_;
};

}  // namespace sorvel::test
