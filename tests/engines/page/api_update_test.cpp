// The page scanner's firmware update as a host meets it through the device API library: a
// simulated page scanner with firmware 02.01.01.00 on a board 3.2 is updated at its connection
// from the flash image the engine carries, read back, rebooted and connects with 02.01.01.01; a
// worn flash cell that fails the read-back, and a power cut during the programming, leave it
// starting its old firmware; a board 2.1, a manufacturing record that cannot be read and a
// user who cancels leave its flash unwritten; a board that runs only its boot firmware is
// updated once, and when that fails is not rebooted again but locked. UPDATEFLASH writes a
// host's flash file the same way, only with AutoUpdate 2 and only when the file is sound.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "halvo/protocol/Requests.h"
#include "halvo/sim/HalvoFlashMaker.h"
#include "halvo/sim/HalvoScannerState.h"
#include "page/protocol/PageFlash.h"
#include "page/sim/PageFlashMaker.h"
#include "page/sim/PageScanner.h"
#include "platform/user_prompt.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

const std::string kPageKey = "Software\\Corvan\\SorvelApi\\LxA4Engine";
constexpr uint32_t kSerial = 123456789;
constexpr uint32_t kOldFirmware = 0x02010100;
constexpr uint32_t kCarriedFirmware = 0x02010101;
constexpr uint32_t kBoard32 = 0x00030002;

class PageUpdateThroughTheApi : public ScannerHost {
protected:
    ~PageUpdateThroughTheApi() override {
        if (device_.Id()) ShutDown(device_.Id());
        platform::SetPrompter({});
    }
    // Plugs in the scanner with the old firmware on a board of `hardwareLevel`.
    uint64_t Plug(uint32_t hardwareLevel = kBoard32,
                  const sim::ScannerDescription& scanner = sim::kPageUpdatableScanner) {
        const uint64_t id = sim::Simulator::Instance().Attach(scanner, kSerial);
        sim::Simulator::Instance().Find(id)->Inspect([&](sim::HalvoScannerState& s) {
            std::memcpy(s.manufacturing.data() + sim::page_record::kHardwareLevel, &hardwareLevel, 4);
            return 0;
        });
        return id;
    }
    // Starts the scanner and waits, in virtual time, until the device reaches `state`.
    void StartScanner(DeviceState state = DeviceStateChangeParameters, int engineType = EngineTypeLorixPage) {
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, engineType));
        ASSERT_TRUE(Eventually([&] { return State(device_.Id()) == static_cast<uint32_t>(state); }, 600000));
    }
    // The connections at which the device read `version` from the scanner.
    static size_t ConnectionsWith(uint32_t version) {
        char line[64];
        std::snprintf(line, sizeof line, "-FW Version: OnBoard 0x%08x, Required 0x02010101", version);
        return Logged(line);
    }
    template <typename F>
    static auto Scanner(F&& f) {
        return sim::Simulator::Instance().FindSerial(kSerial)->Inspect(std::forward<F>(f));
    }
    static uint32_t ScannerFirmware() {
        return Scanner([](sim::HalvoScannerState& s) { return s.firmwareVersion; });
    }
    static uint32_t Programmed() {
        return Scanner([](sim::HalvoScannerState& s) { return s.flash.programmed; });
    }

    // Nothing is written where the board is too old, its record unreadable or the user says
    // no: the device runs on its old firmware, with `line` logged once.
    void ExpectRefused(uint32_t hardwareLevel, bool recordFails, int button, const char* line) {
        platform::SetPrompter([=](HWND, const std::string&, const std::string&, UINT) { return button; });
        const uint64_t id = Plug(hardwareLevel);
        // The USB driver's read of the serial number at the attach goes through, every read
        // after it fails.
        if (recordFails)
            sim::Simulator::Instance().Find(id)->Faults().Add(
                {sim::FaultTarget::ControlOut(halvo::kReadManufacturing), {sim::FaultKind::Stall}, 1, 0});
        StartScanner();
        EXPECT_EQ(Logged(line), 1u);
        EXPECT_EQ(ConnectionsWith(kOldFirmware), 1u);
        EXPECT_EQ(ScannerFirmware(), kOldFirmware);
        EXPECT_EQ(Programmed(), 0u);
        EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.actions[halvo::kFlashWrite]; }), 0u);
    }

    Device device_;
};

TEST_F(PageUpdateThroughTheApi, AnOldFirmwareIsUpdatedFromTheCarriedImageAndStartsAfterTheReboot) {
    Plug();
    StartScanner();
    EXPECT_EQ(ConnectionsWith(kOldFirmware), 1u);
    EXPECT_EQ(ConnectionsWith(kCarriedFirmware), 1u);
    EXPECT_EQ(ScannerFirmware(), kCarriedFirmware);
    EXPECT_EQ(Programmed(), 1u);
    EXPECT_EQ(Logged("-FLASH compare successfull!"), 1u);
    EXPECT_EQ(Logged("-The firmware is up to date (FW ver. 0x02010101)"), 1u);
}

TEST_F(PageUpdateThroughTheApi, AWornCellFailsTheReadBackAndTheOldFirmwareRunsOn) {
    Plug();
    Scanner([](sim::HalvoScannerState& s) { return s.flash.stuckCell = 0x39C00 + 60000; });
    StartScanner();
    EXPECT_EQ(Logged("-FLASH test failed"), 1u);
    EXPECT_EQ(Logged("-FLASH update failed"), 1u);
    EXPECT_EQ(ConnectionsWith(kOldFirmware), 1u);
    EXPECT_EQ(ConnectionsWith(kCarriedFirmware), 0u);
    EXPECT_EQ(ScannerFirmware(), kOldFirmware);
    EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.reboots; }), 0u);
}

TEST_F(PageUpdateThroughTheApi, APowerCutDuringTheProgrammingLeavesTheOldFirmwareToStart) {
    const uint64_t id = Plug();
    // The third flash status read of the first programming: the board loses power.
    sim::Simulator::Instance().Find(id)->Faults().Add(
        {sim::FaultTarget::ControlIn(halvo::kPromStatus), {sim::FaultKind::PowerCut}, 2, 1});
    StartScanner();
    EXPECT_EQ(Logged("-FLASH update during write"), 1u);
    // The board came back with its old firmware, and its next connection updated it.
    EXPECT_EQ(ConnectionsWith(kOldFirmware), 2u);
    EXPECT_EQ(ConnectionsWith(kCarriedFirmware), 1u);
    EXPECT_EQ(ScannerFirmware(), kCarriedFirmware);
    EXPECT_EQ(Programmed(), 1u);
}

// The board's firmware area is damaged: only its boot firmware starts.
void DamageFirmware(sim::HalvoScannerState& s) {
    s.flash.contents[0x39C00 + 100] ^= 0xFF;
    s.bootLoaderStarts = UINT32_MAX;
}

TEST_F(PageUpdateThroughTheApi, ABoard21IsNotUpdated) {
    ExpectRefused(0x00020001, false, IDOK, "-NO Longer supporting Rev 2.2");
}

TEST_F(PageUpdateThroughTheApi, ABoardWhoseManufacturingRecordCannotBeReadIsNotUpdated) {
    ExpectRefused(kBoard32, true, IDOK, "-FLASH update refused: the manufacturing data cannot be read");
}

TEST_F(PageUpdateThroughTheApi, AnUpdateTheUserCancelsWritesNothing) {
    ExpectRefused(kBoard32, false, IDCANCEL, "-FLASH update failed (not allowed: nothing written)");
}

TEST_F(PageUpdateThroughTheApi, ABoardOfOnlyBootFirmwareIsUpdatedOnce) {
    Plug();
    Scanner([](sim::HalvoScannerState& s) { return DamageFirmware(s), 0; });
    StartScanner();
    EXPECT_EQ(ConnectionsWith(0x01000203), 1u);
    EXPECT_EQ(ConnectionsWith(kCarriedFirmware), 1u);
    EXPECT_EQ(ScannerFirmware(), kCarriedFirmware);
    EXPECT_EQ(Programmed(), 1u);
}

TEST_F(PageUpdateThroughTheApi, ABoardOfOnlyBootFirmwareWhoseUpdateFailsIsNotRebootedButLocked) {
    const uint64_t id = Plug();
    Scanner([](sim::HalvoScannerState& s) { return DamageFirmware(s), 0; });
    sim::Simulator::Instance().Find(id)->Faults().Add(
        {sim::FaultTarget::ControlOut(halvo::kFlashProgramWithBoot), {sim::FaultKind::Stall}, 0, 0});
    StartScanner(DeviceStateLocked);
    EXPECT_EQ(Logged("-FLASH update during write"), 1u);
    EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.reboots; }), 0u);
    EXPECT_EQ(ConnectionsWith(0x01000203), 1u);
}

// A host's flash file for UPDATEFLASH: the carried image's layout with a newer firmware.
constexpr uint32_t kFileFirmware = 0x02010102;
constexpr uint32_t kCarriedImageBytes = 379972;
constexpr uint32_t kFirmwareOffset = 0x39C00;

class PageUpdateFlashThroughTheApi : public PageUpdateThroughTheApi {
protected:
    void StartWith(uint32_t autoUpdate) {
        WriteApiSettings({}, {{kPageKey, {{"AutoUpdate", autoUpdate}}}});
        sim::Simulator::Instance().Attach(sim::kPageScanner, kSerial);
        StartScanner();
    }
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = folders_.Root() + "/" + name;
        EXPECT_TRUE(WriteFile(path, std::string(bytes.begin(), bytes.end())));
        return path;
    }
    static uint32_t Writes() {
        return Scanner([](sim::HalvoScannerState& s) { return s.actions[halvo::kFlashWrite]; });
    }
};

// With AutoUpdate 2 a sound file is written, boot program included, and read back: the
// scanner's flash holds its firmware. A file too long or ending before the firmware, one whose
// upgrade-test page or firmware is damaged, or no file at all writes nothing.
TEST_F(PageUpdateFlashThroughTheApi, ASoundFileIsWrittenAndReadBackAndAnyOtherWritesNothing) {
    StartWith(2);
    const std::vector<uint8_t> image = sim::MakePageFlash(kCarriedImageBytes, kFileFirmware);
    std::vector<uint8_t> wrongLayout = image, damaged = image;
    wrongLayout[236016 + 527] = 0xAD;
    damaged[kFirmwareOffset + 1000] ^= 0x01;
    struct Refused {
        const char* name;
        std::string path;
        const char* line;
    };
    const Refused refused[] = {
        {"too long", File("long.bin", std::vector<uint8_t>(0x108001, 0xFF)), "-Flash file \""},
        {"no firmware", File("short.bin", std::vector<uint8_t>(image.begin(), image.begin() + kFirmwareOffset - 1)),
         "-Flash file \""},
        {"no file", folders_.Root() + "/missing.bin", "-Flash file \""},
        {"upgrade-test page", File("layout.bin", wrongLayout), "-FLASH update failed (Wrong file layout)"},
        {"firmware", File("damaged.bin", damaged), "-FLASH update failed (Crc32 Firmware corrupted)"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        const size_t before = Logged(r.line);
        std::string path = r.path;
        EXPECT_EQ(f49(device_.Id(), path.data()), 0);
        EXPECT_EQ(Logged(r.line), before + 1);
        EXPECT_EQ(Writes(), 0u);
    }
    std::string path = File("sound.bin", image);
    EXPECT_EQ(f49(device_.Id(), path.data()), 1);
    EXPECT_EQ(Programmed(), 1u);
    EXPECT_EQ(Logged("-FLASH compare successfull!"), 1u);
    Scanner([&](sim::HalvoScannerState& s) {
        EXPECT_TRUE(std::equal(image.begin(), image.end(), s.flash.contents.begin()));
        return 0;
    });
}

// With AutoUpdate 1 no box is shown for UPDATEFLASH, so nothing is written and it fails.
TEST_F(PageUpdateFlashThroughTheApi, WithoutAutoUpdate2NothingIsWritten) {
    StartWith(1);
    bool asked = false;
    platform::SetPrompter([&](HWND, const std::string&, const std::string&, UINT) { return asked = true, IDOK; });
    std::string path = File("sound.bin", sim::MakePageFlash(kCarriedImageBytes, kFileFirmware));
    EXPECT_EQ(f49(device_.Id(), path.data()), 0);
    EXPECT_EQ(Logged("-FLASH update failed (not allowed: nothing written)"), 1u);
    EXPECT_EQ(Writes(), 0u);
    EXPECT_FALSE(asked);
}

// A board whose flash describes itself by a table of its own: the carried image, laid out by the
// fixed table, is refused at the connection with nothing written, and so is a host's file of
// that layout; a file of the board's table is written where that table puts its partitions, and
// the board starts its firmware from there.
TEST_F(PageUpdateFlashThroughTheApi, AFlashOfItsOwnTableTakesOnlyAnImageOfThatTable) {
    WriteApiSettings({}, {{kPageKey, {{"AutoUpdate", 2u}}}});
    Plug(kBoard32, sim::kPageMovedFlashScanner);
    StartScanner();
    const char* const refused = "-FLASH update failed (Wrong file layout)";
    EXPECT_EQ(Logged(refused), 1u);
    EXPECT_EQ(ScannerFirmware(), kOldFirmware);
    std::string fixed = File("fixed.bin", sim::MakePageFlash(kCarriedImageBytes, kFileFirmware));
    EXPECT_EQ(f49(device_.Id(), fixed.data()), 0);
    EXPECT_EQ(Logged(refused), 2u);
    EXPECT_EQ(Writes(), 0u);
    const std::span<const page::FlashPartition, 16> table = sim::kMovedFlashTable;
    const std::vector<uint8_t> image =
        sim::MakePageFlash(table[15].offset + page::kBuiltInFirmwareBytes, kFileFirmware, table);
    std::string own = File("own.bin", image);
    EXPECT_EQ(f49(device_.Id(), own.data()), 1);
    EXPECT_EQ(Programmed(), 1u);
    Scanner([&](sim::HalvoScannerState& s) {
        EXPECT_TRUE(std::equal(image.begin(), image.end(), s.flash.contents.begin()));
        EXPECT_EQ(sim::BootedFirmware(s.flash.contents, page::kImageFamily, sim::PageFlashPlaces(table)),
                  kFileFirmware);
        return 0;
    });
}

// The Tavik's update: its own carried image (376,956 bytes, firmware 02.01.00.04 of 140,412
// bytes) and its own texts; the ask flag alone decides whether it asks.
const std::string kTavikKey = "Software\\Corvan\\SorvelApi\\TkEngine";
constexpr uint32_t kTavikFirmware = 0x02010004;

class TavikUpdateThroughTheApi : public PageUpdateFlashThroughTheApi {
protected:
    TavikUpdateThroughTheApi() {
        platform::SetPrompter([this](HWND, const std::string& text, const std::string& caption, UINT type) {
            boxes_.push_back({caption, text, type, beeps_.size()});
            return IDOK;
        });
        platform::SetBeeper([this](DWORD frequency, DWORD ms) { beeps_.push_back({frequency, ms}); });
    }
    ~TavikUpdateThroughTheApi() override { platform::SetBeeper({}); }
    void StartTavik(uint32_t autoUpdate, const sim::ScannerDescription& scanner) {
        WriteApiSettings({}, {{kTavikKey, {{"AutoUpdate", autoUpdate}}}});
        Plug(kBoard32, scanner);
        StartScanner(DeviceStateChangeParameters, EngineTypeTavik);
    }
    struct Box {
        std::string caption, text;
        UINT type;
        size_t beepsBefore;
    };
    std::vector<Box> boxes_;
    std::vector<std::pair<DWORD, DWORD>> beeps_;
};

// At connection the old firmware is updated after five beeps and a box that only tells (OK
// only: the programming follows it), and the board starts the carried firmware: the scanner's
// firmware partition holds the Tavik's image to its end.
TEST_F(TavikUpdateThroughTheApi, AnOldFirmwareIsUpdatedAfterFiveBeepsAndABoxFromTheTaviksOwnImage) {
    StartTavik(1, sim::kTavikUpdatableScanner);
    EXPECT_EQ(ScannerFirmware(), kTavikFirmware);
    EXPECT_EQ(Programmed(), 1u);
    EXPECT_EQ(beeps_, (std::vector<std::pair<DWORD, DWORD>>(5, {440, 250})));
    ASSERT_EQ(boxes_.size(), 1u) << "no box after the update";
    EXPECT_EQ(boxes_[0].beepsBefore, 5u);
    EXPECT_EQ(boxes_[0].caption, "Tavik CRITICAL OPERATION");
    EXPECT_EQ(boxes_[0].text,
              "Firmware upgrade from ver. 02010003 to ver. 02010004\n\nThe Tavik software is going to run a CRITICAL "
              "operation on the device.\n\nDO NOT ABSOLUTELY POWER OFF THE DEVICE, PLEASE.\n\nPlease, wait for the "
              "light on the Tavik to become yellow again.\n");
    EXPECT_EQ(boxes_[0].type, 0x41030u);
    EXPECT_EQ(Logged("-FW Version: OnBoard 0x02010003, Required 0x02010004"), 1u);
    EXPECT_EQ(Logged("-FLASH update successfull!"), 1u);
    EXPECT_EQ(Logged("-FLASH upgrade successfull!"), 1u);
    EXPECT_EQ(Logged("-The firmware is up to date (Fw ver. 0x02010004)"), 1u);
    const page::CarriedFlash& carried = page::kTavikCarriedFlash;
    const std::vector<uint8_t> image =
        sim::MakePageFlash(carried.imageBytes, carried.firmwareVersion, page::kFlashTable, carried.firmwareBytes);
    Scanner([&](sim::HalvoScannerState& s) {
        EXPECT_TRUE(
            std::equal(image.begin() + kFirmwareOffset, image.end(), s.flash.contents.begin() + kFirmwareOffset));
        return 0;
    });
}

// With AutoUpdate off an old firmware is left as it is, without the page scanner's warning, and
// locks the device as too old for the engine.
TEST_F(TavikUpdateThroughTheApi, WithoutAutoUpdateAnOldFirmwareIsLeftAndLocksTheDevice) {
    WriteApiSettings({}, {{kTavikKey, {{"AutoUpdate", 0u}}}});
    Plug(kBoard32, sim::kTavikUpdatableScanner);
    StartScanner(DeviceStateLocked, EngineTypeTavik);
    EXPECT_EQ(Programmed(), 0u);
    EXPECT_EQ(Writes(), 0u);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(Logged("-The firmware is NOT up to date"), 0u);
    EXPECT_EQ(Logged("-This library requires the TK Fw ver. 2010004 (Current is 2010003)!!"), 1u);
}

// UPDATEFLASH writes a sound file without a box or a beep whatever AutoUpdate says; a damaged
// one is refused as on the page scanner.
TEST_F(TavikUpdateThroughTheApi, UpdateFlashWritesASoundFileWithoutABoxWhateverAutoUpdateSays) {
    StartTavik(0, sim::kTavikScanner);
    const page::CarriedFlash& carried = page::kTavikCarriedFlash;
    const std::vector<uint8_t> image =
        sim::MakePageFlash(carried.imageBytes, 0x02010005, page::kFlashTable, carried.firmwareBytes);
    std::vector<uint8_t> damaged = image;
    damaged[kFirmwareOffset + 1000] ^= 0x01;
    std::string path = File("damaged.bin", damaged);
    EXPECT_EQ(f49(device_.Id(), path.data()), 0);
    EXPECT_EQ(Logged("-FLASH update failed (Crc32 Firmware corrupted)"), 1u);
    EXPECT_EQ(Writes(), 0u);
    path = File("sound.bin", image);
    EXPECT_EQ(f49(device_.Id(), path.data()), 1);
    EXPECT_EQ(Programmed(), 1u);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(beeps_.empty());
    Scanner([&](sim::HalvoScannerState& s) {
        EXPECT_TRUE(std::equal(image.begin(), image.end(), s.flash.contents.begin()));
        return 0;
    });
}

}  // namespace
}  // namespace sorvel::test
