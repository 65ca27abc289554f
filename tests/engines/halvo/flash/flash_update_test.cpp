// The Halvo flash access and firmware update on the simulated scanner through the USB kit: the
// requests and bytes each flash operation sends, the PROM status waits, and the update at
// connection with the firmware package library: a scanner with 02.00.01 is offered the
// package, which is merged into its flash, programmed and started after the reboot, while a
// power cut or a damaged package leaves it starting its old firmware.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corvanupd/CorvanUpd.h"
#include "engines/halvo/HalvoWireBus.h"
#include "flash/FirmwareImage.h"
#include "halvo/flash/HalvoFirmwareUpdate.h"
#include "halvo/flash/HalvoFlashImage.h"
#include "halvo/sim/HalvoFlashMaker.h"
#include "support/LogCapture.h"

namespace sorvel::test {
namespace {

using halvo::CHalvoFirmwareUpdate;

constexpr uint8_t OUT = kVendorOut;
constexpr uint8_t IN = kVendorIn;
constexpr uint32_t kSerial = 123456789;

// The device face the update reads: what the scanner's version request gave, the settings and
// the package library's entry.
class UpdateOwner final : public halvo::FirmwareUpdateOwner {
public:
    uint32_t DeviceVariant() const override { return variant; }
    bool SaveFlash() const override { return false; }
    uint32_t FirmwareVersion() const override { return version; }
    std::string FirmwareText() const override { return text; }
    std::string SerialText() const override { return "123456789"; }
    uint32_t UpdateMessageLevel() const override { return 0; }
    halvo::UpdatePackageFn UpdatePackage() const override { return package; }
    bool ResetBoardAfterUpdate() const override { return false; }

    uint32_t variant = 1;
    uint32_t version = 0;
    std::string text;
    halvo::UpdatePackageFn package = &GetUpdatePackage;
};

class HalvoFlashTest : public HalvoWireTest {
protected:
    explicit HalvoFlashTest(const sim::ScannerDescription& description = sim::kHalvoUpdatableScanner)
        : HalvoWireTest(description, kSerial) {
        ReadVersion();
        TakeRequests();
    }

    // The version request of the scanner now on the bus, as the device reads it at connection.
    void ReadVersion() {
        char description[80] = {};
        ASSERT_EQ(commands_->ReadFwVersion(&owner.version, description), 1);
        const uint32_t v = owner.version;
        char text[160];
        std::snprintf(text, sizeof text, "_FW_ %02u.%02u.%02u (%u) : %s", v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF,
                      v >> 24, description);
        owner.text = text;
    }

    // Waits for the board restarted since `before` was on the bus and reads its version.
    void Reconnect(WDU_DEVICE_HANDLE before) {
        ASSERT_TRUE(transport_->WaitForScanner(before));
        id_ = sim::Simulator::Instance().FindSerial(kSerial)->Id();
        ReadVersion();
    }

    UpdateOwner owner;
    CHalvoFirmwareUpdate update_{*commands_, owner};
};

TEST_F(HalvoFlashTest, FlashCommandsAndWritesSendTheirRequestsAndWholePages) {
    EXPECT_EQ(update_.Access().FPGASendFlashCommand(halvo::kFlashRead, 2048, 7), 1);
    EXPECT_EQ(update_.Access().FPGASendFlashCommand(halvo::kFlashProgram, 0, 0), 0);  // nothing received
    EXPECT_EQ(update_.Access().FPGASendFlashCommand(halvo::kPromStatus, 0, 0), 0);
    EXPECT_EQ(update_.Access().FPGASendFlashCommand(213, 0, 0), 0);
    ExpectSeen(TakeRequests(), {{OUT, 212, 2048, 0, 0}, {OUT, 236, 0, 0, 0}});
    ASSERT_EQ(owner_->usbTraps.size(), 1u);
    EXPECT_EQ(owner_->usbTraps[0].text, "FPGASendFlashCommand(236,0,0)");

    // What goes on the bulk OUT pipe: whole pages, the variant's megabyte, the caller's bytes
    // followed by zeros from a copy.
    struct Case {
        const char* name;
        uint32_t variant, size;
        uint16_t pages;
        uint32_t sent;
    };
    const Case cases[] = {
        {"the full image to a variant-0 board", 0, 0x108000, 2048, 1081344},
        {"1000 bytes to a variant-0 board", 0, 1000, 2, 1056},
        {"1000 bytes to a variant-1 board", 1, 1000, 2, 0x100000},
        {"a page and a byte to another variant", 2, 529, 2, 529},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.variant = c.variant;
        std::vector<uint8_t> data(c.size);
        for (uint32_t i = 0; i < c.size; ++i) data[i] = static_cast<uint8_t>(i % 251 + 1);
        Scanner([](sim::HalvoScannerState& s) { return s.bulkOut.clear(), 0; });
        ASSERT_EQ(update_.Access().FlashSendData(data.data(), c.size), 1);
        ExpectSeen(TakeRequests(), {{OUT, 226, 0, c.pages, 0}});
        const std::vector<uint8_t> sent = Scanner([](sim::HalvoScannerState& s) { return s.bulkOut; });
        ASSERT_EQ(sent.size(), c.sent);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + std::min(c.size, c.sent), sent.begin()));
        EXPECT_TRUE(std::all_of(sent.begin() + std::min(c.size, c.sent), sent.end(), [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(update_.Access().FlashSendData(nullptr, 10), 0);
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(HalvoFlashTest, TheProgrammingWaitEndsWithTheScannersOutcome) {
    const std::vector<uint8_t> flash = Scanner([](sim::HalvoScannerState& s) { return s.flash.contents; });
    struct Case {
        const char* name;
        uint8_t outcome;
        int result;
        const char* line;
    };
    const Case cases[] = {
        {"finished", 5, 1, "-FlashWaitForProgrammingEnd successful (5)"},
        {"failed", 4, 0, "-FlashWaitForProgrammingEnd flash programming failed !!!"},
        {"an invalid status", 9, 0, "-FlashWaitForProgrammingEnd Invalid PROM Status (9)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scanner([&](sim::HalvoScannerState& s) { return s.flash.nextOutcome = c.outcome, 0; });
        LogCapture log;
        const uint64_t started = platform::NowMs();
        EXPECT_EQ(update_.Access().FPGAWriteFlash(flash.data(), static_cast<uint32_t>(flash.size()), 1), c.result);
        EXPECT_TRUE(!log.Matching(c.line).empty());
        std::vector<SeenRequest> want = {{OUT, 226, 0, 1986, 0}, {OUT, 227, 0, 0, 0}};
        // 1, 2, 3 and the outcome: four polls 250 ms apart.
        for (int poll = 0; poll < 4; ++poll) want.push_back({IN, 237, 0, 0, 1});
        if (c.result) want.push_back({OUT, 100, 0, 0, 0});
        ExpectSeen(TakeRequests(), want);
        EXPECT_GE(platform::NowMs() - started, 1000u);
        EXPECT_LT(platform::NowMs() - started, 1250u);
        clock_.Advance(3000);  // the outcome's time passes
    }
    // A status that cannot be read ends the wait after 11 polls in a row.
    Model()->Faults().Add({sim::FaultTarget::ControlIn(halvo::kPromStatus), {sim::FaultKind::Stall}, 0, 0});
    LogCapture log;
    const uint64_t started = platform::NowMs();
    EXPECT_EQ(update_.Access().FPGAWriteFlash(flash.data(), static_cast<uint32_t>(flash.size()), 0), 0);
    EXPECT_TRUE(!log.Matching("-FlashWaitForProgrammingEnd failed to get prom status").empty());
    EXPECT_GE(platform::NowMs() - started, 11 * 250u);
    EXPECT_LT(platform::NowMs() - started, 12 * 250u);
}

TEST_F(HalvoFlashTest, AScannerWith020001IsUpdatedTo020003AndStartsIt) {
    ASSERT_EQ(owner.version, 0x02020001u);
    // The board that is updated leaves the bus when it reboots.
    const std::shared_ptr<sim::ScannerModel> board = Model();
    const WDU_DEVICE_HANDLE handle = transport_->Device();
    LogCapture log;
    ASSERT_EQ(update_.CheckForFirmwareUpgrade(), 1);
    EXPECT_TRUE(update_.RebootPending());
    EXPECT_TRUE(
        !log.Matching("-CheckForFirmwareUpgrade: FW will be updated from ver. 02020001 to ver. 02020003").empty());
    EXPECT_TRUE(!log.Matching("-FlashWaitForProgrammingEnd successful (5)").empty());
    EXPECT_TRUE(!log.Matching("-CheckForFirmwareUpgrade: FLASH upgrade successful").empty());
    std::vector<uint8_t> order;
    board->Inspect([&](sim::CommonState& s) {
        for (const sim::ControlRecord& r : s.requests) order.push_back(r.setup.bRequest);
        return 0;
    });
    EXPECT_EQ(order, (std::vector<uint8_t>{212, 226, 227, 237, 237, 237, 237, 100, 70}));

    Reconnect(handle);
    EXPECT_EQ(owner.version, 0x02020003u);
    EXPECT_NE(owner.text.find("HV-APP 02.00.03"), std::string::npos);
    // The package's ranges came in, the scanner's own bytes stayed.
    Scanner([](sim::HalvoScannerState& s) {
        const std::vector<uint8_t> factory = sim::MakeHalvoFlash(0x100000, 0x02020001);
        EXPECT_TRUE(std::equal(factory.begin(), factory.begin() + 0x10000, s.flash.contents.begin()));
        EXPECT_TRUE(
            std::equal(factory.begin() + 0x50000, factory.begin() + 0x60000, s.flash.contents.begin() + 0x50000));
        EXPECT_EQ(sim::BootedFirmware(s.flash.contents), 0x02020003u);
        return 0;
    });
    // Now up to date: nothing more is written.
    TakeRequests();
    EXPECT_EQ(update_.CheckForFirmwareUpgrade(), 0);
    EXPECT_FALSE(update_.RebootPending());
    ExpectSeen(TakeRequests(), {{OUT, 212, 2048, 0, 0}});
}

TEST_F(HalvoFlashTest, APowerCutLeavesTheOldFirmwareToStart) {
    struct Case {
        const char* name;
        sim::FaultTarget target;
        uint32_t skip;
    };
    const Case cases[] = {
        {"in the middle of the write", sim::FaultTarget::Bulk(0x04), 0},
        {"during the programming", sim::FaultTarget::ControlIn(halvo::kPromStatus), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model()->Faults().Add({c.target, {sim::FaultKind::PowerCut, 0x80000}, c.skip, 1});
        const WDU_DEVICE_HANDLE handle = transport_->Device();
        EXPECT_EQ(update_.CheckForFirmwareUpgrade(), 0);
        EXPECT_FALSE(update_.RebootPending());
        Reconnect(handle);
        EXPECT_EQ(owner.version, 0x02020001u);
        EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return sim::BootedFirmware(s.flash.contents); }),
                  0x02020001u);
    }
}

// The library's package with one byte changed at `at`, offered as the real one is.
std::vector<uint8_t> g_damaged;
int DamagedPackage(uint32_t type, const char* device, const char* version, uint32_t fpga, uint32_t* newFirmware,
                   uint32_t* newFpga, uint8_t** image, uint32_t* size, void** params, uint32_t* count, void* context,
                   uint32_t contextSize) {
    if (!GetUpdatePackage(type, device, version, fpga, newFirmware, newFpga, image, size, params, count, context,
                          contextSize))
        return 0;
    g_damaged.assign(*image, *image + *size);
    g_damaged[0x40000] ^= 0x5A;
    *image = g_damaged.data();
    return 1;
}

TEST_F(HalvoFlashTest, ADamagedPackageIsRefusedBeforeAnyByteGoesToTheScanner) {
    owner.package = &DamagedPackage;
    LogCapture log;
    EXPECT_EQ(update_.CheckForFirmwareUpgrade(), 0);
    EXPECT_TRUE(!log.Matching("-CheckForFirmwareUpgrade: FW package refused (data CRC mismatch)").empty());
    ExpectSeen(TakeRequests(), {{OUT, 212, 2048, 0, 0}});
    EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.reboots; }), 0u);
}

}  // namespace
}  // namespace sorvel::test
