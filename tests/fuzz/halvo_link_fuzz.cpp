// The Halvo link's queries and the magnetic-signal measure against a scanner that answers from
// the input: the input is a list of answers, each a length byte and that many bytes, handed out
// in turn to every control read and bulk read the commands make. Every query and the measure
// run in turn; the input is also read as one request frame and as one reply frame.
#include <algorithm>
#include <cstring>

#include "halvo/protocol/HalvoCommands.h"
#include "halvo/protocol/HalvoLink.h"
#include "halvo/protocol/LinkFrames.h"
#include "platform/clock.h"

namespace {

class ScriptedScanner final : public DeviceTransport, public HalvoCommandOwner {
public:
    ScriptedScanner(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Connect(const char*, DWORD*, char*) override { return true; }
    bool Disconnect(const char*, int) override { return true; }
    bool IsPathOpen() const override { return true; }
    bool IsScannerAttached() const override { return true; }
    bool WriteControl(const BYTE*, const void*, DWORD) override { return true; }
    bool ReadControl(const BYTE*, void* buffer, DWORD length, DWORD* received) override {
        return Answer(buffer, length, received);
    }
    bool WriteBulk(DWORD, const void*, DWORD, DWORD) override { return true; }
    bool ReadBulk(DWORD, void* buffer, DWORD length, DWORD, DWORD* received) override {
        return Answer(buffer, length, received);
    }
    bool Drain(DWORD) override { return true; }
    bool LastUsbError(DWORD* code) override { return *code = 0, true; }

    uint32_t LogSerial() const override { return 0; }
    DeviceTransport& Transport() override { return *this; }
    platform::RecursiveMutex& CommandMutex() override { return mutex_; }
    int SetDeviceError(uint32_t, int) override { return 1; }
    void SetApiError(uint32_t) override {}
    void SendUsbDriverErrorTrap(uint32_t, const char*, const char*) override {}
    void SendDeviceErrorTrap(int32_t, const char*) override {}
    HalvoCommandSettings CommandSettings() const override { return {}; }

private:
    // The next answer, cut to the room the read gives; the end of the input fails the read.
    bool Answer(void* buffer, DWORD length, DWORD* received) {
        if (at_ >= size_) return false;
        const size_t n = std::min<size_t>({data_[at_], size_ - at_ - 1, length});
        std::memcpy(buffer, data_ + at_ + 1, n);
        at_ += 1 + data_[at_];
        *received = static_cast<DWORD>(n);
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    platform::RecursiveMutex mutex_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::VirtualClock clock;
    static platform::ScopedClock installed(clock);
    const auto length = static_cast<uint32_t>(std::min<size_t>(size, 0xFFFF));
    halvo::LinkFrame frame;
    halvo::ParseLinkFrame(data, length, &frame, nullptr);
    halvo::CheckReplyFrame(data, length, halvo::kDataIdReplyBytes, nullptr);

    ScriptedScanner scanner(data, size);
    CHalvoCommands commands(scanner);
    CHalvoLink link(commands);
    uint32_t id = 0, value = 0;
    uint8_t status = 0;
    uint16_t information = 0;
    link.GetDataID(1, &id, &status);
    link.GetNewDocID(&id, &information);
    link.GetInPocketID(&id);
    link.GetJamDocumentsNumber(&value);
    link.ReadModuleInfo(2, &value);
    int32_t power = 0, offset = 0, maximum = 0;
    link.MeasureMicrSignal(1, &power, &offset, &maximum);
    return 0;
}
