// The simulated Quirn scanner's flash memory and firmware downloads, at the level of its
// requests: the flash read, the downloads with their block counts, the programming statuses on
// the clock, and what the board runs after its next restart: what its flash holds, so that a
// flash written badly leaves a board that does not start.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "flash/FirmwareImage.h"
#include "flash/FlashFile.h"
#include "flash/FlashUtils.h"
#include "platform/clock.h"
#include "quirn/sim/QuirnScanner.h"
#include "sim/ScannerModel.h"
#include "sim/Simulator.h"
#include "usbkit/wd_utils.h"

namespace {

using namespace sim;

constexpr uint32_t kOldFirmware = 0x0201023F;
constexpr uint32_t kOldFpga = 0xE516;
constexpr uint32_t kNewFirmware = 0x02020111;
constexpr uint32_t kNewFpga = 0xE519;

std::vector<uint8_t> Package(uint32_t family = 6, uint32_t contents = flash::kImageHasFirmware | flash::kImageHasFpga) {
    return flash::MakeFirmwareImage(
        flash::LayOutFirmwareImage(family, contents, kNewFirmware, kNewFpga, 0x100000, 0, 2409));
}

// A scanner whose factory gave it the old firmware and FPGA.
ScannerDescription OldScanner() {
    static const QuirnBoard kOldBoard = [] {
        QuirnBoard board;
        board.fpgaVersion = kOldFpga;
        return board;
    }();
    ScannerDescription description = kQuirnScanner;
    description.firmwareVersion = kOldFirmware;
    description.familyPart = &kOldBoard;
    return description;
}

class SimFirmware : public ::testing::Test {
protected:
    SimFirmware() : scanner_(std::make_unique<ScannerModel>(1, OldScanner(), 42)) {}

    uint32_t Out(uint8_t request, uint16_t value, uint16_t index) {
        uint32_t moved = 0;
        return scanner_->Control({kUsbVendorOut, request, value, index, 0}, nullptr, 0, &moved, 100);
    }
    uint8_t PromStatus() {
        uint8_t status = 0xFF;
        uint32_t moved = 0;
        EXPECT_EQ(scanner_->Control({kUsbVendorIn, 23, 0, 0, 1}, &status, 1, &moved, 100), WDU_OK);
        return status;
    }
    // The status `ms` after the download's last byte came.
    uint8_t PromStatusAfter(uint64_t ms) {
        clock_.Advance(downloadedAt_ + ms - clock_.NowMs());
        return PromStatus();
    }
    // A download as the engine sends it: the request with the whole blocks, then every byte.
    uint32_t Download(uint8_t request, const std::vector<uint8_t>& image) {
        EXPECT_EQ(Out(request, 0, static_cast<uint16_t>(image.size() / 512)), WDU_OK);
        uint32_t moved = 0;
        std::vector<uint8_t> bytes = image;
        const uint32_t status = scanner_->Bulk(0x01, bytes.data(), static_cast<uint32_t>(bytes.size()), &moved, 2000);
        downloadedAt_ = clock_.NowMs();
        return status;
    }
    // The board restarts (a reboot, or power coming back): what the scanner keeps goes over.
    void Restart() {
        const std::unique_ptr<FamilyScanner> before = scanner_->Snapshot();
        scanner_ = std::make_unique<ScannerModel>(1, OldScanner(), 42);
        scanner_->CarryOverReboot(*before);
    }
    std::vector<uint8_t> ReadFlash() {
        EXPECT_EQ(Out(25, 0, 0), WDU_OK);
        std::vector<uint8_t> flash(kFlashMemoryBytes);
        uint32_t moved = 0;
        EXPECT_EQ(scanner_->Bulk(0x81, flash.data(), kFlashMemoryBytes, &moved, 2000), WDU_OK);
        return flash;
    }
    uint32_t Firmware() {
        return scanner_->Inspect([](ScannerState& s) { return s.firmwareVersion; });
    }
    uint32_t Fpga() {
        return scanner_->Inspect([](ScannerState& s) { return s.fpgaVersion; });
    }

    // On virtual time that moves by the test's steps and by the downloads' time on the bus.
    platform::VirtualClock clock_;
    platform::ScopedClock installed_{clock_};
    std::unique_ptr<ScannerModel> scanner_;
    uint64_t downloadedAt_ = 0;
};

TEST_F(SimFirmware, TheFlashIsReadWholeAndHoldsAGoodFlashFile) {
    ASSERT_EQ(Out(25, 0, 0), WDU_OK);
    std::vector<uint8_t> flashRead(0x100000);
    uint32_t moved = 0;
    ASSERT_EQ(scanner_->Bulk(0x81, flashRead.data(), 0x100000, &moved, 2000), WDU_OK);
    EXPECT_EQ(moved, 0x100000u);
    CFlashUtils image;
    ASSERT_EQ(image.LoadImageFromMemory(flashRead.data(), moved), 1);
    EXPECT_TRUE(image.IsGainTableValid());
    EXPECT_EQ(flash::RefuseFlashFile(flashRead.data(), moved), "");
    // The FPGA flash command of the same request number stages nothing.
    EXPECT_EQ(Out(25, 4096, 0), WDU_OK);
    EXPECT_EQ(scanner_->Inspect([](ScannerState& s) { return s.bulkIn.size(); }), 0u);
}

// Programming shows erasing, writing, verifying and done for their times, however often the
// status is read, then idle.
TEST_F(SimFirmware, AGoodDownloadIsProgrammedAndRunsAfterTheRestart) {
    EXPECT_EQ(PromStatus(), kPromIdle);
    ASSERT_EQ(Download(153, Package()), WDU_OK);
    EXPECT_EQ(scanner_->Inspect([](ScannerState& s) { return s.requests.back().setup.wIndex; }), 2048);
    for (int read = 0; read < 10; ++read) EXPECT_EQ(PromStatus(), kPromErasing) << read;
    const struct {
        uint64_t ms;
        uint8_t status;
    } kTimeline[] = {
        {kPromErasingMs - 1, kPromErasing},
        {kPromErasingMs, kPromWriting},
        {kPromErasingMs + kPromWritingMs - 1, kPromWriting},
        {kPromErasingMs + kPromWritingMs, kPromVerifying},
        {kPromProgrammingMs - 1, kPromVerifying},
        {kPromProgrammingMs, kPromDone},
        {kPromProgrammingMs + kPromOutcomeMs - 1, kPromDone},
        {kPromProgrammingMs + kPromOutcomeMs, kPromIdle},
    };
    for (const auto& t : kTimeline) EXPECT_EQ(PromStatusAfter(t.ms), t.status) << t.ms << " ms";
    EXPECT_EQ(Firmware(), kOldFirmware);  // until the board restarts
    ASSERT_EQ(Download(152, Package()), WDU_OK);
    EXPECT_EQ(PromStatusAfter(kPromProgrammingMs), kPromDone);
    Restart();
    EXPECT_EQ(Firmware(), kNewFirmware);
    EXPECT_EQ(Fpga(), kNewFpga);
    // The restart takes the new versions once: a second one keeps them.
    Restart();
    EXPECT_EQ(Firmware(), kNewFirmware);
}

TEST_F(SimFirmware, ADownloadThatFailsItsCheckLeavesTheScannerAsItWas) {
    struct Case {
        const char* name;
        uint8_t request;
        std::function<std::vector<uint8_t>()> image;
        const char* refusal;
    } cases[] = {
        {"one byte of code flipped", 153,
         [] {
             auto im = Package();
             im[0x54321] ^= 4;
             return im;
         },
         "data CRC mismatch"},
        {"a Halvo image", 153, [] { return Package(2); }, "an image of another family"},
        {"the FPGA download of firmware alone", 152, [] { return Package(6, flash::kImageHasFirmware); },
         "an image without an FPGA bitstream"},
        {"not an image at all", 155, [] { return std::vector<uint8_t>(0x100000, 0xA5); }, "not a firmware image"},
        {"a remainder past the blocks", 153,
         [] {
             auto im = Package();
             im.resize(im.size() + 100);
             return im;
         },
         "size differs from its header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Download(c.request, c.image()), WDU_OK);
        EXPECT_EQ(PromStatus(), kPromErasing);
        EXPECT_EQ(PromStatusAfter(kPromErasingMs - 1), kPromErasing);
        EXPECT_EQ(PromStatusAfter(kPromErasingMs), kPromFailed);
        EXPECT_EQ(PromStatusAfter(kPromErasingMs + kPromOutcomeMs - 1), kPromFailed);
        EXPECT_EQ(PromStatusAfter(kPromErasingMs + kPromOutcomeMs), kPromIdle);
        EXPECT_EQ(scanner_->Inspect([](ScannerState& s) { return s.firmware.refusals.back(); }), c.refusal);
        Restart();
        EXPECT_EQ(Firmware(), kOldFirmware);
        EXPECT_EQ(Fpga(), kOldFpga);
    }
}

TEST_F(SimFirmware, APowerCutMidDownloadLeavesTheOldFirmware) {
    // The plug is pulled after half the image: the scanner is off the bus.
    scanner_->Faults().Add({FaultTarget::Bulk(0x01), {FaultKind::Disconnect, 0x80000}});
    EXPECT_EQ(Download(153, Package()), WDU_ERR_DEVICE_GONE);
    EXPECT_EQ(scanner_->Inspect([](ScannerState& s) { return s.firmware.received.size(); }), 0x80000u);
    Restart();
    EXPECT_EQ(Firmware(), kOldFirmware);
    EXPECT_EQ(PromStatus(), 0);
    // Power back, the same download goes through.
    ASSERT_EQ(Download(153, Package()), WDU_OK);
    EXPECT_EQ(PromStatusAfter(kPromProgrammingMs), kPromDone);
    Restart();
    EXPECT_EQ(Firmware(), kNewFirmware);
}

TEST_F(SimFirmware, AFlashDownloadReplacesTheFlashAndAnUnknownDownloadIsStalled) {
    std::vector<uint8_t> flashData(0x1000, 0x3C);
    ASSERT_EQ(Download(151, flashData), WDU_OK);
    EXPECT_EQ(PromStatusAfter(kPromProgrammingMs), kPromDone);
    EXPECT_EQ(scanner_->Inspect([](ScannerState& s) { return s.firmware.contents[0xFFF]; }), 0x3C);
    EXPECT_EQ(Out(154, 0, 2048), WDU_ERR_STALL);
    EXPECT_EQ(Out(153, 0, 0), WDU_ERR_STALL);  // no blocks
}

TEST_F(SimFirmware, TheBoardStartsWhatItsFlashHoldsAndNothingFromAFlashWrittenBadly) {
    const std::vector<uint8_t> good = ReadFlash();
    const uint32_t boot = CFlashUtils::MapPartition(CFlashUtils::kBootPartition).offset;
    const uint32_t page = CFlashUtils::MapPartition(CFlashUtils::kChecksumPartition).offset;
    const uint32_t test = CFlashUtils::MapPartition(CFlashUtils::kUpgradeTestPartition).offset;
    const uint32_t firmware = CFlashUtils::kFirmwarePartitionOffset;
    // Another firmware, written with its checksum page by the host.
    std::vector<uint8_t> other = good;
    const std::vector<uint8_t> code = flash::MakeFirmwareImage(
        flash::LayOutFirmwareImage(6, flash::kImageHasFirmware, kNewFirmware, 0, 0x20000, 0, 5));
    std::copy(code.begin(), code.end(), other.begin() + firmware);
    ASSERT_TRUE(flash::SealFlashFile(other.data(), kFlashMemoryBytes, static_cast<uint32_t>(code.size())));
    const struct Case {
        const char* name;
        std::vector<uint8_t> flash;
        uint32_t damageAt;  // 0: none
        bool starts;
        uint32_t runs;
    } cases[] = {
        {"the flash as it was", good, 0, true, kOldFirmware},
        {"another firmware with its checksum page", other, 0, true, kNewFirmware},
        {"one byte of the boot loader", good, boot + 4097, false, 0},
        {"the checksum page's CRC of the boot loader", good, page, false, 0},
        {"one byte of the firmware", good, firmware + 70001, true, kBootLoaderVersion},
        {"the checksum page's firmware length", good, page + 9, true, kBootLoaderVersion},
        {"the upgrade-test page's mark", good, test, true, kBootLoaderVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> written = c.flash;
        if (c.damageAt) written[c.damageAt] ^= 0x24;
        ASSERT_EQ(Download(151, written), WDU_OK);
        EXPECT_EQ(PromStatusAfter(kPromProgrammingMs), kPromDone);
        EXPECT_EQ(BootFromFlash(scanner_->Inspect([](ScannerState& s) { return s.firmware; })).starts, c.starts);
        if (!c.starts) {
            // Below the engine, on the bus: the reboot it is told takes it off and it stays off.
            const uint64_t id = Simulator::Instance().Attach(OldScanner(), 4242);
            const std::shared_ptr<ScannerModel> board = Simulator::Instance().Find(id);
            board->Inspect([&](ScannerState& s) { return s.firmware.contents = written, 0; });
            uint32_t moved = 0;
            EXPECT_EQ(board->Control({kUsbVendorOut, 18, 0, 0, 0}, nullptr, 0, &moved, 100), WDU_OK);
            EXPECT_TRUE(Simulator::Instance().FindSerial(4242) == nullptr) << "a board that does not start";
            Simulator::Instance().Detach(id);
            continue;
        }
        Restart();
        EXPECT_EQ(Firmware(), c.runs);
        ASSERT_EQ(Download(151, good), WDU_OK);
        Restart();
        EXPECT_EQ(Firmware(), kOldFirmware);
    }
}

}  // namespace
