// A transport over the USB kit's calls for one simulated scanner, and a fixture with one.
#include "support/transport/KitTransport.h"

#include <cstdio>

#include "support/TestUsbBackend.h"
#include "support/WaitFor.h"

namespace sorvel::test {

namespace {

constexpr DWORD kControlTimeoutMs = 10000;

DWORD SetupLength(const BYTE* setup) { return setup[6] | setup[7] << 8; }

}  // namespace

KitTransport::KitTransport(const sim::ScannerDescription& scanner) {
    const WduMatchEntry match[1] = {{scanner.vendorId, scanner.productId, 0, 0, 0, 0, 0, 0}};
    const WduEventTable events{&KitTransport::Attached, &KitTransport::Detached, nullptr, this};
    if (kit_.IsLoaded() && kit_.WDU_Init(&driver_, match, 1, &events, 0) != WDU_OK) driver_ = nullptr;
}

KitTransport::~KitTransport() {
    if (driver_) kit_.WDU_Uninit(driver_);
}

BOOL KitTransport::Attached(WDU_DEVICE_HANDLE device, WduDeviceInfo*, void* context) {
    auto* self = static_cast<KitTransport*>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->device_ = device;
    return TRUE;
}

void KitTransport::Detached(WDU_DEVICE_HANDLE device, void* context) {
    auto* self = static_cast<KitTransport*>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (self->device_ == device) self->device_ = nullptr;
}

WDU_DEVICE_HANDLE KitTransport::Device() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_;
}

bool KitTransport::WaitForScanner(WDU_DEVICE_HANDLE previous) {
    return WaitFor([&] {
        WDU_DEVICE_HANDLE device = Device();
        return device && device != previous;
    });
}

bool KitTransport::WriteControl(const BYTE* setup, const void* data, DWORD length) {
    DWORD moved = 0;
    lastStatus_ =
        kit_.WDU_TransferDefaultPipe(Device(), 0, 0, const_cast<void*>(data), length, &moved, setup, kControlTimeoutMs);
    return lastStatus_ == WDU_OK && SetupLength(setup) == length;
}

bool KitTransport::ReadControl(const BYTE* setup, void* buffer, DWORD length, DWORD* received) {
    lastStatus_ = kit_.WDU_TransferDefaultPipe(Device(), 1, 0, buffer, length, received, setup, kControlTimeoutMs);
    return lastStatus_ == WDU_OK;
}

bool KitTransport::WriteBulk(DWORD pipe, const void* data, DWORD length, DWORD timeoutMs) {
    DWORD moved = 0;
    lastStatus_ = kit_.WDU_TransferBulk(Device(), pipe, 0, 0, const_cast<void*>(data), length, &moved, timeoutMs);
    return lastStatus_ == WDU_OK;
}

bool KitTransport::ReadBulk(DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received) {
    lastStatus_ = kit_.WDU_TransferBulk(Device(), pipe, 1, 0, buffer, length, received, timeoutMs);
    return lastStatus_ == WDU_OK;
}

bool KitTransport::LastUsbError(DWORD* code) {
    *code = lastStatus_;
    return true;
}

std::string DescribeRequest(const sim::ControlRecord& r) {
    char text[64];
    std::snprintf(text, sizeof text, "{0x%02X, %u, %u, %u, %u}", r.setup.bmRequestType, r.setup.bRequest,
                  r.setup.wValue, r.setup.wIndex, r.setup.wLength);
    return text;
}

void ExpectSeen(const std::vector<sim::ControlRecord>& got, const std::vector<SeenRequest>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const UsbSetupPacket& s = got[i].setup;
        EXPECT_TRUE(s.bmRequestType == want[i].type && s.bRequest == want[i].request && s.wValue == want[i].value &&
                    s.wIndex == want[i].index && s.wLength == want[i].length)
            << DescribeRequest(got[i]);
        if (want[i].type == kVendorOut) {
            EXPECT_EQ(got[i].data, want[i].data) << DescribeRequest(got[i]);
        }
    }
}

KitScannerTest::KitScannerTest(const sim::ScannerDescription& description, uint32_t serialNumber, bool realClock) {
    if (!realClock) {
        installed_.emplace(clock_);
        participant_.emplace(clock_);
    }
    SelectTestUsbBackend();
    id_ = sim::Simulator::Instance().Attach(description, serialNumber);
    transport_ = std::make_unique<KitTransport>(description);
    EXPECT_TRUE(transport_->WaitForScanner());
}

KitScannerTest::~KitScannerTest() {
    transport_.reset();
    sim::Simulator::Instance().DetachAll();
}

std::vector<sim::ControlRecord> KitScannerTest::TakeRequests() {
    return Scanner([](sim::CommonState& s) { return std::exchange(s.requests, {}); });
}

}  // namespace sorvel::test
