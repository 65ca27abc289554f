// The Lorix USB driver layer at the wire, over the USB kit and the simulated bus: the queries
// the driver thread sends a scanner no device has taken, and the EZ-USB loader's RAM writes,
// CPU control and RAM loader, as the simulated scanner receives them.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lorix/protocol/LorixUsb.h"
#include "lorix/sim/LorixScanner.h"
#include "lorix/usb/EzUsbLoader.h"
#include "lorix/usb/LorixUsbDevice.h"
#include "lorix/usb/LorixUsbDriver.h"
#include "platform/clock.h"
#include "sim/Simulator.h"
#include "support/TestUsbBackend.h"
#include "support/WaitFor.h"
#include "transport/UsbDevice.h"
#include "transport/WdUtils.h"
#include "usbkit/UsbSetupPacket.h"

namespace lorix {
namespace {

using ::testing::ElementsAreArray;

constexpr uint32_t kSerial = 7;

// A control request as the scanner saw it.
struct Seen {
    uint8_t type, request;
    uint16_t value, index, length;
    std::vector<uint8_t> data;  // of an OUT request
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{0x" << std::hex << int{s.type} << ", " << std::dec << int{s.request} << ", 0x" << std::hex << s.value
        << ", " << s.index << ", " << std::dec << s.length << ", " << s.data.size() << " bytes}";
}

class LorixUsbWire : public ::testing::Test {
protected:
    void SetUp() override { sorvel::test::SelectTestUsbBackend(); }
    ~LorixUsbWire() override {
        UsbDevice::closeDriver(0, 1);
        sim::Simulator::Instance().DetachAll();
    }

    // What `read` makes of the driver's table, read under the kit mutex as the driver thread
    // writes it.
    template <typename Read>
    static auto UnderKitMutex(Read read) {
        UsbDriverContext& context = UsbDevice::Context();
        CWdUtils& kit = *UsbDevice::Kit();
        kit.OsMutexLock(context.kitMutex);
        const auto result = read(context.table);
        kit.OsMutexUnlock(context.kitMutex);
        return result;
    }

    // Opens the layer for the Lorix scanners with `description` plugged in and waits until the
    // driver thread has listed it; its kit handle.
    WDU_DEVICE_HANDLE ListedScanner(const sim::ScannerDescription& description = sim::kLorixRunningScanner) {
        sim::Simulator::Instance().Attach(description, kSerial);
        return OpenedAndListed();
    }
    // The same with the scanner already plugged in.
    WDU_DEVICE_HANDLE OpenedAndListed() {
        UsbDevice::SetScannerIdentity(LorixUsbIdentity());
        EXPECT_TRUE(UsbDevice::openDriver(0));
        WDU_DEVICE_HANDLE handle = nullptr;
        EXPECT_TRUE(sorvel::test::WaitFor([&] {
            handle = UnderKitMutex([](const auto& table) {
                WDU_DEVICE_HANDLE listed = nullptr;
                for (const UsbDeviceEntry& entry : table)
                    if (entry.Listed()) listed = entry.device.load();
                return listed;
            });
            return handle != nullptr;
        }));
        return handle;
    }

    // The requests the scanner received since the last call.
    static std::vector<Seen> TakeRequests() {
        return sim::Simulator::Instance().FindSerial(kSerial)->Inspect([](sim::LorixState& s) {
            std::vector<Seen> seen;
            for (const sim::ControlRecord& r : s.requests)
                seen.push_back(
                    {r.setup.bmRequestType, r.setup.bRequest, r.setup.wValue, r.setup.wIndex, r.setup.wLength, r.data});
            s.requests.clear();
            return seen;
        });
    }
    static std::vector<uint8_t> Ram(uint32_t address, uint32_t length) {
        return sim::Simulator::Instance().FindSerial(kSerial)->Inspect([&](sim::LorixState& s) {
            return std::vector<uint8_t>(s.ram.begin() + address, s.ram.begin() + address + length);
        });
    }
};

const std::vector<uint8_t> kVersionFrame = {0x74, 0x02, 0x00, 0x16, 0x00, 0x00, 0xB3, 0x8A, 0x03};
const std::vector<uint8_t> kStatusFrame = {0x72, 0x02, 0x00, 0x02, 0x01, 0x00, 0x9F, 0x75, 0x03};

TEST_F(LorixUsbWire, AScannerRunningTheLorixProgramIsAskedItsVersionTwiceItsStatusAndItsSerial) {
    ASSERT_NE(ListedScanner(), nullptr);
    const Seen version{0x40, 19, 0, 0, 9, kVersionFrame}, versionReply{0xC0, 20, 0, 0, 40, {}};
    const Seen status{0x40, 19, 0, 0, 9, kStatusFrame}, statusReply{0xC0, 20, 0, 0, 12, {}};
    const Seen serial{0xC0, 34, 32, 0, 10, {}};
    // Step 1 accepts 3.8.5.4; step 2 asks again, then the status (bit 30 set) and the serial.
    EXPECT_THAT(TakeRequests(),
                ElementsAreArray({version, versionReply, version, versionReply, status, statusReply, serial}));
    char list[kMaxUsbDevices][11] = {};
    DWORD found = 0;
    ASSERT_TRUE(UsbDevice::getDevices(&list[0][0], kMaxUsbDevices, &found, nullptr));
    ASSERT_EQ(found, 1u);
    EXPECT_STREQ(list[0], "000000007");
}

TEST_F(LorixUsbWire, AVersionReplyWithABrokenCrcIsNotTakenAndTheProgramIsLoadedAgain) {
    sim::Simulator::Instance().Attach(sim::kLorixRunningScanner, kSerial);
    sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
        [](sim::LorixState& s) { return ++s.linkFaults.badCrcReplies; });
    ASSERT_NE(OpenedAndListed(), nullptr);
    // The first version reply is refused, so step 1 loads the Lorix program: CPU control on 0xA0.
    const std::vector<Seen> seen = TakeRequests();
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Seen& r) { return r.request == 0xA0; }));
}

TEST_F(LorixUsbWire, RamWritesGoInTransfersOf64BytesAtTheirAddresses) {
    WDU_DEVICE_HANDLE device = ListedScanner();
    ASSERT_NE(device, nullptr);
    EzUsbLoader loader(*UsbDevice::Kit(), device, true);
    const uint8_t hold = 1;
    ASSERT_TRUE(loader.WriteRam(kCpuControlFx2, 1, &hold, kRequestLoadInternal));
    std::vector<uint8_t> bytes(130);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    const auto slice = [&](size_t from, size_t n) { return std::vector<uint8_t>(&bytes[from], &bytes[from] + n); };
    TakeRequests();
    const struct {
        uint32_t address, length;
        std::vector<Seen> sent;
    } cases[] = {
        {0x0100,
         130,
         {{0x40, 0xA0, 0x0100, 0, 64, slice(0, 64)},
          {0x40, 0xA0, 0x0140, 0, 64, slice(64, 64)},
          {0x40, 0xA0, 0x0180, 0, 2, slice(128, 2)}}},
        {0x0400, 128, {{0x40, 0xA0, 0x0400, 0, 64, slice(0, 64)}, {0x40, 0xA0, 0x0440, 0, 64, slice(64, 64)}}},
        {0x0600, 1, {{0x40, 0xA0, 0x0600, 0, 1, slice(0, 1)}}},
        {0x0800, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_TRUE(loader.WriteRam(c.address, c.length, bytes.data(), kRequestLoadInternal));
        EXPECT_THAT(TakeRequests(), ElementsAreArray(c.sent));
        EXPECT_EQ(Ram(c.address, c.length), slice(0, c.length));
    }
    // Bytes that would pass the end of the address space are not sent at all.
    EXPECT_FALSE(loader.WriteRam(0xFFC0, 130, bytes.data(), kRequestLoadExternal));
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(LorixUsbWire, A33rdScannerIsNotGivenAnEntry) {
    for (uint32_t serial = 100; serial < 133; ++serial)
        sim::Simulator::Instance().Attach(sim::kLorixRunningScanner, serial);
    ASSERT_NE(ListedScanner(), nullptr);
    const auto held = [] {
        return UnderKitMutex([](const auto& table) {
            DWORD listed = 0, attached = 0;
            for (const UsbDeviceEntry& entry : table) {
                listed += entry.Listed();
                attached += entry.device.load() != nullptr;
            }
            return std::pair{listed, attached};
        });
    };
    ASSERT_TRUE(sorvel::test::WaitFor([&] { return held().first == kMaxUsbDevices; }));
    // The 34 scanners' attaches are all behind the kit by now; the table holds 32 of them.
    Sleep(200);
    EXPECT_EQ(held(), (std::pair<DWORD, DWORD>{kMaxUsbDevices, kMaxUsbDevices}));
    EXPECT_EQ(UnderKitMutex([](const auto& table) { return table[kMaxUsbDevices - 1].uniqueId; }), 32);
}

TEST_F(LorixUsbWire, AClaimedScannersControlOutNeedsDataAndItsBulkReadsGoOnFourInPipes) {
    LorixUsbDevice usb;
    const UsbSetupPacket setup{kUsbVendorOut, 44, 0, 0, 0};
    const BYTE data[4] = {1, 2, 3, 4};
    // Nothing claimed yet: refused without a USB error.
    EXPECT_FALSE(usb.WriteControl(reinterpret_cast<const BYTE*>(&setup), data, sizeof data));
    EXPECT_EQ(usb.LastUsbError(), 0u);
    ASSERT_NE(ListedScanner(), nullptr);
    DWORD packet = 0;
    ASSERT_TRUE(usb.connectToDevice("000000007", &packet, nullptr));
    UsbDevice::SetTransferTimeout(100);
    TakeRequests();
    EXPECT_FALSE(usb.WriteControl(reinterpret_cast<const BYTE*>(&setup), data, 0));
    EXPECT_EQ(usb.LastUsbError(), 9u);
    EXPECT_TRUE(TakeRequests().empty());
    BYTE buffer[8] = {};
    DWORD count = 99;
    EXPECT_FALSE(usb.ReadBulk(4, buffer, sizeof buffer, 512, &count));
    EXPECT_EQ(usb.LastUsbError(), 8u);
    EXPECT_EQ(count, 99u);
    for (DWORD type = 0; type < LorixUsbDevice::kInPipes; ++type) {
        SCOPED_TRACE(type);
        const DWORD pipe = 0x82 + 2 * type;
        sim::Simulator::Instance().FindSerial(kSerial)->Inspect([&](sim::LorixState& s) {
            s.StageOn(pipe, 0, 0);
            s.bulkIn.assign({static_cast<uint8_t>(type), 5, 6});
            return 0;
        });
        // Another pipe's read finds nothing and times out, the count left as it was.
        count = 99;
        EXPECT_FALSE(usb.ReadBulk((type + 1) % LorixUsbDevice::kInPipes, buffer, sizeof buffer, 512, &count));
        EXPECT_EQ(count, 99u);
        ASSERT_TRUE(usb.ReadBulk(type, buffer, sizeof buffer, 512, &count));
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(buffer[0], type);
    }
    usb.disconnectFromDevice("000000007", 0);
}

// The requests of a download in order, by kind: the CPU held or let run, a write of the loader
// or of internal RAM (0xA0) and a write of external RAM (0xA3), each with its address.
std::vector<std::string> Kinds(const std::vector<Seen>& seen) {
    std::vector<std::string> kinds;
    for (const Seen& s : seen) {
        char text[32];
        if (s.request == kRequestLoadInternal && s.value == kCpuControlFx2 && s.data.size() == 1)
            std::snprintf(text, sizeof text, s.data[0] ? "hold" : "run");
        else std::snprintf(text, sizeof text, "%02X@%04X+%u", s.request, s.value, s.length);
        kinds.push_back(text);
    }
    return kinds;
}

TEST_F(LorixUsbWire, AProgramBelow0x2000GoesWithTheCpuHeldAndWithoutTheRamLoader) {
    WDU_DEVICE_HANDLE device = ListedScanner();
    ASSERT_NE(device, nullptr);
    TakeRequests();
    const std::string text = ":0400100001020304E2\r\n:00000001FF\r\n";
    ASSERT_TRUE(EzUsbLoader(*UsbDevice::Kit(), device, true).DownloadFirmware(text.data(), text.size()));
    EXPECT_THAT(Kinds(TakeRequests()), ElementsAreArray({"hold", "A0@0010+4", "run"}));
    EXPECT_EQ(Ram(0x10, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(LorixUsbWire, AProgramAbove0x1FFFGoesThroughTheRamLoaderFirst) {
    WDU_DEVICE_HANDLE device = ListedScanner();
    ASSERT_NE(device, nullptr);
    TakeRequests();
    const std::string text = ":0200100055AAEF\r\n:03200000010203D7\r\n:00000001FF\r\n";
    ASSERT_TRUE(EzUsbLoader(*UsbDevice::Kit(), device, true).DownloadFirmware(text.data(), text.size()));
    // The loader's three runs of consecutive records (1200, 1200 and 1077 bytes) in writes of 64
    // bytes with the CPU held, the loader let run, the external part, then the internal part.
    std::vector<std::string> expected = {"hold"};
    for (const auto& [start, length] : {std::pair{0u, 1200u}, {1256u, 1200u}, {2513u, 1077u}})
        for (uint32_t at = 0; at < length; at += 64) {
            char text[32];
            std::snprintf(text, sizeof text, "A0@%04X+%u", start + at, std::min(64u, length - at));
            expected.push_back(text);
        }
    expected.insert(expected.end(), {"run", "A3@2000+3", "hold", "A0@0010+2", "run"});
    EXPECT_THAT(Kinds(TakeRequests()), ElementsAreArray(expected));
    EXPECT_EQ(Ram(0x2000, 3), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(LorixUsbWire, ATextThatDoesNotReadWholeSendsNothing) {
    WDU_DEVICE_HANDLE device = ListedScanner();
    ASSERT_NE(device, nullptr);
    TakeRequests();
    // Its second record's checksum is wrong.
    const std::string text = ":03200000010203D7\r\n:0200100055AA00\r\n:00000001FF\r\n";
    EXPECT_FALSE(EzUsbLoader(*UsbDevice::Kit(), device, true).DownloadFirmware(text.data(), text.size()));
    EXPECT_TRUE(TakeRequests().empty());
}

}  // namespace
}  // namespace lorix
