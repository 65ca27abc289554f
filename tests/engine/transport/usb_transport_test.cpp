// The USB transport end to end: the driver layer over the real kit library (sim back end) and
// the simulated scanners, direct and through the relay, with faults on the bus.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "support/transport/SimBus.h"
#include "transport/UsbDevice.h"
#include "common/OsPwrMsgWindow.h"
#include "quirn/protocol/Requests.h"
#include "usbkit/wd_utils.h"
#include "quirn/sim/QuirnScanner.h"

namespace sorvel::test {
namespace {

using sim::Fault;
using sim::FaultKind;
using sim::FaultRule;
using sim::FaultTarget;

class UsbTransport : public SimBusTest {};

TEST_F(UsbTransport, ListsConnectsReadsStatusDirectAndThroughRelayAndSeesDetach) {
    const uint64_t first = Attach(123456789);
    const uint64_t second = Attach(1234);
    Scanner(first)->Inspect([](sim::ScannerState& s) { s.statusWord = 0x01C0A5A4; });
    OpenDriver();
    EXPECT_EQ(WaitForListed(2), (std::vector<std::string>{"123456789", "000001234"}));

    auto direct = Connect("123456789", Path::Direct);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->MaxPacketSize(), 512u);
    ASSERT_EQ(direct->ReadSorterStatus(__LINE__), 1);
    auto relayed = Connect("123456789", Path::Relay);
    ASSERT_TRUE(relayed);
    ASSERT_EQ(relayed->ReadSorterStatus(__LINE__), 1);
    EXPECT_EQ(direct->StatusWord(), 0x01C0A5A4u);
    EXPECT_EQ(relayed->StatusWord(), direct->StatusWord());

    ASSERT_TRUE(sim::Simulator::Instance().Detach(first));
    EXPECT_EQ(WaitForListed(1), (std::vector<std::string>{"000001234"}));
    EXPECT_FALSE(direct->Transport().IsScannerAttached());
    EXPECT_EQ(direct->ReadSorterStatus(__LINE__), 0);
    EXPECT_EQ(direct->GetDeviceError(), kDeviceErrorUsbCommunication);
    EXPECT_EQ(relayed->ReadSorterStatus(__LINE__), 0);
    (void)second;
}

TEST_F(UsbTransport, HoldsThirtyTwoScannersAndRefusesTheThirtyThird) {
    for (uint32_t n = 1; n <= kMaxUsbDevices + 1; ++n) Attach(n);
    OpenDriver();
    const std::vector<std::string> listed = WaitForListed(kMaxUsbDevices);
    ASSERT_EQ(listed.size(), kMaxUsbDevices);
    EXPECT_EQ(listed.front(), "000000001");
    EXPECT_EQ(listed.back(), "000000032");
}

// The serial-number block is read again, 100 ms apart, while it comes short; a scanner whose
// block never comes whole is never listed (its serial number would be made up).
TEST_F(UsbTransport, SerialNumberReadRetriesShortBlocksAndNeverListsAPartialOne) {
    const uint64_t flaky = Attach(1234);
    Scanner(flaky)->Faults().Add({FaultTarget::Bulk(0x81), Fault{FaultKind::ShortRead, 100}, 0, 3});
    const uint64_t broken = Attach(5678);
    Scanner(broken)->Faults().Add({FaultTarget::Bulk(0x81), Fault{FaultKind::ShortRead, 2}, 0, 0});
    OpenDriver();
    EXPECT_EQ(WaitForListed(1), (std::vector<std::string>{"000001234"}));
    EXPECT_EQ(Scanner(flaky)->Inspect([](sim::ScannerState& s) {
        size_t serialRequests = 0;
        for (const auto& r : s.requests) serialRequests += r.setup.bRequest == 81;
        return serialRequests;
    }),
              4u);
    Sleep(5000);
    EXPECT_EQ(WaitForListed(1).size(), 1u);
}

TEST_F(UsbTransport, AnySerialTakesTheFirstListedScannerAndFailsWhenItIsClaimed) {
    Attach(111);
    Attach(222);
    OpenDriver();
    ASSERT_EQ(WaitForListed(2).size(), 2u);
    CSorterDevice first(nullptr);
    ASSERT_EQ(first.UsbConnect(), 1);
    first.SetConnected(true);
    EXPECT_STREQ(dynamic_cast<CDirectTransport&>(first.Transport()).Usb().SerialNumber(), "000000111");
    EXPECT_EQ(first.NumericSerial(), 111u) << "a device made without a serial number takes the scanner's";
    auto second = std::make_unique<CSorterDevice>("0");
    EXPECT_EQ(second->UsbConnect(), 0);
    EXPECT_EQ(LastUsbError(*second), kUsbErrorInternal);
    auto byName = Connect("000000222", Path::Direct);
    EXPECT_TRUE(byName);
}

// A later attach makes the driver thread read the new scanner; the one a device object holds
// is not reset under its feet.
TEST_F(UsbTransport, AttachDoesNotResetAClaimedScanner) {
    const uint64_t held = Attach(111);
    OpenDriver();
    ASSERT_EQ(WaitForListed(1).size(), 1u);
    auto device = Connect("000000111", Path::Direct);
    ASSERT_TRUE(device);
    const uint32_t resets = Scanner(held)->Inspect([](sim::ScannerState& s) { return s.resets; });
    Attach(222);
    ASSERT_EQ(WaitForListed(2).size(), 2u);
    EXPECT_EQ(Scanner(held)->Inspect([](sim::ScannerState& s) { return s.resets; }), resets);
    EXPECT_EQ(device->ReadSorterStatus(__LINE__), 1);
}

// The endpoints an interface gives its transfers: its first bulk IN and OUT endpoint when it has
// one or two, none (the family's pipe numbering) when it has more.
TEST(BulkEndpoints, AreTheInterfacesOwnOnlyWhenItHasOneOrTwo) {
    struct Case {
        std::vector<WduPipe> pipes;
        DWORD in, out;
    };
    const Case cases[] = {
        {{{0x81, 512, WDU_PIPE_BULK}, {0x01, 512, WDU_PIPE_BULK}}, 0x81, 0x01},
        {{{0x02, 64, WDU_PIPE_BULK}, {0x83, 64, WDU_PIPE_BULK}}, 0x83, 0x02},
        {{{0x83, 512, WDU_PIPE_BULK}}, 0x83, 0},
        {{{0x83, 512, WDU_PIPE_INTERRUPT}, {0x04, 512, WDU_PIPE_BULK}}, 0, 0x04},
        {{{0x82, 512, WDU_PIPE_BULK}, {0x83, 512, WDU_PIPE_BULK}}, 0x82, 0},
        {{{0x82, 512, WDU_PIPE_BULK}, {0x02, 512, WDU_PIPE_BULK}, {0x83, 512, WDU_PIPE_BULK}}, 0, 0},
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        WduInterface active{};
        active.pipeCount = static_cast<DWORD>(c.pipes.size());
        std::copy(c.pipes.begin(), c.pipes.end(), active.pipes);
        const BulkEndpoints found = BulkEndpointsOf(active);
        SCOPED_TRACE(c.pipes.size());
        EXPECT_EQ(found.in, c.in);
        EXPECT_EQ(found.out, c.out);
    }
}

// A scanner whose interface has two bulk endpoints takes every transfer on them: the driver
// thread reads its serial number on its IN endpoint, and a device's writes on any pipe go to its
// OUT endpoint (the scanner stalls every other endpoint).
TEST_F(UsbTransport, AnInterfaceOfTwoEndpointsCarriesEveryTransferOnThem) {
    static constexpr uint8_t kEndpoints[] = {0x83, 0x04};
    static constexpr sim::ScannerDescription kTwoEndpoints = [] {
        sim::ScannerDescription d = sim::kQuirnScanner;
        d.bulkEndpoints = kEndpoints;
        d.bulkEndpointCount = 2;
        return d;
    }();
    const uint64_t id = Attach(4242, kTwoEndpoints);
    OpenDriver();
    EXPECT_EQ(WaitForListed(1), (std::vector<std::string>{"000004242"}));
    auto device = Connect("000004242", Path::Direct);
    ASSERT_TRUE(device);
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_TRUE(device->Transport().WriteBulk(0x02, bytes, sizeof bytes, 1000));
    EXPECT_EQ(Scanner(id)->Inspect([](sim::ScannerState& s) { return s.bulkOut; }),
              std::vector<uint8_t>(std::begin(bytes), std::end(bytes)));
}

// A device let go for a suspension lets the driver thread close the kit; after the resume the
// kit reports the scanner again and the driver thread reads it after a hard reset.
TEST_F(UsbTransport, SuspensionClosesTheKitAndTheResumeListsTheScannerAgain) {
    COsPwrMsgWindow window("Quirn");
    UsbDevice::SetPowerWindow(&window);
    const uint64_t id = Attach(8080);
    OpenDriver();
    ASSERT_EQ(WaitForListed(1).size(), 1u);
    auto device = Connect("000008080", Path::Direct);
    ASSERT_TRUE(device);
    window.SetOsSuspended(1);
    device->UsbDisconnect(1, 1, 1);
    EXPECT_TRUE(WaitUntil([] { return !UsbDevice::IsDriverOpen(); }));
    window.SetOsSuspended(0);
    EXPECT_EQ(WaitForListed(1), (std::vector<std::string>{"000008080"}));
    EXPECT_EQ(Scanner(id)->Inspect([](sim::ScannerState& s) { return s.hardResets; }), 1u);
    EXPECT_TRUE(Connect("000008080", Path::Direct));
    UsbDevice::closeDriver(0, 1);  // before the window goes
    UsbDevice::SetPowerWindow(nullptr);
}

// Closing the layer while the driver thread lets a new scanner settle after its reset ends the
// wait at once, before the serial-number request; the layer opens again with a new thread,
// which reads the scanner.
TEST_F(UsbTransport, ClosingDuringTheResetSettleEndsTheDriverThreadAndTheLayerOpensAgain) {
    platform::ScopedParticipant me(clock_);  // virtual time moves only while this test waits
    const uint64_t id = Attach(4242);
    // The scanner's arrival is on the bus before the layer opens: an emulated bus that announced
    // it while the layer closed would find the layer's listener gone under its send (and end the
    // program).
    SettleBus();
    OpenDriver();
    ASSERT_TRUE(WaitUntil([] { return UsbDevice::Context().table[0].device.load() != nullptr; }));
    Sleep(100);  // the driver thread is in its 1000 ms settle now
    const uint64_t closing = clock_.NowMs();
    EXPECT_EQ(UsbDevice::closeDriver(0, 0), 1);
    EXPECT_LT(clock_.NowMs() - closing, 900u) << "the settle was waited out";
    EXPECT_FALSE(UsbDevice::DriverThreadStarted());
    const auto serialRequests = [&] {
        return Scanner(id)->Inspect([](sim::ScannerState& s) {
            size_t count = 0;
            for (const auto& r : s.requests) count += r.setup.bRequest == quirn::kReadSerialNumber;
            return count;
        });
    };
    EXPECT_EQ(serialRequests(), 0u);
    OpenDriver();
    EXPECT_EQ(WaitForListed(1), (std::vector<std::string>{"000004242"}));
    EXPECT_EQ(serialRequests(), 1u);
}

TEST_F(UsbTransport, UnknownPacketSizeRefusesTheConnection) {
    sim::ScannerDescription odd = sim::kQuirnScanner;
    odd.maxPacketSize = 256;
    Attach(777, odd);
    OpenDriver();
    ASSERT_EQ(WaitForListed(1).size(), 1u);
    EXPECT_FALSE(Connect("000000777", Path::Direct));
}

// A transfer that waits for its pipe while the claim is given up (the polling thread's
// disconnection against a shut-down's request) is not sent: the claim it found before the wait
// is looked at again under the pipe's lock, which the disconnection takes too.
TEST_F(UsbTransport, ATransferWaitingForItsPipeWhileTheClaimGoesIsNotSent) {
    const uint64_t id = Attach(4343);
    OpenDriver();
    ASSERT_EQ(WaitForListed(1).size(), 1u);
    auto device = Connect("000004343", Path::Direct);
    ASSERT_TRUE(device);
    UsbDeviceLinux& usb = dynamic_cast<CDirectTransport&>(device->Transport()).Usb();
    const auto requests = [&] { return Scanner(id)->Inspect([](sim::ScannerState& s) { return s.requests.size(); }); };
    const size_t before = requests();
    // The threads that wait on the clock now; the reader below is one more once it waits for
    // the control pipe, which this thread holds.
    size_t waiting = 0;
    while (clock_.WaitForWaiters(waiting + 1, 0)) ++waiting;
    usb.LockControl();
    std::atomic<int> read{-1};
    std::thread reader([&] {
        BYTE setup[8];
        UsbDeviceLinux::BuildSetupPacket(setup, false, 1, 0, 0, 4);
        BYTE status[4];
        DWORD received = 0;
        read = usb.ReadControl(setup, status, sizeof status, &received);
    });
    EXPECT_TRUE(clock_.WaitForWaiters(waiting + 1, 30000));
    usb.disconnectFromDevice("000004343", 0);
    usb.UnlockControl();
    reader.join();
    EXPECT_EQ(read, 0);
    EXPECT_EQ(requests(), before) << "a request reached the scanner after its claim was given up";
    EXPECT_FALSE(usb.IsDeviceAttached());
}

struct FaultCase {
    const char* name;
    FaultRule rule;
    // 0: ReadSorterStatus, 1: SendDeviceFeatures, 2: ReadAcquiredData of 8192 front bytes.
    int command;
    int result;
    DWORD usbError;
    size_t traps;
    uint32_t received;  // ReadAcquiredData only
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const FaultCase kFaults[] = {
    {"control read time-out", {FaultTarget::ControlIn(1), Fault{FaultKind::Timeout}}, 0, 0, kUsbErrorReadControl, 0, 0},
    {"control read stall", {FaultTarget::ControlIn(1), Fault{FaultKind::Stall}}, 0, 0, kUsbErrorReadControl, 0, 0},
    {"transaction errors, three tries",
     {FaultTarget::ControlIn(1), Fault{FaultKind::KitError, 0, WDU_ERR_TRANSACTION}, 0, 3},
     0,
     0,
     kUsbErrorReadControl,
     3,
     0},
    {"transaction error, second try works",
     {FaultTarget::ControlIn(1), Fault{FaultKind::KitError, 0, WDU_ERR_TRANSACTION}, 0, 1},
     0,
     1,
     kUsbErrorReadControl,
     1,
     0},
    {"short status reply", {FaultTarget::ControlIn(1), Fault{FaultKind::ShortRead, 2}}, 0, 0, 0, 0, 0},
    {"control write stall", {FaultTarget::ControlOut(122), Fault{FaultKind::Stall}}, 1, 0, kUsbErrorWriteControl, 2, 0},
    {"bulk read time-out", {FaultTarget::Bulk(0x81), Fault{FaultKind::Timeout}}, 2, 0, kUsbErrorReadBulk, 2, 0},
    {"short bulk read", {FaultTarget::Bulk(0x81), Fault{FaultKind::ShortRead, 1000}}, 2, 1, 0, 0, 1000},
    {"unplugged in a bulk read",
     {FaultTarget::Bulk(0x81), Fault{FaultKind::Disconnect, 4096}},
     2,
     0,
     kUsbErrorReadBulk,
     2,
     4096},
};

class UsbFaults : public SimBusTest, public ::testing::WithParamInterface<FaultCase> {};

constexpr DWORD kHeldRequestLimitMs = 1000;

TEST_P(UsbFaults, GiveTheUsbErrorAndLoseNothing) {
    const FaultCase& c = GetParam();
    const uint64_t id = Attach(4242);
    const sim::Document document = sim::MakeDocument(sim::Document::Kind::Cheque, 10, 100, 7);
    Scanner(id)->Inspect([&](sim::ScannerState& s) { s.deck.Add(document); });
    OpenDriver();
    ASSERT_EQ(WaitForListed(1).size(), 1u);
    auto device = Connect("000004242", Path::Direct);
    ASSERT_TRUE(device);
    Scanner(id)->Faults().Add(c.rule);
    std::vector<uint8_t> buffer(8192, 0xEE);
    uint32_t received = 0;
    int result = 0;
    // The scanner holds a timed-out request until the kit's limit ends it: the libusb back end
    // counts that limit on the real clock, and a short one for the command keeps the row quick.
    // Every other transfer keeps the kit's own limit, which a loaded machine stays well within.
    const DWORD limit = UsbDevice::TransferTimeout();
    if (c.rule.fault.kind == FaultKind::Timeout) UsbDevice::SetTransferTimeout(kHeldRequestLimitMs);
    switch (c.command) {
        case 0: result = device->ReadSorterStatus(__LINE__); break;
        case 1: result = device->SendDeviceFeatures(); break;
        default: result = device->ReadAcquiredData(1, 0, buffer.data(), 8192, &received); break;
    }
    UsbDevice::SetTransferTimeout(limit);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(LastUsbError(*device), c.usbError);
    EXPECT_EQ(device->GetDeviceError(), c.result ? kDeviceErrorNone : kDeviceErrorUsbCommunication);
    EXPECT_EQ(traps_.Traps().size(), c.traps);
    if (c.command != 2) return;
    EXPECT_EQ(received, c.received);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + received, document.front.begin()));
    if (c.rule.fault.kind == FaultKind::Disconnect) {
        EXPECT_TRUE(WaitUntil([&] { return !device->Transport().IsScannerAttached(); }));
        return;
    }
    // What the scanner still holds is left for the next read.
    const size_t left = Scanner(id)->Inspect([](sim::ScannerState& s) { return s.bulkIn.size(); });
    EXPECT_EQ(left, 8192u - received);
}

INSTANTIATE_TEST_SUITE_P(Bus, UsbFaults, ::testing::ValuesIn(kFaults), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST_F(UsbTransport, RelayedFaultFailsTheCommandAndTheServiceKeepsTheUsbError) {
    const uint64_t id = Attach(9090);
    auto device = Connect("000009090", Path::Relay);
    ASSERT_TRUE(device);
    Scanner(id)->Faults().Add({FaultTarget::ControlIn(1), Fault{FaultKind::Timeout}});
    EXPECT_EQ(device->ReadSorterStatus(__LINE__), 0);
    EXPECT_EQ(device->GetDeviceError(), kDeviceErrorUsbCommunication);
    DWORD usbError = 0;
    ASSERT_TRUE(relay_->LastUsbError(0, &usbError));
    EXPECT_EQ(usbError, kUsbErrorReadControl);
    EXPECT_EQ(device->ReadSorterStatus(__LINE__), 1);
}

}  // namespace
}  // namespace sorvel::test
