// The device object's decoding of what a scanner replies: status and error words, image sizes
// and side images, acquired data and event data, firmware, FPGA and board identity, the
// configuration and CIS records, the flash blocks, the usage counters, magnetic samples and
// stripe data, the diagnostic records, the FPGA serial port, the EEPROM and the firmware log.
// The input is a stream of operations and the replies their reads take (DeviceOperations.h);
// the first byte picks the firmware version the device believes it talks to. Every wait runs on
// a virtual clock, so pauses between reads cost nothing.
#include <algorithm>
#include <cstring>
#include <memory>

#include "DeviceOperations.h"
#include "platform/clock.h"
#include "quirn/device/SorterDevice.h"

namespace {

class ReplyStream {
public:
    ReplyStream(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}
    bool Empty() const { return at_ == end_; }
    uint8_t Next() { return at_ < end_ ? *at_++ : 0; }
    // Fills `length` bytes from the stream, zeros past its end.
    void Fill(void* buffer, size_t length) {
        const size_t taken = std::min(length, static_cast<size_t>(end_ - at_));
        std::memcpy(buffer, at_, taken);
        std::memset(static_cast<uint8_t*>(buffer) + taken, 0, length - taken);
        at_ += taken;
    }

private:
    const uint8_t* at_;
    const uint8_t* end_;
};

// A scanner that answers every read from the stream; writes and the drain succeed. Once the
// stream is used up every read fails, as from a scanner that was unplugged.
class ReplyTransport final : public DeviceTransport {
public:
    explicit ReplyTransport(ReplyStream& stream) : stream_(stream) {}

    bool Connect(const char*, DWORD* maxPacketSize, char*) override {
        *maxPacketSize = 512;
        return true;
    }
    bool Disconnect(const char*, int) override { return true; }
    bool IsPathOpen() const override { return true; }
    bool IsScannerAttached() const override { return !stream_.Empty(); }
    bool WriteControl(const BYTE*, const void*, DWORD) override { return true; }
    bool ReadControl(const BYTE*, void* buffer, DWORD length, DWORD* received) override {
        return Read(buffer, length, received, false);
    }
    bool WriteBulk(DWORD, const void*, DWORD, DWORD) override { return true; }
    bool ReadBulk(DWORD, void* buffer, DWORD length, DWORD, DWORD* received) override {
        return Read(buffer, length, received, true);
    }
    bool Drain(DWORD) override { return true; }
    bool LastUsbError(DWORD* code) override {
        *code = 0;
        return true;
    }

private:
    bool Read(void* buffer, DWORD length, DWORD* received, bool bulk) {
        *received = 0;
        if (stream_.Empty()) return false;
        const uint8_t head = stream_.Next();
        if (head == fuzz::kReplyFails) return false;
        DWORD count = length;
        if (head < fuzz::kReplyWhole) count = std::min<DWORD>(length, bulk ? DWORD{head} << 8 | stream_.Next() : head);
        if (count && buffer) stream_.Fill(buffer, count);
        *received = count;
        return true;
    }

    ReplyStream& stream_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::VirtualClock clock;
    static platform::ScopedClock installed(clock);
    static platform::ScopedParticipant participant(clock);
    if (size < 2) return -1;
    static constexpr uint32_t kFirmwareVersions[] = {0, 0x01000000, 0x02020110, 0xFFFFFFFF};
    ReplyStream stream(data + 1, size - 1);
    CSorterDevice device("123456789");
    device.SetTransport(std::make_unique<ReplyTransport>(stream));
    device.SetConnected(true);
    device.SetFirmwareVersion(kFirmwareVersions[data[0] % 4]);
    for (int operations = 0; operations < 64 && !stream.Empty(); ++operations) {
        const uint8_t operation = stream.Next();
        const uint8_t parameter = fuzz::TakesParameter(operation) ? stream.Next() : 0;
        fuzz::RunDeviceOperation(device, operation, parameter);
    }
    return 0;
}
