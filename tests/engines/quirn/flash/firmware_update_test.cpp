// The device's firmware part against the simulated scanner: the update check with a package
// library that offers what a test gives it, the downloads and flash commands of the service
// entries, and the update of the flash from an image file.
#include <gmock/gmock.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "common/Crc32Static.h"
#include "corvanupd/CorvanUpd.h"
#include "quirn/entry/ServiceEntries.h"
#include "flash/FirmwareImage.h"
#include "flash/FlashFile.h"
#include "support/WaitFor.h"
#include "support/engine/ServiceHost.h"
#include "quirn/sim/QuirnScanner.h"

namespace sorvel::test {
namespace {

using ::testing::ElementsAre;

constexpr uint32_t kSerial = 123456789;
constexpr uint32_t kNewFirmware = 0x02020111;
constexpr uint32_t kNewFpga = 0xE519;
constexpr uint32_t kImageBytes = 0x100000;

std::vector<uint8_t> PackageImage(uint32_t family = 6) {
    return flash::MakeFirmwareImage(flash::LayOutFirmwareImage(family, flash::kImageHasFirmware | flash::kImageHasFpga,
                                                               kNewFirmware, kNewFpga, kImageBytes, 0, 2409));
}

// What the stand-in package library offers, and how often it was asked.
struct Offer {
    std::vector<uint8_t> image;
    uint32_t firmware = kNewFirmware;
    uint32_t fpga = kNewFpga;
    std::vector<FlashParamEntry> entries;
    int calls = 0;
};
Offer g_offer;

int OfferPackage(uint32_t type, const char*, const char*, uint32_t, uint32_t* firmware, uint32_t* fpga, uint8_t** image,
                 uint32_t* size, void** entries, uint32_t* count, void*, uint32_t) {
    ++g_offer.calls;
    if (type != 6 || g_offer.image.empty()) return 0;
    *firmware = g_offer.firmware;
    *fpga = g_offer.fpga;
    *image = g_offer.image.data();
    *size = static_cast<uint32_t>(g_offer.image.size());
    *entries = g_offer.entries.empty() ? nullptr : g_offer.entries.data();
    *count = static_cast<uint32_t>(g_offer.entries.size());
    return 1;
}

// A log line of `kind` that holds `part`.
template <typename Log>
bool Logged(const Log& log, const char* kind, const std::string& part) {
    return !log.Matching(part, kind).empty();
}

// A good download, and its programming status read every 250 ms until the scanner is done.
std::vector<SeenRequest> Programmed(uint8_t request, uint16_t blocks) {
    std::vector<SeenRequest> seen = {Out(request, 0, blocks)};
    seen.insert(seen.end(), sim::kPromProgrammingMs / 250 + 1, In(23, 0, 0, 1));
    return seen;
}

class FirmwareUpdate : public ServiceHost {
protected:
    FirmwareUpdate() {
        g_offer = Offer{};
        g_offer.image = PackageImage();
    }
    // The check as the connection makes it, on a scanner running `firmware` with FPGA 0xE516.
    int Check(uint32_t firmware) {
        device_->SetFirmwareVersion(firmware);
        Scanner([firmware](sim::ScannerState& s) {
            s.firmwareVersion = firmware;
            sim::InstallFirmware(s.firmware, firmware);
        });
        UpgradeQuery query;
        query.fpgaVersion = 0xE516;
        query.versionText = "Rel. 02.01.02 (2) : QN-APP";
        return device_->Firmware().CheckForUpgrades(query, OfferPackage);
    }
    // After a reboot: the scanner back on the bus, connected again.
    void Reconnect() {
        ASSERT_TRUE(WaitFor([this] {
            const auto back = sim::Simulator::Instance().FindSerial(kSerial);
            return back && back != scanner_;
        }));
        scanner_ = sim::Simulator::Instance().FindSerial(kSerial);
        device_->UsbDisconnect(1, 0, 0);
        // The engine hears of the scanner on the bus a moment after it is back.
        ASSERT_TRUE(WaitFor([this] { return device_->UsbConnect() != 0; }));
        device_->SetConnected(true);
        TakeRequests();
    }
    std::vector<uint8_t> Block(uint32_t kind) {
        return Scanner([kind](sim::ScannerState& s) { return s.flash.blocks[kind]; });
    }
    static uint32_t Word(const std::vector<uint8_t>& block, uint32_t index) {
        uint32_t value = 0;
        std::memcpy(&value, block.data() + 4 * index, 4);
        return value;
    }
};

TEST_F(FirmwareUpdate, APackageIsWrittenWithTheDownloadTheRunningReleaseTakesThenTheBoardReboots) {
    struct Case {
        uint32_t running;
        uint8_t request;
    } cases[] = {{0x0201023D, 153}, {0x02010211, 155}, {0x02020107, 155}, {0x02020102, 153}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.running);
        TakeRequests();
        EXPECT_EQ(Check(c.running), 1);
        std::vector<SeenRequest> expected = {Out(25), In(87, 0, 0, 4)};
        for (const SeenRequest& r : Programmed(c.request, 2048)) expected.push_back(r);
        const std::vector<SeenRequest> seen = TakeRequests();
        ASSERT_GE(seen.size(), expected.size() + 1);
        EXPECT_EQ(std::vector<SeenRequest>(seen.begin(), seen.begin() + expected.size()), expected);
        EXPECT_EQ(seen.back(), Out(18)) << "the board reboots last";
        Reconnect();
        EXPECT_EQ(Scanner([](sim::ScannerState& s) { return s.firmwareVersion; }), g_offer.firmware);
        // The next case is offered a package of its own.
        g_offer.firmware += 0x10;
        g_offer.image = flash::MakeFirmwareImage(flash::LayOutFirmwareImage(
            6, flash::kImageHasFirmware | flash::kImageHasFpga, g_offer.firmware, kNewFpga, kImageBytes, 0, 2409));
    }
}

TEST_F(FirmwareUpdate, NothingIsWrittenWhenTheScannerIsUpToDateOrTheImageIsDamaged) {
    // The same versions and no parameters: no notice, no reboot.
    g_offer.firmware = 0x02020102;
    g_offer.fpga = 0xE516;
    EXPECT_EQ(Check(0x02020102), 0);
    EXPECT_THAT(TakeRequests(), ElementsAre(Out(25)));

    // A damaged image, or one of another family: refused before any download, and not tried again.
    for (const bool otherFamily : {false, true}) {
        SCOPED_TRACE(otherFamily);
        g_offer = Offer{};
        g_offer.image = PackageImage(otherFamily ? 2 : 6);
        if (!otherFamily) g_offer.image[0x1000] ^= 0x01;
        g_offer.firmware += otherFamily ? 1 : 0;
        EXPECT_EQ(Check(0x02020102), 0);
        EXPECT_THAT(TakeRequests(), ElementsAre(Out(25)));
        EXPECT_TRUE(Logged(log_, "ERROR", "-CheckForUpgrades: the package image is refused"));
        EXPECT_EQ(Scanner([](sim::ScannerState& s) { return s.firmware.downloadsTaken; }), 0u);
    }
}

TEST_F(FirmwareUpdate, ADownloadThatAPowerCutInterruptsLeavesTheOldFirmwareAndIsNotTriedAgain) {
    // The power goes a quarter of the way into the image: the scanner comes back with what it had.
    scanner_->Faults().Add({sim::FaultTarget::Bulk(0x01), {sim::FaultKind::PowerCut, kImageBytes / 4}});
    EXPECT_EQ(Check(0x02020102), 1);
    EXPECT_TRUE(Logged(log_, "ERROR", "-FW upgrade failed"));
    EXPECT_TRUE(Logged(log_, "ERROR",
                       "-CheckForUpgrades: Firmware update to 02020111 failed: the scanner keeps firmware 02020102"));
    EXPECT_FALSE(Logged(log_, "MESS", "-FW update successful!"));
    Reconnect();
    EXPECT_EQ(Scanner([](sim::ScannerState& s) { return s.firmwareVersion; }), 0x02020102u);
    // The next connection is offered the same package: nothing is written, nothing rebooted.
    EXPECT_EQ(Check(0x02020102), 0);
    EXPECT_THAT(TakeRequests(), ElementsAre(Out(25)));
    EXPECT_TRUE(Logged(log_, "ERROR", "failed before: not tried again"));
}

TEST_F(FirmwareUpdate, AWrittenPackageTheScannerDidNotTakeIsNotWrittenAgain) {
    EXPECT_EQ(Check(0x02020102), 1);
    Reconnect();
    // Back from the reboot with the old version still.
    EXPECT_EQ(Check(0x02020102), 0);
    EXPECT_THAT(TakeRequests(), ElementsAre(Out(25)));
    EXPECT_TRUE(Logged(log_, "ERROR", "-CheckForUpgrades: the scanner still runs 02020102"));
}

TEST_F(FirmwareUpdate, TheBootLoaderIsRebootedWithoutAskingTheLibrary) {
    EXPECT_EQ(Check(0x01000003), 1);
    EXPECT_THAT(TakeRequests(), ElementsAre(Out(18)));
    EXPECT_EQ(g_offer.calls, 0);
}

TEST_F(FirmwareUpdate, FlashParametersAreWrittenOnceABlockEachAndOnlyWhenTheyFitTheirBlock) {
    g_offer.firmware = 0x02020102;
    g_offer.fpga = 0xE516;
    g_offer.entries = {{3, 0, 20, 111}, {1, 0, 231, 672}, {3, 0, 21, 222}};
    EXPECT_EQ(Check(0x02020102), 1);
    EXPECT_THAT(TakeRequests(), ElementsAre(Out(25), Out(111), Out(92), Out(93), Out(110), Out(18)));
    EXPECT_EQ(Word(Block(3), 20), 111u);
    EXPECT_EQ(Word(Block(3), 21), 222u);
    EXPECT_EQ(Word(Block(1), 231), 672u);
    Reconnect();

    // Word 128 lies past a 512-byte block: nothing is read or written.
    g_offer.firmware = 0x02020103;
    g_offer.entries = {{1, 0, 6, 240}, {2, 0, 128, 1}};
    EXPECT_EQ(Check(0x02020103), 1);
    EXPECT_THAT(TakeRequests(), ElementsAre(Out(25), Out(18)));
    EXPECT_TRUE(Logged(log_, "ERROR", "-ApplyFlashMemoryUpdate: entry 1 (block 2, word 128) lies outside its block"));
}

class FirmwareEntries : public ServiceHost {};

uint8_t g_bytes[kImageBytes + 512];
uint32_t g_length;
uint32_t g_block[384];

TEST_F(FirmwareEntries, DownloadsAndFlashCommands) {
    static const std::vector<uint8_t> image = PackageImage();
    static std::vector<uint8_t> damaged = image;
    damaged[100] ^= 0x80;
    static uint8_t battery[2];
    static uint16_t batteryValue;
    const auto taken = [](Rig& rig) {
        return rig.scanner.Inspect([](sim::ScannerState& s) { return s.firmware.downloadsTaken; });
    };
    Run({
        {"f8001 a package image", kDeviceStateOnLine, nullptr,
         [] { return f8001(kId, const_cast<uint8_t*>(image.data()), kImageBytes); }, 1, kUnchanged,
         Programmed(153, 2048),
         [](Rig& rig) {
             EXPECT_EQ(rig.scanner.Inspect([](sim::ScannerState& s) { return sim::BootFromFlash(s.firmware).version; }),
                       kNewFirmware);
         }},
        {"f8001 a damaged image",
         kDeviceStateOnLine,
         nullptr,
         [] { return f8001(kId, damaged.data(), kImageBytes); },
         0,
         kUnchanged,
         {},
         [&](Rig& rig) {
             EXPECT_EQ(rig.device.GetDeviceError(), kDeviceErrorWrongParameters);
             EXPECT_EQ(taken(rig), 1u);
         }},
        {"f8002 an FPGA image of another family",
         kDeviceStateOffLine,
         [](Rig&) {
             const std::vector<uint8_t> halvo = PackageImage(2);
             std::memcpy(g_bytes, halvo.data(), kImageBytes);
         },
         [] { return f8002(kId, g_bytes, kImageBytes); },
         0,
         kUnchanged,
         {}},
        {"f136 part of a block",
         kDeviceStateOnLine,
         nullptr,
         [] { return f136(kId, const_cast<uint8_t*>(image.data()), kImageBytes - 1); },
         0,
         kUnchanged,
         {}},
        {"f53 flash data", kDeviceStateOnLine, [](Rig&) { std::memset(g_bytes, 0x5A, 1024); },
         [] { return f53(kId, g_bytes, 1024); }, 1, kUnchanged, Programmed(151, 2),
         [](Rig& rig) {
             const auto contents = rig.scanner.Inspect([](sim::ScannerState& s) { return s.firmware.contents; });
             EXPECT_EQ(contents[1023], 0x5A);
         }},
        {"f135 larger than the flash",
         kDeviceStateOnLine,
         nullptr,
         [] { return f135(kId, g_bytes, kImageBytes + 512); },
         0,
         kUnchanged,
         {}},
        {"f52 the whole flash",
         kDeviceStateChangeParameters,
         [](Rig&) { g_length = kImageBytes; },
         [] { return f52(kId, g_bytes, &g_length); },
         1,
         kUnchanged,
         {Out(25)},
         [](Rig&) { EXPECT_EQ(g_bytes[1023], 0x5A); }},
        {"f52 half of it",
         kDeviceStateChangeParameters,
         [](Rig&) { g_length = kImageBytes / 2; },
         [] { return f52(kId, g_bytes, &g_length); },
         0,
         kUnchanged,
         {}},
        {"f8004 CALIB_DATA",
         kDeviceStateOnLine,
         nullptr,
         [] { return f8004(kId, g_block, 3); },
         1,
         kUnchanged,
         {Out(111)}},
        {"f8003 CALIB_DATA back",
         kDeviceStateOnLine,
         [](Rig&) { g_block[20] = 1234; },
         [] { return f8003(kId, g_block, 3); },
         1,
         kUnchanged,
         {Out(110)},
         [](Rig& rig) {
             const auto block = rig.scanner.Inspect([](sim::ScannerState& s) { return s.flash.blocks[3]; });
             EXPECT_EQ(block[80] | block[81] << 8, 1234);
         }},
        {"f8004 a kind without a block",
         kDeviceStateOnLine,
         nullptr,
         [] { return f8004(kId, g_block, 5); },
         0,
         kUnchanged,
         {}},
        {"f8005",
         kDeviceStateOnLine,
         nullptr,
         [] { return f8005(kId); },
         1,
         kUnchanged,
         {Out(95)},
         [](Rig& rig) { EXPECT_EQ(rig.scanner.Inspect([](sim::ScannerState& s) { return s.factoryRestores; }), 1u); }},
        {"f8006",
         kDeviceStateOffLine,
         nullptr,
         [] { return f8006(kId, battery, battery + 1, &batteryValue); },
         1,
         kUnchanged,
         {In(154, 0, 0, 4)},
         [](Rig&) {
             EXPECT_THAT(battery, ElementsAre(3, 1));
             EXPECT_EQ(batteryValue, 0x0E10);
         }},
        {"f8006 while feeding",
         kDeviceStateFeeding,
         nullptr,
         [] { return f8006(kId, battery, battery + 1, &batteryValue); },
         0,
         kApiErrorInvalidState,
         {}},
    });
}

// The FPGA commands at their bytes: the status register read, programming data as the data
// stage, the flash commands with their values (23 and those outside 21 to 25 send nothing), and
// what the scanner kept of them.
TEST_F(FirmwareEntries, FpgaCommandsReachTheScannerAtTheirBytes) {
    static uint8_t status;
    static const uint8_t program[5] = {0xFF, 0x04, 0x55, 0x99, 0xAA};
    const auto commands = [](Rig& rig) {
        std::vector<SeenRequest> seen;
        for (const UsbSetupPacket& p : rig.scanner.Inspect([](sim::ScannerState& s) { return s.fpga.flashCommands; }))
            seen.push_back(Out(p.bRequest, p.wValue, p.wIndex, p.wLength));
        return seen;
    };
    Run({
        {"the status register",
         kDeviceStateOnLine,
         [](Rig&) { status = 0; },
         [this] { return device_->Firmware().FPGACheck(&status); },
         1,
         kUnchanged,
         {In(25, 0, 0, 1)},
         [](Rig&) { EXPECT_EQ(status, 1); }},
        {"programming data",
         kDeviceStateOnLine,
         nullptr,
         [this] { return device_->Firmware().FPGASendProgramming(program, sizeof program); },
         1,
         kUnchanged,
         {Out(32, 0, 0, 5)},
         [](Rig& rig) {
             EXPECT_THAT(rig.scanner.Inspect([](sim::ScannerState& s) { return s.fpga.programming; }),
                         ElementsAre(0xFF, 0x04, 0x55, 0x99, 0xAA));
         }},
        {"no programming data",
         kDeviceStateOnLine,
         nullptr,
         [this] { return device_->Firmware().FPGASendProgramming(nullptr, 5); },
         0,
         kUnchanged,
         {},
         [](Rig& rig) { EXPECT_EQ(rig.device.GetDeviceError(), kDeviceErrorWrongParameters); }},
        {"flash commands 21, 22, 24 and 25",
         kDeviceStateOnLine,
         nullptr,
         [this] {
             CFirmwareUpdate& f = device_->Firmware();
             return f.FPGASendFlashCommand(21, 9, 1) + f.FPGASendFlashCommand(22, 9, 2) +
                    f.FPGASendFlashCommand(24, 0x1234, 3) + f.FPGASendFlashCommand(25, 9, 4);
         },
         4,
         kUnchanged,
         {Out(21), Out(22), Out(24, 0x1234), Out(25, 4096)},
         [&](Rig& rig) { EXPECT_THAT(commands(rig), ElementsAre(Out(21), Out(22), Out(24, 0x1234), Out(25, 4096))); }},
        {"flash commands 20, 23 and 26",
         kDeviceStateOnLine,
         nullptr,
         [this] {
             CFirmwareUpdate& f = device_->Firmware();
             return f.FPGASendFlashCommand(20, 0, 0) + f.FPGASendFlashCommand(23, 0, 0) +
                    f.FPGASendFlashCommand(26, 0, 0);
         },
         0,
         kUnchanged,
         {}},
        {"a value wValue cannot carry",
         kDeviceStateOnLine,
         nullptr,
         [this] { return device_->Firmware().FPGASendFlashCommand(24, 0x10000, 0); },
         0,
         kUnchanged,
         {},
         [](Rig& rig) { EXPECT_EQ(rig.device.GetDeviceError(), kDeviceErrorWrongParameters); }},
        {"a register written",
         kDeviceStateOnLine,
         nullptr,
         [this] { return device_->Firmware().FPGAWriteRegister(7, 0x3C); },
         1,
         kUnchanged,
         {Out(25, 7, 0, 1)},
         [](Rig& rig) {
             EXPECT_EQ(rig.scanner.Inspect([](sim::ScannerState& s) { return s.fpga.registers[7]; }), 0x3C);
         }},
        {"refused by the scanner",
         kDeviceStateOnLine,
         [](Rig& rig) {
             rig.scanner.Faults().Add({sim::FaultTarget::ControlIn(25), {sim::FaultKind::Stall}});
         },
         [this] { return device_->Firmware().FPGACheck(&status); },
         0,
         kUnchanged,
         {},
         [](Rig& rig) { EXPECT_EQ(rig.device.GetDeviceError(), kDeviceErrorUsbCommunication); }},
    });
}

// The flash upgrade is checked on the firmware that runs: the boot loader fails it with the
// scanner's log fetched, even though the update check at connection has cleared its flags.
TEST_F(FirmwareEntries, AFlashUpgradeFailsWhileTheBootLoaderRuns) {
    Run({
        {"application firmware",
         kDeviceStateOnLine,
         [this](Rig&) { device_->SetFirmwareVersion(kFirmware); },
         [this] { return device_->Firmware().CheckForFlashUpgrade(); },
         1,
         kUnchanged,
         {},
         [this](Rig&) { EXPECT_TRUE(Logged(log_, "MESS", "-Firmware running is not the boot loader")); }},
        {"the boot loader",
         kDeviceStateOnLine,
         [this](Rig&) { device_->SetFirmwareVersion(0x01000203); },
         [this] { return device_->Firmware().CheckForFlashUpgrade(); },
         0,
         kUnchanged,
         {In(87, 0, 0, 4)},
         [this](Rig&) { EXPECT_TRUE(Logged(log_, "ERROR", "-Flash upgrade failed")); }},
    });
}

// A flash file: its boot and firmware partitions go into the flash read from the scanner, which
// is written back whole with the checksum page for them, read back and compared; then the board
// reboots into the file's firmware.
class FlashFile : public FirmwareEntries {
protected:
    static constexpr uint32_t kFileFirmware = 0x02020200;
    static constexpr uint32_t kFileBootLoader = 0x01020007;
    static constexpr uint32_t kFirmwareAt = CFlashUtils::kFirmwarePartitionOffset;
    static constexpr uint32_t kFirmwareBytes = 0x30000;

    // A good file of `size` bytes: the scanner's own flash with another boot loader and firmware.
    std::vector<uint8_t> GoodFile(uint32_t size = kImageBytes) {
        std::vector<uint8_t> file = Scanner([](sim::ScannerState& s) { return s.firmware.contents; });
        file.resize(size);
        const auto code = [](uint32_t version, uint32_t bytes, uint32_t seed) {
            return flash::MakeFirmwareImage(
                flash::LayOutFirmwareImage(6, flash::kImageHasFirmware, version, 0, bytes, 0, seed));
        };
        const std::vector<uint8_t> boot = code(kFileBootLoader, CFlashUtils::MapPartition(0).size, 11);
        const std::vector<uint8_t> firmware = code(kFileFirmware, kFirmwareBytes, 12);
        std::copy(boot.begin(), boot.end(), file.begin());
        std::copy(firmware.begin(), firmware.end(), file.begin() + kFirmwareAt);
        EXPECT_TRUE(flash::SealFlashFile(file.data(), size, kFirmwareBytes));
        return file;
    }
    void Write(const std::vector<uint8_t>& file) {
        std::ofstream out(Path(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    std::string Path() const { return folders_.Data() + "/flash.bin"; }
};

// The checksum page's CRC made anew after one of its words was changed, as a tool that wrote a
// wrong page would leave it.
void ResealPage(std::vector<uint8_t>& file) {
    uint8_t* page = file.data() + CFlashUtils::MapPartition(1).offset;
    uint32_t crc = 0;
    CCrc32Static::ComputeCrc32(page, flash::kChecksumPageCrcAt, crc);
    std::memcpy(page + flash::kChecksumPageCrcAt, &crc, 4);
}

void SetPageWord(std::vector<uint8_t>& file, uint32_t at, uint32_t value) {
    std::memcpy(file.data() + CFlashUtils::MapPartition(1).offset + at, &value, 4);
    ResealPage(file);
}

TEST_F(FlashFile, AGoodFileIsWrittenAndTheScannerStartsItsFirmware) {
    static std::string name;
    name = Path();
    const std::vector<uint8_t> file = GoodFile();
    Write(file);
    const std::vector<uint8_t> before = Scanner([](sim::ScannerState& s) { return s.firmware.contents; });
    Run({{"f49 a flash file", kDeviceStateOnLine, nullptr, [] { return f49(kId, name.data()); }, 1, kUnchanged,
          [] {
              std::vector<SeenRequest> seen = {Out(25)};
              for (const SeenRequest& r : Programmed(151, 2048)) seen.push_back(r);
              seen.insert(seen.end(), {Out(25), Out(18)});
              return seen;
          }()}});
    // The board rebooted into the file's firmware, from what its flash now holds.
    ASSERT_TRUE(WaitFor([this] {
        const auto back = sim::Simulator::Instance().FindSerial(kSerial);
        return back && back != scanner_;
    }));
    const auto back = sim::Simulator::Instance().FindSerial(kSerial);
    EXPECT_EQ(back->Inspect([](sim::ScannerState& s) { return s.firmwareVersion; }), kFileFirmware);
    const std::vector<uint8_t> after = back->Inspect([](sim::ScannerState& s) { return s.firmware.contents; });
    EXPECT_EQ(std::memcmp(after.data(), file.data(), CFlashUtils::MapPartition(0).size), 0) << "boot partition";
    EXPECT_EQ(std::memcmp(after.data() + kFirmwareAt, file.data() + kFirmwareAt, kImageBytes - kFirmwareAt), 0)
        << "firmware partition";
    const uint32_t calibration = CFlashUtils::kTableAreaOffset;
    EXPECT_EQ(after[calibration], before[calibration]) << "the calibration area stays the scanner's";
    EXPECT_EQ(flash::RefuseFlashFile(after.data(), kImageBytes), "") << "the flash as written is a good file";
}

TEST_F(FlashFile, AFileDamagedAnywhereIsRefusedWithItsReasonBeforeAnyTransfer) {
    struct Damage {
        std::string name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        std::string reason;
    };
    std::vector<Damage> damages;
    // One byte in every partition but the checksum page, in the middle of it.
    for (uint32_t p = 0; p < CFlashUtils::kPartitions; ++p) {
        if (p == CFlashUtils::kChecksumPartition) continue;
        const CFlashUtils::Partition part = CFlashUtils::MapPartition(p);
        const uint32_t size = p == CFlashUtils::kFirmwarePartition ? kImageBytes - part.offset : part.size;
        damages.push_back({"partition " + std::to_string(p),
                           [=](std::vector<uint8_t>& f) { f[part.offset + size / 2] ^= 1; },
                           "partition " + std::to_string(p) + " CRC mismatch"});
    }
    const uint32_t page = CFlashUtils::MapPartition(1).offset;
    damages.push_back(
        {"the checksum page", [=](std::vector<uint8_t>& f) { f[page + 2] ^= 0x40; }, "checksum page CRC mismatch"});
    damages.push_back({"every 97th byte",
                       [](std::vector<uint8_t>& f) {
                           for (size_t i = 96; i < f.size(); i += 97) f[i] ^= 0xFF;
                       },
                       "checksum page CRC mismatch"});
    damages.push_back({"the map",
                       [](std::vector<uint8_t>& f) { SetPageWord(f, flash::kChecksumTableAt + 7 * 12, 0x22260); },
                       "partition 7 is not where the partition map puts it"});
    damages.push_back({"the firmware length",
                       [](std::vector<uint8_t>& f) { SetPageWord(f, flash::kChecksumFirmwareLengthAt, kImageBytes); },
                       "a firmware of 1048576 bytes does not fit the firmware partition"});
    damages.push_back({"the firmware CRC",
                       [](std::vector<uint8_t>& f) { SetPageWord(f, flash::kChecksumFirmwareCrcAt, 7); },
                       "firmware CRC mismatch"});
    damages.push_back({"the boot CRC", [](std::vector<uint8_t>& f) { SetPageWord(f, flash::kChecksumBootCrcAt, 7); },
                       "boot CRC mismatch"});
    damages.push_back({"the upgrade-test page, its CRC made anew",
                       [](std::vector<uint8_t>& f) {
                           const CFlashUtils::Partition test = CFlashUtils::MapPartition(12);
                           f[test.offset] = 0xAD;
                           uint32_t crc = 0;
                           CCrc32Static::ComputeCrc32(f.data() + test.offset, test.size, crc);
                           SetPageWord(f, flash::kChecksumTableAt + 12 * 12 + 8, crc);
                       },
                       "upgrade-test page is not all 0xBE"});
    damages.push_back({"larger than the flash", [](std::vector<uint8_t>& f) { f.resize(kImageBytes + 512); },
                       "1049088 bytes: a flash file holds more than 236416 bytes and at most the flash's 1048576"});
    damages.push_back({"cut short", [](std::vector<uint8_t>& f) { f.resize(kImageBytes - 512); },
                       "partition 13 is not where the partition map puts it"});

    static std::string name;
    name = Path();
    const std::vector<uint8_t> good = GoodFile();
    const std::vector<uint8_t> flash = Scanner([](sim::ScannerState& s) { return s.firmware.contents; });
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::vector<uint8_t> file = good;
        d.spoil(file);
        Write(file);
        Run({{"f49 " + d.name, kDeviceStateOnLine, nullptr, [] { return f49(kId, name.data()); }, 0, kUnchanged, {}}});
        EXPECT_TRUE(
            Logged(log_, "ERROR", "-FlashUpdate: the flash file is refused (" + d.reason + "): nothing is written"));
        EXPECT_TRUE(Logged(log_, "ERROR", "-FPGA update failed"));
        EXPECT_TRUE(Scanner([](sim::ScannerState& s) { return s.firmware.contents; }) == flash);
    }
}

}  // namespace
}  // namespace sorvel::test
