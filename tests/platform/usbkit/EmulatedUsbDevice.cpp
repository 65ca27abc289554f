// One simulated scanner behind an emulated usbfs device node.
#include "EmulatedUsbDevice.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <algorithm>
#include <cstddef>
#include <utility>

#include "usbkit/wd_utils.h"

namespace sorvel::test {

namespace {

// What the kernel's usbfs offers on a host controller that can take a bulk transfer of any
// size as one URB, and that lets a program reap its URBs after the device left.
constexpr uint32_t kCapabilities = USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;

// The usbfs status of a URB that ended with this kit status. A bus carries only these: an
// answer, a stall, a babbling device, a device gone; the scanner's other failures reach the host
// as bus errors, and a request only ends in a time-out here when the host took it back.
int UrbStatus(uint32_t status) {
    switch (status) {
        case WDU_OK: return 0;
        case WDU_ERR_STALL: return -EPIPE;
        case WDU_ERR_DEVICE_GONE: return -ESHUTDOWN;
        case WDU_ERR_OVERFLOW: return -EOVERFLOW;
        case WDU_ERR_TIMEOUT: return -ENOENT;
        default: return -EPROTO;
    }
}

// The errno of a device request (set interface, reset) that ended with this kit status.
int RequestErrno(uint32_t status) {
    switch (status) {
        case WDU_ERR_DEVICE_GONE: return ENODEV;
        case WDU_ERR_STALL: return EINVAL;  // no such alternate setting
        default: return EIO;
    }
}

// Memory of the host's that an ioctl argument points to, copied into this process; owned.
class Resolved {
public:
    Resolved(UMockdevIoctlData* parent, size_t offset, size_t length) {
        GError* error = nullptr;
        data_ = umockdev_ioctl_data_resolve(parent, offset, length, &error);
        if (error) g_error_free(error);
    }
    ~Resolved() {
        if (data_) g_object_unref(data_);
    }
    Resolved(const Resolved&) = delete;
    Resolved& operator=(const Resolved&) = delete;

    explicit operator bool() const { return data_ != nullptr; }
    UMockdevIoctlData* Get() const { return data_; }
    template <typename T>
    T* As() const {
        return reinterpret_cast<T*>(data_->data);
    }
    UMockdevIoctlData* Release() { return std::exchange(data_, nullptr); }

private:
    UMockdevIoctlData* data_ = nullptr;
};

}  // namespace

EmulatedUsbDevice::Urb::Urb(UMockdevIoctlClient* client, UMockdevIoctlData* urb, UMockdevIoctlData* buffer)
    : client(client), urb(urb), buffer(buffer) {
    g_object_ref(client);
}

EmulatedUsbDevice::Urb::~Urb() {
    if (buffer) g_object_unref(buffer);
    g_object_unref(urb);
    g_object_unref(client);
}

EmulatedUsbDevice::EmulatedUsbDevice(uint64_t simDevice, const SimUsbDescriptor& descriptor)
    : simDevice_(simDevice), descriptor_(descriptor), handler_(umockdev_ioctl_base_new()) {
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&EmulatedUsbDevice::OnIoctl), this);
}

EmulatedUsbDevice::~EmulatedUsbDevice() {
    g_signal_handlers_disconnect_by_data(handler_, this);
    std::vector<std::pair<Pipe*, std::shared_ptr<Urb>>> held;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        gone_ = true;
        for (auto& [endpoint, pipe] : pipes_)
            if (pipe.current) held.emplace_back(&pipe, pipe.current);
    }
    changed_.notify_all();
    for (auto& [pipe, urb] : held) CancelCurrent(*pipe, urb);
    for (auto& [endpoint, pipe] : pipes_) pipe.thread.join();
    g_object_unref(handler_);
}

std::vector<uint8_t> EmulatedUsbDevice::Descriptors(const SimUsbDescriptor& d) {
    const auto lo = [](uint32_t v) { return static_cast<uint8_t>(v & 0xFF); };
    const auto hi = [](uint32_t v) { return static_cast<uint8_t>((v >> 8) & 0xFF); };
    const uint32_t endpoints = std::min<uint32_t>(d.pipeCount, sizeof d.pipes);
    const uint32_t total = 9 + 9 + 7 * endpoints;
    std::vector<uint8_t> bytes = {
        // Device: USB 2.0, vendor class, 64-byte control pipe, release 1.00, one configuration.
        18, 1, 0x00, 0x02, 0, 0, 0, 64, lo(d.vendorId), hi(d.vendorId), lo(d.productId), hi(d.productId), 0x00, 0x01, 0,
        0, 0, 1,
        // Configuration 1: one interface, bus powered (100 mA).
        9, 2, lo(total), hi(total), 1, 1, 0, 0x80, 50,
        // The interface with the scanner's bulk endpoints.
        9, 4, lo(d.interfaceNumber), lo(d.alternateSetting), lo(endpoints), 0xFF, 0, 0, 0};
    for (uint32_t e = 0; e < endpoints; ++e)
        bytes.insert(bytes.end(), {7, 5, d.pipes[e], 2, lo(d.maxPacketSize), hi(d.maxPacketSize), 0});
    return bytes;
}

bool EmulatedUsbDevice::HasEndpoint(uint8_t endpoint) const {
    const uint32_t endpoints = std::min<uint32_t>(descriptor_.pipeCount, sizeof descriptor_.pipes);
    return std::find(descriptor_.pipes, descriptor_.pipes + endpoints, endpoint) != descriptor_.pipes + endpoints;
}

void EmulatedUsbDevice::Unplug() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gone_ = true;
        for (auto& [endpoint, pipe] : pipes_) {
            for (const auto& urb : pipe.queue) Finish(urb, -ESHUTDOWN, 0);
            pipe.queue.clear();
        }
    }
    changed_.notify_all();
}

EmulatedUsbDevice::Seen EmulatedUsbDevice::Usage() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

gboolean EmulatedUsbDevice::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    const Reply reply =
        static_cast<EmulatedUsbDevice*>(self)->Handle(client, umockdev_ioctl_client_get_request(client));
    umockdev_ioctl_client_complete(client, reply.result, reply.error);
    return TRUE;
}

EmulatedUsbDevice::Reply EmulatedUsbDevice::Handle(UMockdevIoctlClient* client, unsigned long request) {
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    const Reply fault{-1, EFAULT};
    if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) return Reap(client, argument);
    if (request == USBDEVFS_DISCARDURB) return Discard(client, argument);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (gone_) return {-1, ENODEV};
    }
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            Resolved caps(argument, 0, sizeof(uint32_t));
            if (!caps) return fault;
            *caps.As<uint32_t>() = kCapabilities;
            return {0, 0};
        }
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_RELEASEINTERFACE: {
            Resolved number(argument, 0, sizeof(unsigned int));
            if (!number) return fault;
            return Claim(*number.As<unsigned int>(), request == USBDEVFS_CLAIMINTERFACE);
        }
        case USBDEVFS_DISCONNECT_CLAIM: {
            Resolved claim(argument, 0, sizeof(usbdevfs_disconnect_claim));
            if (!claim) return fault;
            return Claim(claim.As<usbdevfs_disconnect_claim>()->interface, true);
        }
        case USBDEVFS_SETINTERFACE: {
            Resolved setting(argument, 0, sizeof(usbdevfs_setinterface));
            if (!setting) return fault;
            const auto* s = setting.As<usbdevfs_setinterface>();
            const uint32_t status = SimUsb_SetInterface(simDevice_, s->interface, s->altsetting);
            return status == WDU_OK ? Reply{0, 0} : Reply{-1, RequestErrno(status)};
        }
        case USBDEVFS_RESET: {
            // usbfs has one reset: the port reset, which is the kit's hard reset.
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++seen_.resets;
            }
            const uint32_t status = SimUsb_Reset(simDevice_, 1);
            return status == WDU_OK ? Reply{0, 0} : Reply{-1, RequestErrno(status)};
        }
        case USBDEVFS_CLEAR_HALT: return {0, 0};
        case USBDEVFS_SUBMITURB: return Submit(client, argument);
        case USBDEVFS_GETDRIVER: return {-1, ENODATA};  // no kernel driver holds the interface
        default: return {-1, ENOTTY};
    }
}

EmulatedUsbDevice::Reply EmulatedUsbDevice::Claim(uint32_t interfaceNumber, bool claim) {
    if (interfaceNumber != descriptor_.interfaceNumber) return {-1, ENOENT};
    std::lock_guard<std::mutex> lock(mutex_);
    if (claim) {
        seen_.claimed.insert(interfaceNumber);
        ++seen_.claims;
        return {0, 0};
    }
    if (seen_.claimed.erase(interfaceNumber) == 0) return {-1, EINVAL};
    ++seen_.releases;
    return {0, 0};
}

// A URB is checked as usbfs checks it at submission, then queued on its endpoint; the call
// returns at once and the host reaps the URB when the scanner has answered.
EmulatedUsbDevice::Reply EmulatedUsbDevice::Submit(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    Resolved urbData(argument, 0, sizeof(usbdevfs_urb));
    if (!urbData) return {-1, EFAULT};
    const auto* urb = urbData.As<usbdevfs_urb>();
    const bool control = urb->type == USBDEVFS_URB_TYPE_CONTROL;
    if (!control && urb->type != USBDEVFS_URB_TYPE_BULK) return {-1, EINVAL};
    if (urb->buffer_length < (control ? 8 : 0) || (urb->buffer_length > 0 && !urb->buffer)) return {-1, EINVAL};
    const uint8_t endpoint = urb->endpoint;
    if (control ? endpoint != 0 : !HasEndpoint(endpoint)) return {-1, ENOENT};
    UMockdevIoctlData* buffer = nullptr;
    if (urb->buffer_length > 0) {
        Resolved bytes(urbData.Get(), offsetof(usbdevfs_urb, buffer), static_cast<size_t>(urb->buffer_length));
        if (!bytes) return {-1, EFAULT};
        if (control) {
            const uint8_t* setup = bytes.Get()->data;
            const int wLength = setup[6] | setup[7] << 8;
            if (wLength > urb->buffer_length - 8) return {-1, EINVAL};
        }
        buffer = bytes.Release();
    }
    auto entry = std::make_shared<Urb>(client, urbData.Release(), buffer);
    entry->endpoint = endpoint;
    entry->control = control;
    const uint8_t* data = buffer ? buffer->data : nullptr;
    const size_t skip = control ? 8 : 0;
    if (control) std::copy_n(data, 8, entry->setup);
    entry->in = control ? (entry->setup[0] & 0x80) != 0 : (endpoint & 0x80) != 0;
    if (entry->in) entry->bytes.resize(static_cast<size_t>(urb->buffer_length) - skip);
    else if (data) entry->bytes.assign(data + skip, data + urb->buffer_length);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (gone_) return {-1, ENODEV};
        Pipe& pipe = pipes_[endpoint];
        if (!pipe.thread.joinable()) {
            pipe.endpoint = endpoint;
            pipe.thread = std::thread([this, &pipe] { RunPipe(pipe); });
        }
        pipe.queue.push_back(std::move(entry));
        ++seen_.submitted;
    }
    changed_.notify_all();
    return {0, 0};
}

// The oldest finished URB of this host, or EAGAIN; after the device left and every URB was
// reaped, ENODEV.
EmulatedUsbDevice::Reply EmulatedUsbDevice::Reap(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    Resolved slot(argument, 0, sizeof(void*));
    if (!slot) return {-1, EFAULT};
    std::shared_ptr<Urb> urb;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = reapable_.find(client);
        if (it == reapable_.end() || it->second.empty()) return {-1, gone_ ? ENODEV : EAGAIN};
        urb = std::move(it->second.front());
        it->second.pop_front();
    }
    auto* u = reinterpret_cast<usbdevfs_urb*>(urb->urb->data);
    u->status = urb->status;
    u->actual_length = static_cast<int>(urb->actual);
    if (urb->in && urb->actual > 0)
        std::copy_n(urb->bytes.data(), std::min<size_t>(urb->actual, urb->bytes.size()),
                    urb->buffer->data + (urb->control ? 8 : 0));
    // The slot now points at the URB; umockdev writes the URB and its data back to the host.
    umockdev_ioctl_data_set_ptr(slot.Get(), 0, urb->urb);
    return {0, 0};
}

// A URB still queued ends at once; one the scanner holds is taken back from it and ends when
// the scanner lets go, with what it moved so far.
EmulatedUsbDevice::Reply EmulatedUsbDevice::Discard(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    if (!argument || argument->data_len < static_cast<int>(sizeof(unsigned long))) return {-1, EFAULT};
    const unsigned long address = *reinterpret_cast<const unsigned long*>(argument->data);
    Pipe* holder = nullptr;
    std::shared_ptr<Urb> held;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto mine = [&](const std::shared_ptr<Urb>& u) {
            return u->client == client && u->urb->client_addr == address;
        };
        for (auto& [endpoint, pipe] : pipes_) {
            for (auto it = pipe.queue.begin(); it != pipe.queue.end(); ++it) {
                if (!mine(*it)) continue;
                const std::shared_ptr<Urb> urb = *it;
                pipe.queue.erase(it);
                ++seen_.discards;
                Finish(urb, -ENOENT, 0);
                return {0, 0};
            }
            if (pipe.current && !pipe.current->discarded && mine(pipe.current)) {
                pipe.current->discarded = true;
                ++seen_.discards;
                holder = &pipe;
                held = pipe.current;
                break;
            }
        }
    }
    if (!held) return {-1, EINVAL};  // finished already: the host reaps it as it is
    CancelCurrent(*holder, held);
    return {0, 0};
}

// The scanner's wait can begin just after a cancel found nothing waiting: cancel again until
// the pipe's thread has the URB back.
void EmulatedUsbDevice::CancelCurrent(Pipe& pipe, const std::shared_ptr<Urb>& urb) {
    const uint32_t simPipe = pipe.endpoint;  // 0 is the control pipe
    std::unique_lock<std::mutex> lock(mutex_);
    while (pipe.current == urb) {
        lock.unlock();
        const bool cancelled = SimUsb_Cancel(simDevice_, simPipe) != 0;
        lock.lock();
        if (cancelled) changed_.wait(lock, [&] { return pipe.current != urb; });
        else changed_.wait_for(lock, std::chrono::microseconds(200), [&] { return pipe.current != urb; });
    }
}

void EmulatedUsbDevice::RunPipe(Pipe& pipe) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !pipe.queue.empty(); });
        if (stopping_) return;
        std::shared_ptr<Urb> urb = std::move(pipe.queue.front());
        pipe.queue.pop_front();
        pipe.current = urb;
        ++seen_.inFlight;
        lock.unlock();
        uint32_t actual = 0;
        const int status = Transfer(*urb, &actual);
        lock.lock();
        pipe.current.reset();
        --seen_.inFlight;
        Finish(urb, urb->discarded ? -ENOENT : status, actual);
        changed_.notify_all();
    }
}

// The scanner answers with no time limit of its own: it holds a request until it answers,
// leaves the bus, or the host takes the URB back.
int EmulatedUsbDevice::Transfer(Urb& urb, uint32_t* actual) {
    const uint32_t length = static_cast<uint32_t>(urb.bytes.size());
    uint8_t* bytes = urb.bytes.empty() ? nullptr : urb.bytes.data();
    const uint32_t status = urb.control ? SimUsb_Control(simDevice_, urb.setup, bytes, length, actual, 0)
                                        : SimUsb_Bulk(simDevice_, urb.endpoint, bytes, length, actual, 0);
    return UrbStatus(status);
}

void EmulatedUsbDevice::Finish(const std::shared_ptr<Urb>& urb, int status, uint32_t actual) {
    urb->status = status;
    urb->actual = actual;
    reapable_[urb->client].push_back(urb);
}

}  // namespace sorvel::test
