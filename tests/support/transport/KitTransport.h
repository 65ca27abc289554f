// A transport over the USB kit's calls for one simulated scanner (the kit's sim back end), for
// tests that drive a family's commands without a device object; a fixture with one such
// scanner; and the requests it must have received.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/ScannerDescription.h"
#include "sim/Simulator.h"
#include "support/TestFolders.h"
#include "transport/DeviceTransport.h"
#include "transport/WdUtils.h"

namespace sorvel::test {

// One scanner's transfers straight through the kit: the kit's driver reports the scanners of
// the description's vendor and product, and the transport takes the one attached last.
class KitTransport final : public DeviceTransport {
public:
    explicit KitTransport(const sim::ScannerDescription& scanner);
    ~KitTransport() override;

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

// One simulated scanner on the bus and a kit transport to it.
class KitScannerTest : public ::testing::Test {
protected:
    // In virtual time unless `realClock`.
    KitScannerTest(const sim::ScannerDescription& description, uint32_t serialNumber, bool realClock);
    ~KitScannerTest() override;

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
    std::unique_ptr<KitTransport> transport_;
};

}  // namespace sorvel::test
