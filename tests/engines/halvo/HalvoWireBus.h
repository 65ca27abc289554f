// A simulated Halvo scanner reached through the USB kit (its sim back end, in virtual time), a
// transport over the kit's calls for one scanner, and the owner a command set needs of a
// device: its command mutex, its error cells and the traps it sent.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "halvo/protocol/HalvoCommands.h"
#include "halvo/protocol/HalvoLink.h"
#include "halvo/sim/HalvoScanner.h"
#include "platform/clock.h"
#include "sim/Simulator.h"
#include "support/TestFolders.h"
#include "transport/DeviceTransport.h"
#include "transport/WdUtils.h"

namespace sorvel::test {

// One scanner's transfers straight through the kit: the kit's driver reports the scanners of
// the branch's kind it matches (the Halvo scanner's unless told), and the transport takes the
// one attached last.
class HalvoKitTransport final : public DeviceTransport {
public:
    explicit HalvoKitTransport(const sim::ScannerDescription& scanner = sim::kHalvoScanner);
    ~HalvoKitTransport() override;

    // Waits (in virtual time) for an attached scanner other than `previous`; false after a minute.
    bool WaitForScanner(WDU_DEVICE_HANDLE previous = nullptr);
    WDU_DEVICE_HANDLE Device() const;
    CWdUtils& Kit() { return kit_; }

    bool Connect(const char*, DWORD*, char*) override { return Device() != nullptr; }
    bool Disconnect(const char*, int) override { return true; }
    bool IsPathOpen() const override { return driver_ != nullptr; }
    bool IsScannerAttached() const override { return Device() != nullptr; }
    bool WriteControl(const BYTE* setup, const void* data, DWORD length) override;
    bool ReadControl(const BYTE* setup, void* buffer, DWORD length, DWORD* received) override;
    bool WriteBulk(DWORD pipe, const void* data, DWORD length, DWORD timeoutMs) override;
    bool ReadBulk(DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received) override;
    bool Drain(DWORD) override { return true; }
    bool LastUsbError(DWORD* code) override;

private:
    static BOOL Attached(WDU_DEVICE_HANDLE device, WduDeviceInfo* info, void* context);
    static void Detached(WDU_DEVICE_HANDLE device, void* context);

    CWdUtils kit_;
    WDU_DRIVER_HANDLE driver_ = nullptr;
    mutable std::mutex mutex_;
    WDU_DEVICE_HANDLE device_ = nullptr;  // under mutex_
    DWORD lastStatus_ = 0;
};

// The device a command set works for: the transport above, and what it was told.
class HalvoTestOwner final : public HalvoCommandOwner {
public:
    explicit HalvoTestOwner(DeviceTransport& transport) : transport_(transport) {}

    uint32_t LogSerial() const override { return 0; }
    DeviceTransport& Transport() override { return transport_; }
    platform::RecursiveMutex& CommandMutex() override { return mutex_; }
    int SetDeviceError(uint32_t code, int) override {
        deviceError = code;
        return 1;
    }
    void SetApiError(uint32_t code) override { apiError = code; }
    void SendUsbDriverErrorTrap(uint32_t code, const char* callText, const char*) override {
        usbTraps.push_back({code, callText ? callText : ""});
    }
    void SendDeviceErrorTrap(int32_t type, const char* text) override {
        deviceTraps.push_back({static_cast<uint32_t>(type), text ? text : ""});
    }
    HalvoCommandSettings CommandSettings() const override { return settings; }

    struct Trap {
        uint32_t code;
        std::string text;
    };
    HalvoCommandSettings settings;
    uint32_t deviceError = 0;
    uint32_t apiError = 0;
    std::vector<Trap> usbTraps;
    std::vector<Trap> deviceTraps;

private:
    DeviceTransport& transport_;
    platform::RecursiveMutex mutex_;
};

// One control request as the scanner must see it: direction, request, wValue, wIndex, wLength
// and the data stage of an OUT request.
struct SeenRequest {
    uint8_t type;  // 0x40 OUT, 0xC0 IN
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
    std::vector<uint8_t> data = {};
};
inline constexpr uint8_t kVendorOut = 0x40;
inline constexpr uint8_t kVendorIn = 0xC0;

std::string DescribeRequest(const sim::ControlRecord& record);
// The requests the scanner received against those it must have received, in order.
void ExpectSeen(const std::vector<sim::ControlRecord>& got, const std::vector<SeenRequest>& want);

// A Halvo scanner on the simulated bus with a command set and a link over the kit.
class HalvoWireTest : public ::testing::Test {
protected:
    // In virtual time unless `realClock`.
    explicit HalvoWireTest(const sim::ScannerDescription& description = sim::kHalvoScanner,
                           uint32_t serialNumber = 123456789, bool realClock = false);
    ~HalvoWireTest() override;

    // Runs `f` on the scanner's state.
    template <typename F>
    auto Scanner(F&& f) {
        return sim::Simulator::Instance().Find(id_)->Inspect(std::forward<F>(f));
    }
    std::shared_ptr<sim::ScannerModel> Model() { return sim::Simulator::Instance().Find(id_); }
    // The control requests the scanner received since the last call.
    std::vector<sim::ControlRecord> TakeRequests();

    // The test's own named objects: the log's cross-process mutex, shared with every other
    // process of the user, is waited for in slices of virtual time.
    TestFolders folders_;
    platform::VirtualClock clock_;
    std::optional<platform::ScopedClock> installed_;
    // The test's own thread takes part in virtual time: the clock moves on only when it waits too,
    // never while it is between two requests.
    std::optional<platform::ScopedParticipant> participant_;
    uint64_t id_ = 0;
    std::unique_ptr<HalvoKitTransport> transport_;
    std::unique_ptr<HalvoTestOwner> owner_;
    std::unique_ptr<CHalvoCommands> commands_;
    std::unique_ptr<CHalvoLink> link_;
};

}  // namespace sorvel::test
