// The page scanner's flash update on the simulated page scanner through the USB kit: the
// requests and bytes of its flash reads and of an update from the flash image the engine
// carries, the source's checks and the settings that refuse a write before anything is
// written, the read-back that finds a worn cell, the firmware check's answers by version, and
// the flash's description of itself by its layout block and its resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

#include "engines/halvo/HalvoWireBus.h"
#include "flash/FlashUtils.h"
#include "halvo/flash/HalvoFlashAccess.h"
#include "halvo/flash/HalvoFlashImage.h"
#include "halvo/sim/HalvoFlashMaker.h"
#include "page/flash/PageFirmwareUpdate.h"
#include "page/flash/PageFlashImage.h"
#include "page/sim/PageFlashMaker.h"
#include "page/sim/PageScanner.h"
#include "platform/user_prompt.h"
#include "support/LogCapture.h"

namespace sorvel::test {
namespace {

constexpr uint8_t OUT = kVendorOut;
constexpr uint8_t IN = kVendorIn;
constexpr uint32_t kWholeFlash = 0x108000;

class AccessOwner final : public halvo::FlashAccessOwner {
public:
    uint32_t DeviceVariant() const override { return 0; }
    bool SaveFlash() const override { return false; }
    bool ReloadAfterProgramming() const override { return false; }
};

class UpdateOwner final : public page::PageFirmwareOwner {
public:
    uint32_t RunningFirmware() const override { return version; }
    uint32_t AutoUpdateSetting() const override { return autoUpdate; }
    uint32_t RequiredFirmware() const override { return page::kRequiredFirmware; }
    bool BoardLevel(uint32_t* major, uint32_t* minor) const override {
        *major = boardMajor;
        *minor = boardMinor;
        return recordRead;
    }
    int TraceFirmwareLog() override { return 1; }
    uint32_t LogTag() const override { return 0; }

    uint32_t version = 0x02010100;
    uint32_t autoUpdate = 2;
    uint32_t boardMajor = 3, boardMinor = 2;
    bool recordRead = true;
};

class PageFlashUpdate : public HalvoWireTest {
protected:
    explicit PageFlashUpdate(const sim::ScannerDescription& scanner = sim::kPageUpdatableScanner)
        : HalvoWireTest(scanner) {
        TakeRequests();
    }
    ~PageFlashUpdate() override { platform::SetPrompter({}); }

    // The requests since the last call but the flash status polls, which must all be IN 237.
    std::vector<sim::ControlRecord> RequestsButStatusPolls() {
        std::vector<sim::ControlRecord> kept;
        for (const sim::ControlRecord& r : TakeRequests()) {
            if (r.setup.bRequest != halvo::kPromStatus) {
                kept.push_back(r);
                continue;
            }
            EXPECT_EQ(r.setup.bmRequestType, IN);
            EXPECT_EQ(r.setup.wLength, 1);
        }
        return kept;
    }
    std::vector<uint8_t> ScannerFlash() {
        return Scanner([](sim::HalvoScannerState& s) { return s.flash.contents; });
    }
    // A copy of the carried image with `change` made to it.
    template <typename F>
    std::unique_ptr<CFlashUtils> CarriedImage(F&& change) {
        const std::span<const uint8_t> carried = page::BuiltInFlashImage();
        std::vector<uint8_t> bytes(carried.begin(), carried.end());
        change(bytes);
        auto image = std::make_unique<CFlashUtils>(page::PageFlashLayout());
        EXPECT_EQ(image->LoadImageFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
        return image;
    }

    AccessOwner accessOwner_;
    UpdateOwner owner_;
    halvo::CHalvoFlashAccess access_{*commands_, accessOwner_};
    page::CPageFirmwareUpdate update_{*commands_, access_, owner_, page::kPageUpdateStyle};
};

TEST_F(PageFlashUpdate, TheCarriedImageIsTheWholeLayoutWithItsVersionStamp) {
    const CFlashUtils& image = update_.UpdateImage();
    EXPECT_EQ(image.GetImageSize(), page::kBuiltInImageBytes);
    EXPECT_EQ(image.PartitionCount(), 16u);
    EXPECT_EQ(image.GetPartition(15).offset, 236544u);
    EXPECT_EQ(image.GetPartition(15).size, 143428u);
    EXPECT_EQ(image.GetPartition(12).offset, 183216u);
    const std::vector<uint8_t> bytes(image.GetImageData(), image.GetImageData() + image.GetImageSize());
    EXPECT_EQ(sim::BootedFirmware(bytes, page::kImageFamily), page::kRequiredFirmware);
    const uint8_t* test = image.GetImageData() + image.GetPartition(14).offset;
    EXPECT_TRUE(std::all_of(test, test + 528, [](uint8_t b) { return b == 0xBE; }));
}

TEST_F(PageFlashUpdate, ReadsAskForTheirWholePagesFromTheirFirstPage) {
    const std::vector<uint8_t> flash = ScannerFlash();
    struct Case {
        const char* name;
        uint32_t length;
        uint16_t firstPage;
        SeenRequest seen;
    };
    const Case cases[] = {
        {"the whole flash", kWholeFlash, 0, {OUT, 212, 2048, 0, 0}},
        {"from page 1", kWholeFlash - 528, 1, {OUT, 212, 2047, 1, 0}},
        {"three pages", 3 * 528, 0, {OUT, 212, 3, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buffer(c.length);
        uint32_t length = c.length;
        ASSERT_EQ(access_.FPGAReadFlash(buffer.data(), &length, c.firstPage), 1);
        ExpectSeen(TakeRequests(), {c.seen});
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), flash.begin() + c.firstPage * 528));
    }
    // Past the flash's last page nothing is asked.
    std::vector<uint8_t> buffer(2 * 528);
    uint32_t length = 2 * 528;
    EXPECT_EQ(access_.FPGAReadFlash(buffer.data(), &length, 2047), 0);
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(PageFlashUpdate, TheCarriedImageIsWrittenInWholePagesProgrammedAndReadBack) {
    LogCapture log;
    const std::vector<uint8_t> before = ScannerFlash();
    ASSERT_EQ(update_.FlashUpdate(update_.UpdateImage(), 1, 1), 1);
    ExpectSeen(RequestsButStatusPolls(), {{IN, 102, 0, 0, 128},
                                          {OUT, 212, 2048, 0, 0},
                                          {OUT, 226, 0, 720, 0},
                                          {OUT, 227, 0, 0, 0},
                                          {OUT, 212, 2048, 0, 0}});
    // 720 pages: the image's 379,972 bytes, then the scanner's own bytes to the page's end.
    const std::vector<uint8_t> sent = Scanner([](sim::HalvoScannerState& s) { return s.bulkOut; });
    const std::span<const uint8_t> carried = page::BuiltInFlashImage();
    ASSERT_EQ(sent.size(), 380160u);
    EXPECT_TRUE(std::equal(carried.begin(), carried.end(), sent.begin()));
    EXPECT_TRUE(std::equal(sent.begin() + carried.size(), sent.end(), before.begin() + carried.size()));
    EXPECT_EQ(sim::BootedFirmware(ScannerFlash(), page::kImageFamily), page::kRequiredFirmware);
    EXPECT_TRUE(log.Has("MESS", "-FLASH compare successfull!"));
    EXPECT_TRUE(log.Has("MESS", "-FLASH update successful!"));
}

// A source that does not vouch for itself is refused before the flash is read or written:
// only the layout block is asked.
TEST_F(PageFlashUpdate, ADamagedSourceIsRefusedBeforeTheFlashIsRead) {
    struct Case {
        const char* name;
        uint32_t offset;  // the byte changed
        int withBoot;
        const char* refusal;
    };
    const Case cases[] = {
        {"one byte of the upgrade-test page", halvo::kUpgradeTestOffset + 527, 1, "Wrong file layout"},
        {"a byte of the firmware", halvo::kFirmwareOffset + 1000, 1, "Crc32 Firmware corrupted"},
        {"a byte of the boot program", 100, 1, "Crc32 Smallboot corrupted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const auto image = CarriedImage([&](std::vector<uint8_t>& b) { b[c.offset] ^= 0x5A; });
        EXPECT_EQ(update_.FlashUpdate(*image, c.withBoot, 1), 0);
        ExpectSeen(TakeRequests(), {{IN, 102, 0, 0, 128}});
        EXPECT_TRUE(log.Has("ERROR", std::string("-FLASH update failed (") + c.refusal + ")"));
    }
}

// Where the settings or the user do not allow the write, the flash is read and nothing is
// written: the update fails.
TEST_F(PageFlashUpdate, AWriteNotAllowedWritesNothingAndFails) {
    struct Case {
        const char* name;
        uint32_t autoUpdate;
        int ask;
        int button;  // the user's answer to the box
    };
    const Case cases[] = {
        {"AutoUpdate 0", 0, 1, IDOK},
        {"AutoUpdate 1 without asking", 1, 0, IDOK},
        {"AutoUpdate 1, the box cancelled", 1, 1, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner_.autoUpdate = c.autoUpdate;
        int boxes = 0;
        platform::SetPrompter([&](HWND, const std::string& text, const std::string& caption, UINT type) {
            ++boxes;
            EXPECT_EQ(caption, "Lorix Page Scanner Extension CRITICAL OPERATION");
            EXPECT_EQ(text.rfind("Firmware upgrade from ver. 02010100 to ver. 02010101\n\n", 0), 0u) << text;
            EXPECT_EQ(type, 0x41030u);
            return c.button;
        });
        EXPECT_EQ(update_.FlashUpdate(update_.UpdateImage(), 1, c.ask), 0);
        ExpectSeen(RequestsButStatusPolls(), {{IN, 102, 0, 0, 128}, {OUT, 212, 2048, 0, 0}});
        EXPECT_EQ(boxes, c.autoUpdate == 1 && c.ask ? 1 : 0);
    }
    EXPECT_NE(sim::BootedFirmware(ScannerFlash(), page::kImageFamily), page::kRequiredFirmware);
}

TEST_F(PageFlashUpdate, AConfirmedUpdateShowsTheSecondBox) {
    owner_.autoUpdate = 1;
    std::vector<UINT> boxes;
    platform::SetPrompter([&](HWND, const std::string&, const std::string&, UINT type) {
        boxes.push_back(type);
        return IDOK;
    });
    EXPECT_EQ(update_.FlashUpdate(update_.UpdateImage(), 1, 1), 1);
    EXPECT_EQ(boxes, (std::vector<UINT>{0x41030, 0x41040}));
}

TEST_F(PageFlashUpdate, AWornCellFailsTheReadBack) {
    LogCapture log;
    Scanner([](sim::HalvoScannerState& s) { return s.flash.stuckCell = halvo::kFirmwareOffset + 4096; });
    EXPECT_EQ(update_.FlashUpdate(update_.UpdateImage(), 1, 1), 0);
    EXPECT_TRUE(log.Has("ERROR", "-FLASH compare failed: -1") || log.Has("ERROR", "-FLASH compare failed: 1"));
    EXPECT_TRUE(log.Has("ERROR", "-FLASH test failed"));
}

// The check by the running firmware, the setting and the board: only where an update is due
// is the flash read; a board of only boot firmware is rebooted once, never again.
TEST_F(PageFlashUpdate, TheCheckAnswersByVersionSettingAndBoard) {
    struct Case {
        const char* name;
        uint32_t version, autoUpdate;
        uint32_t boardMinor;
        bool recordRead;
        int result;
        bool reboots;
    };
    const Case cases[] = {
        {"the required firmware", 0x02010101, 1, 2, true, 1, false},
        {"a newer firmware", 0x02020000, 1, 2, true, 1, false},
        {"an older firmware, AutoUpdate 0", 0x02010100, 0, 2, true, 1, false},
        {"an older firmware on board 2.2", 0x02010100, 2, 2, true, 0, false},
        {"an older firmware, the record not read", 0x02010100, 2, 3, false, 0, false},
        {"boot firmware, AutoUpdate 0", 0x01000203, 0, 3, true, 1, true},
        {"boot firmware again", 0x01000203, 0, 3, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner_.version = c.version;
        owner_.autoUpdate = c.autoUpdate;
        owner_.boardMajor = 2;
        owner_.boardMinor = c.boardMinor;
        owner_.recordRead = c.recordRead;
        const WDU_DEVICE_HANDLE before = transport_->Device();
        EXPECT_EQ(update_.CheckForFirmwareUpgrade(), c.result);
        EXPECT_EQ(update_.ReconnectNeeded(), c.reboots);
        if (!c.reboots) {
            EXPECT_TRUE(TakeRequests().empty());
            continue;
        }
        // Request 70 restarts the board, which comes back on the bus.
        ASSERT_TRUE(transport_->WaitForScanner(before));
        id_ = sim::Simulator::Instance().FindSerial(123456789)->Id();
        EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.reboots; }), 1u);
        TakeRequests();
    }
}

// The layout block (IN 102, 128 bytes) tells a flash described by its resources by its bytes
// 64 to 127; a scanner that does not answer it keeps the fixed table.
TEST_F(PageFlashUpdate, TheLayoutBlockTellsAFlashDescribedByItsResources) {
    struct Case {
        const char* name;
        bool described;
        bool fails;
        int legacy;
    };
    for (const Case& c : {Case{"the fixed table", false, false, 1}, Case{"described", true, false, 0},
                          Case{"no answer", true, true, 1}}) {
        SCOPED_TRACE(c.name);
        Scanner([&](sim::HalvoScannerState& s) { return s.flash.describedLayout = c.described; });
        if (c.fails) Model()->Faults().Add({sim::FaultTarget::ControlIn(102), {sim::FaultKind::Stall}, 0, 1});
        EXPECT_EQ(update_.IsLegacyFlashLayout(), c.legacy);
        // A stalled request is not one the scanner took.
        ExpectSeen(TakeRequests(),
                   c.fails ? std::vector<SeenRequest>{} : std::vector<SeenRequest>{{IN, 102, 0, 0, 128}});
        EXPECT_EQ(HalvoWireTest::owner_->deviceError, 0u);
    }
}

// A resource is read once the flash is idle (IN 237 answering 0): IN 101 with its number, 12
// bytes {address, size, first page}; a number past 15 asks nothing.
TEST_F(PageFlashUpdate, AResourceIsReadOnceTheFlashIsIdle) {
    uint32_t address = 0, size = 0, page = 0;
    ASSERT_EQ(update_.GetFlashResourceInfo(15, &address, &size, &page), 1);
    ExpectSeen(TakeRequests(), {{IN, 237, 0, 0, 1}, {IN, 101, 15, 0, 12}});
    EXPECT_EQ(address, 236544u);
    EXPECT_EQ(size, kWholeFlash - 236544u);
    EXPECT_EQ(page, 448u);
    ASSERT_EQ(update_.GetFlashResourceInfo(12, &address, &size, &page), 1);
    EXPECT_EQ(address, 183216u);
    EXPECT_EQ(size, 52272u);
    TakeRequests();
    EXPECT_EQ(update_.GetFlashResourceInfo(16, &address, &size, &page), 0);
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_EQ(HalvoWireTest::owner_->deviceError, 37u);
    Model()->Faults().Add({sim::FaultTarget::ControlIn(101), {sim::FaultKind::Stall}, 0, 1});
    EXPECT_EQ(update_.GetFlashResourceInfo(3, &address, &size, &page), 0);
    EXPECT_EQ(HalvoWireTest::owner_->deviceError, 2u);
}

// On a firmware newer than 02.00.06.FF the sixteen resources are read in order into an image's
// table; one the scanner puts past the flash's end leaves its partition as it was. An older
// firmware asks nothing.
TEST_F(PageFlashUpdate, TheResourcesFillAnImagesTableWithinTheFlash) {
    Scanner([](sim::HalvoScannerState& s) {
        s.flash.resources[3] = {kWholeFlash - 528, 1056, 2047};  // runs past the end
        s.flash.resources[9] = {139920 + 528, 42240 - 528, 266};
        return 0;
    });
    CFlashUtils image(page::PageFlashLayout());
    owner_.version = 0x020006FF;
    update_.LoadRomTableDescriptor(&image);
    EXPECT_TRUE(TakeRequests().empty());
    owner_.version = 0x02010100;
    update_.LoadRomTableDescriptor(&image);
    std::vector<sim::ControlRecord> resources;
    for (const sim::ControlRecord& r : TakeRequests())
        if (r.setup.bRequest == 101) resources.push_back(r);
    ASSERT_EQ(resources.size(), 16u);
    for (uint16_t i = 0; i < 16; ++i) EXPECT_EQ(resources[i].setup.wValue, i);
    EXPECT_EQ(image.GetPartition(3).offset, 67056u) << "kept";
    EXPECT_EQ(image.GetPartition(9).offset, 139920u + 528);
    EXPECT_EQ(image.GetPartition(9).size, 42240u - 528);
    EXPECT_EQ(image.GetPartition(15).size, kWholeFlash - 236544u);
}

// A flash whose resources are the fixed table is updated as one of the fixed table: its layout
// block, its sixteen resources read once, each read of the flash made again from page 1, its
// read-back compared where its resources put the firmware; the update's image keeps the fixed
// table again.
TEST_F(PageFlashUpdate, ADescribedFlashIsReadAgainFromItsSecondPageAndComparedByItsResources) {
    LogCapture log;
    Scanner([](sim::HalvoScannerState& s) { return s.flash.describedLayout = true; });
    ASSERT_EQ(update_.FlashUpdate(update_.UpdateImage(), 1, 1), 1);
    std::vector<SeenRequest> expected = {{IN, 102, 0, 0, 128}};
    for (uint16_t i = 0; i < 16; ++i) expected.push_back({IN, 101, i, 0, 12});
    for (const SeenRequest& r : std::vector<SeenRequest>{{OUT, 212, 2048, 0, 0},
                                                         {OUT, 212, 2047, 1, 0},
                                                         {OUT, 226, 0, 720, 0},
                                                         {OUT, 227, 0, 0, 0},
                                                         {OUT, 212, 2048, 0, 0},
                                                         {OUT, 212, 2047, 1, 0}})
        expected.push_back(r);
    ExpectSeen(RequestsButStatusPolls(), expected);
    EXPECT_TRUE(log.Has("MESS", "-ROM Table descriptor"));
    EXPECT_TRUE(log.Has("MESS", "-Resource 15, Addr 0x00039c00, Sz 0x000ce400, Page 0x01c0, Ret 1"));
    EXPECT_TRUE(log.Has("MESS", "-FLASH compare successfull!"));
    EXPECT_EQ(update_.OnBoardImage().GetPartition(15).offset, 236544u);
}

// The simulated board whose flash describes itself by a table of its own.
class PageMovedFlashUpdate : public PageFlashUpdate {
protected:
    PageMovedFlashUpdate() : PageFlashUpdate(sim::kPageMovedFlashScanner) {}
    // A flash image laid out by `table` ending with a firmware of 02.01.01.02.
    static std::unique_ptr<CFlashUtils> Image(std::span<const page::FlashPartition, 16> table) {
        const std::vector<uint8_t> bytes =
            sim::MakePageFlash(table[15].offset + page::kBuiltInFirmwareBytes, kNewFirmware, table);
        auto image = std::make_unique<CFlashUtils>(page::PageFlashLayout());
        EXPECT_EQ(image->LoadImageFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
        return image;
    }
    // The firmware the board starts from its flash.
    uint32_t Booted() {
        return sim::BootedFirmware(ScannerFlash(), page::kImageFamily, sim::PageFlashPlaces(sim::kMovedFlashTable));
    }
    // The requests but the status polls and the resources.
    std::vector<sim::ControlRecord> FlashRequests() {
        std::vector<sim::ControlRecord> kept = RequestsButStatusPolls();
        std::erase_if(kept, [](const sim::ControlRecord& r) { return r.setup.bRequest == 101; });
        return kept;
    }
    static constexpr uint32_t kNewFirmware = 0x02010102;
};

// An image laid out by the board's own table is checked, taken and written where that table
// puts its checksum page, upgrade-test page and firmware: the board starts its firmware, and its
// bytes of the fixed table's firmware area keep what they held. The carried image, laid out by
// the fixed table, is refused before the flash is read.
TEST_F(PageMovedFlashUpdate, AnImageOfTheBoardsOwnTableIsWrittenWhereThatTablePutsIt) {
    LogCapture log;
    const std::vector<uint8_t> before = ScannerFlash();
    EXPECT_EQ(update_.FlashUpdate(update_.UpdateImage(), 1, 1), 0);
    EXPECT_TRUE(log.Has("ERROR", "-FLASH update failed (Wrong file layout)"));
    ExpectSeen(FlashRequests(), {{IN, 102, 0, 0, 128}});
    const auto image = Image(sim::kMovedFlashTable);
    ASSERT_EQ(update_.FlashUpdate(*image, 1, 1), 1);
    ExpectSeen(FlashRequests(), {{IN, 102, 0, 0, 128},
                                 {OUT, 212, 2048, 0, 0},
                                 {OUT, 212, 2047, 1, 0},
                                 {OUT, 226, 0, 784, 0},
                                 {OUT, 227, 0, 0, 0},
                                 {OUT, 212, 2048, 0, 0},
                                 {OUT, 212, 2047, 1, 0}});
    const std::vector<uint8_t> after = ScannerFlash();
    const uint8_t* written = image->GetImageData();
    EXPECT_TRUE(std::equal(written, written + image->GetImageSize(), after.begin()));
    EXPECT_EQ(Booted(), kNewFirmware);
    EXPECT_TRUE(std::equal(before.begin() + 236016, before.begin() + 269808, after.begin() + 236016))
        << "the fixed table's upgrade-test page and firmware area are the board's spare bytes";
    EXPECT_TRUE(log.Matching("-FPGAReadFlash", "ERROR").empty()) << "each read checked where the table puts it";
}

// A table the board tells that does not hold (a resource past the flash, two that overlap, an
// empty one) fails the update before the flash is read.
TEST_F(PageMovedFlashUpdate, ATableThatDoesNotHoldWritesNothing) {
    struct Case {
        const char* name;
        uint32_t resource;
        std::array<uint32_t, 3> told;
    };
    const Case cases[] = {
        {"the firmware past the flash", 15, {270336, kWholeFlash, 512}},
        {"the upgrade-test page in the firmware", 14, {270336 + 528, 528, 513}},
        {"an empty checksum page", 1, {66528, 0, 126}},
    };
    const auto image = Image(sim::kMovedFlashTable);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const std::array<uint32_t, 3> kept =
            Scanner([&](sim::HalvoScannerState& s) { return std::exchange(s.flash.resources[c.resource], c.told); });
        EXPECT_EQ(update_.FlashUpdate(*image, 1, 1), 0);
        EXPECT_TRUE(log.Has("ERROR", "-FLASH update failed (the scanner's flash table does not hold)"));
        ExpectSeen(FlashRequests(), {{IN, 102, 0, 0, 128}});
        Scanner([&](sim::HalvoScannerState& s) { return s.flash.resources[c.resource] = kept; });
    }
    EXPECT_EQ(Booted(), 0x02010100u);
}

}  // namespace
}  // namespace sorvel::test
