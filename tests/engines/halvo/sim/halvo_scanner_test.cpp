// The simulated Halvo scanner through the USB kit: its identity and the attach preparation
// (reset, operations flags, the manufacturing block with the serial number first) on a
// high-speed and a full-speed bus, its return after a reboot with what its board keeps, its
// entries in SORVEL_SIM_SCANNERS, the packets it refuses, its status at rest, and its boot
// loader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engines/halvo/HalvoWireBus.h"
#include "usbkit/UsbSetupPacket.h"

namespace sorvel::test {
namespace {

// The attach preparation as the driver thread runs it; the serial number of the block's first
// word, 0 when the block did not come whole.
uint32_t PrepareScanner(KitTransport& bus, uint16_t operationsFlags, DWORD* received) {
    CWdUtils& kit = bus.Kit();
    WDU_DEVICE_HANDLE device = bus.Device();
    EXPECT_EQ(kit.WDU_ResetDevice(device, 0), WDU_OK);
    DWORD moved = 0;
    const UsbSetupPacket flags{kUsbVendorOut, 96, operationsFlags, 0, 0};
    EXPECT_EQ(
        kit.WDU_TransferDefaultPipe(device, 0, 0, nullptr, 0, &moved, reinterpret_cast<const BYTE*>(&flags), 10000),
        WDU_OK);
    const UsbSetupPacket manufacturing{kUsbVendorOut, 211, 0, 0, 0};
    EXPECT_EQ(kit.WDU_TransferDefaultPipe(device, 0, 0, nullptr, 0, &moved,
                                          reinterpret_cast<const BYTE*>(&manufacturing), 10000),
              WDU_OK);
    uint8_t block[600] = {};
    *received = 0;
    if (kit.WDU_TransferBulk(device, 0x83, 1, 0, block, 528, received, 10000) != WDU_OK || *received != 528) return 0;
    uint32_t serial = 0;
    std::memcpy(&serial, block, 4);
    return serial;
}

class HalvoAttach : public HalvoWireTest, public ::testing::WithParamInterface<const sim::ScannerDescription*> {
protected:
    HalvoAttach() : HalvoWireTest(*GetParam(), 987654321) {}
};

TEST_P(HalvoAttach, PreparationReadsTheSerialNumberFromTheManufacturingBlock) {
    WduDeviceInfo* info = nullptr;
    ASSERT_EQ(transport_->Kit().WDU_GetDeviceInfo(transport_->Device(), &info), WDU_OK);
    EXPECT_EQ(info->vendorId, 0x2F4C);
    EXPECT_EQ(info->productId, 0x0010);
    EXPECT_EQ(info->interfaces[0].pipes[0].maxPacketSize, GetParam()->maxPacketSize);
    transport_->Kit().WDU_PutDeviceInfo(info);

    DWORD received = 0;
    EXPECT_EQ(PrepareScanner(*transport_, 0x77, &received), 987654321u);
    EXPECT_EQ(received, 528u);
    EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.resets; }), 1u);
    EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.settingValues[96]; }), 0x77);

    // The block is on endpoint 0x83 only; the other IN endpoints hold nothing for it.
    uint8_t byte = 0;
    DWORD got = 0;
    const UsbSetupPacket manufacturing{kUsbVendorOut, 211, 0, 0, 0};
    DWORD moved = 0;
    transport_->Kit().WDU_TransferDefaultPipe(transport_->Device(), 0, 0, nullptr, 0, &moved,
                                              reinterpret_cast<const BYTE*>(&manufacturing), 10000);
    EXPECT_EQ(transport_->Kit().WDU_TransferBulk(transport_->Device(), 0x85, 1, 0, &byte, 1, &got, 100),
              WDU_ERR_TIMEOUT);
    EXPECT_EQ(transport_->Kit().WDU_TransferBulk(transport_->Device(), 0x81, 1, 0, &byte, 1, &got, 100), WDU_ERR_STALL)
        << "a Halvo scanner has no endpoint 0x81";
}

INSTANTIATE_TEST_SUITE_P(Speeds, HalvoAttach, ::testing::Values(&sim::kHalvoScanner, &sim::kHalvoFullSpeedScanner),
                         [](const auto& info) { return info.param->maxPacketSize == 512 ? "HighSpeed" : "FullSpeed"; });

class HalvoScannerTest : public HalvoWireTest {};

// Packets whose fields do not fit their request are stalled, and so is an unknown request.
TEST_F(HalvoScannerTest, RefusesPacketsThatDoNotFitTheirRequest) {
    const struct {
        const char* name;
        UsbSetupPacket setup;
    } cases[] = {
        {"request 211 with a value", {kUsbVendorOut, 211, 1, 1, 0}},
        {"photocells with 4 bytes", {kUsbVendorIn, 35, 0, 0, 4}},
        {"E2PROM write below address 8", {kUsbVendorOut, 33, 4, 0, 2}},
        {"E2PROM read past its end", {kUsbVendorIn, 34, 8190, 0, 8}},
        {"FPGA serial without channel 1", {kUsbVendorIn, 66, 0, 0, 1}},
        {"operations flags with bit 7", {kUsbVendorOut, 96, 0x80, 0, 0}},
        {"compression setting 3", {kUsbVendorOut, 128, 0, 0, 4}},
        {"an unknown request", {kUsbVendorIn, 1, 0, 0, 4}},
        {"an OUT request sent as IN", {kUsbVendorIn, 245, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t data[16] = {3, 0, 0, 0};
        DWORD moved = 0;
        EXPECT_EQ(transport_->Kit().WDU_TransferDefaultPipe(transport_->Device(), IsDeviceToHost(c.setup), 0, data,
                                                            c.setup.wLength, &moved,
                                                            reinterpret_cast<const BYTE*>(&c.setup), 10000),
                  WDU_ERR_STALL);
    }
}

// A reboot takes the scanner off the bus; it comes back with its scanner memory and the motor
// table stored in its flash, and without what the host had set.
TEST_F(HalvoScannerTest, ComesBackAfterARebootWithWhatItsBoardKeeps) {
    const uint8_t bytes[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    ASSERT_EQ(commands_->WriteE2Prom(16, bytes, 4), 1);
    ASSERT_EQ(commands_->SendCompressionSettings(2, 1), 1);
    uint8_t table[64] = {42};
    ASSERT_EQ(commands_->SendMotorControlParams(1, 1, table), 1);
    table[0] = 43;
    ASSERT_EQ(commands_->SendMotorControlParams(2, 0, table), 1);
    WDU_DEVICE_HANDLE before = transport_->Device();
    ASSERT_EQ(commands_->RebootBoard(), 1);
    ASSERT_TRUE(transport_->WaitForScanner(before));
    auto scanner = sim::Simulator::Instance().FindSerial(123456789);
    ASSERT_TRUE(scanner);
    id_ = scanner->Id();

    DWORD received = 0;
    EXPECT_EQ(PrepareScanner(*transport_, 0x77, &received), 123456789u);
    uint8_t read[4] = {};
    ASSERT_EQ(commands_->ReadE2Prom(16, read, 4), 1);
    EXPECT_EQ(std::memcmp(read, bytes, 4), 0);
    uint8_t kept[64] = {};
    ASSERT_EQ(commands_->ReadMotorControlParams(1, kept), 1);
    EXPECT_EQ(kept[0], 42);
    ASSERT_EQ(commands_->ReadMotorControlParams(2, kept), 1);
    EXPECT_EQ(kept[0], 0) << "a table not stored in flash is lost";
    EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.reboots + s.settings.count(128); }), 1u);
}

// Its flash blocks: a manufacturing block written with request 210 and the 528 bytes after it
// is the one request 211 gives (its serial number first); request 208 gives the 2112-byte
// historical block on endpoint 0x83; request 209 resets counter group 0 to 2.
TEST_F(HalvoScannerTest, KeepsTheManufacturingBlockItIsSentAndGivesItsHistoricalBlock) {
    CWdUtils& kit = transport_->Kit();
    WDU_DEVICE_HANDLE device = transport_->Device();
    const auto out = [&](uint8_t request, uint16_t value) {
        const UsbSetupPacket setup{kUsbVendorOut, request, value, 0, 0};
        DWORD moved = 0;
        return kit.WDU_TransferDefaultPipe(device, 0, 0, nullptr, 0, &moved, reinterpret_cast<const BYTE*>(&setup),
                                           10000);
    };
    std::vector<uint8_t> block(528, 0x33);
    const uint32_t serial = 555;
    std::memcpy(block.data(), &serial, 4);
    ASSERT_EQ(out(210, 0), WDU_OK);
    DWORD moved = 0;
    ASSERT_EQ(kit.WDU_TransferBulk(device, 0x04, 0, 0, block.data(), 528, &moved, 10000), WDU_OK);
    DWORD received = 0;
    EXPECT_EQ(PrepareScanner(*transport_, 0x77, &received), 555u);

    ASSERT_EQ(out(208, 0), WDU_OK);
    std::vector<uint8_t> historical(4096);
    ASSERT_EQ(kit.WDU_TransferBulk(device, 0x83, 1, 0, historical.data(), 4096, &received, 10000), WDU_OK);
    EXPECT_EQ(received, 2112u);
    EXPECT_EQ(out(209, 2), WDU_OK);
    EXPECT_EQ(out(209, 3), WDU_ERR_STALL);
    EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.historicalResets[2]; }), 1u);
}

// The scanner at rest: idle; with documents in its feeder it says so in its status word and its
// photocell byte.
TEST_F(HalvoScannerTest, StatusTellsAnIdleScannerAndItsFeeder) {
    uint32_t status = 0;
    uint16_t photocells = 0xFF;
    ASSERT_EQ(commands_->ReadSorterStatus(&status), 1);
    ASSERT_EQ(commands_->GetPhotosStatus(&photocells), 1);
    EXPECT_EQ(status, 0x000004u);
    EXPECT_EQ(photocells, 0);
    WDU_DEVICE_HANDLE before = transport_->Device();
    std::string error;
    ASSERT_TRUE(sim::Simulator::Instance().AttachFromSetting("HV:000000777:seed=5:count=3", &error)) << error;
    auto fed = sim::Simulator::Instance().FindSerial(777);
    ASSERT_TRUE(fed);
    EXPECT_STREQ(fed->Description().family, "HV");
    EXPECT_EQ(fed->Inspect([](sim::CommonState& s) { return s.deck.Size(); }), 3u);
    sim::Simulator::Instance().Detach(id_);
    id_ = fed->Id();
    ASSERT_TRUE(transport_->WaitForScanner(before));
    ASSERT_EQ(commands_->ReadSorterStatus(&status), 1);
    ASSERT_EQ(commands_->GetPhotosStatus(&photocells), 1);
    EXPECT_EQ(status, 0x00000Cu) << "idle, a document in the feeder";
    EXPECT_EQ(photocells, 0x02);
}

// A board that runs its boot loader answers the boot loader's version word (top byte 0x01)
// with the installed firmware's text, one start per reboot, then its firmware's word.
TEST_F(HalvoScannerTest, RunsItsBootLoaderForItsBootLoaderStartsThenItsFirmware) {
    Scanner([](sim::HalvoScannerState& s) { return s.bootLoaderStarts = 2; });
    for (uint32_t expected : {0x01000203u, 0x01000203u, sim::kHalvoScanner.firmwareVersion}) {
        SCOPED_TRACE(expected);
        uint32_t version = 0;
        char text[80] = {};
        ASSERT_EQ(commands_->ReadFwVersion(&version, text), 1);
        EXPECT_EQ(version, expected);
        EXPECT_STREQ(text, sim::kHalvoScanner.firmwareText);
        WDU_DEVICE_HANDLE before = transport_->Device();
        ASSERT_EQ(commands_->RebootBoard(), 1);
        ASSERT_TRUE(transport_->WaitForScanner(before));
        id_ = sim::Simulator::Instance().FindSerial(123456789)->Id();
    }
}

TEST(HalvoSimSetting, EntriesAreRefusedWithTheirReason) {
    for (const char* entry : {"HV", "HV:12345678901", "HV:1:seed=x", "HV:1:deck=/no/such/deck"}) {
        SCOPED_TRACE(entry);
        std::string error;
        EXPECT_FALSE(sim::Simulator::Instance().AttachFromSetting(entry, &error));
        EXPECT_NE(error.find(entry), std::string::npos) << error;
    }
    EXPECT_TRUE(sim::Simulator::Instance().Attached().empty());
}

}  // namespace
}  // namespace sorvel::test
