// The simulated page scanner's status word and jam details on the wire: the 4-byte word of
// request 34 with the page bit (24) of a fed full page, the cartridge bit (25) of a scanner with
// a printer and the automatic document feeder's bit (26) while it is fitted; request 97's four
// bytes (sensor, pass, error code, status) of a jam whose code the deck names, by where the
// document stopped and on which pass; a second pass through the image sensors, with its front
// when the document's operations flags ask for a franked front image, and the franking's bits.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "engines/halvo/HalvoWireBus.h"
#include "halvo/flash/HalvoFlashImage.h"
#include "page/sim/PageFlashMaker.h"
#include "page/sim/PageScanner.h"
#include "platform/clock.h"

namespace sorvel::test {
namespace {

// The literal bits, as the scanner sends them.
constexpr uint32_t kPaused = 0x8000, kJam = 0x200, kFed = 0x800, kAcquiring = 0x20, kFront = 0x80, kRear = 0x100,
                   kInPocket = 0x400, kFrankingTimeout = 0x80000, kFranked = 0x100000;
constexpr uint32_t kPage = 0x01000000, kCartridge = 0x02000000, kAdf = 0x04000000;

class PageFeedingWire : public HalvoWireTest {
protected:
    PageFeedingWire() : HalvoWireTest(sim::kPageScanner) { owner_->settings.statusBytes = 4; }

    void Load(const std::string& deck) {
        std::string error;
        std::optional<sim::DocumentDeck> parsed = sim::DocumentDeck::Parse(deck, 7, &error);
        ASSERT_TRUE(parsed) << error;
        Scanner([&](sim::HalvoScannerState& s) {
            s.track = sim::DocumentTimeline();
            s.track.SetErrorWords(sim::kHalvoTrackEvents);
            s.feeding = {};
            s.jamDetails = {};
            sim::LoadFeeders(*parsed, s.deck, s.cards);
        });
    }
    // Reads the status every 5 ms until one of `bits` is set (at most 3 s): every bit any of
    // those reads showed.
    uint32_t SeenUntil(uint32_t bits) {
        uint32_t seen = 0;
        for (int waited = 0; waited <= 3000; waited += 5) {
            uint32_t word = 0;
            EXPECT_EQ(commands_->ReadSorterStatus(&word), 1);
            seen |= word;
            if (word & bits) return seen;
            Sleep(5);
        }
        ADD_FAILURE() << "status bits 0x" << std::hex << bits << " never came";
        return seen;
    }
};

TEST_F(PageFeedingWire, TheStatusWordShowsAFedPageTheCartridgeAndTheFeeder) {
    uint32_t word = 0;
    ASSERT_EQ(commands_->ReadSorterStatus(&word), 1);
    EXPECT_EQ(word & (kAdf | kCartridge), kAdf | kCartridge) << "fitted feeder, printer's cartridge";
    for (const char* kind : {"cheque", "page"}) {
        SCOPED_TRACE(kind);
        Load(std::string(kind) + "\n");
        ASSERT_EQ(commands_->SendPause(1, nullptr), 1);
        ASSERT_EQ(commands_->EnableFeeder(1), 1);
        const uint32_t seen = SeenUntil(kPaused);
        EXPECT_TRUE(seen & kFed);
        EXPECT_EQ((seen & kPage) != 0, std::string(kind) == "page");
        ASSERT_EQ(commands_->SendPostAcquisitionCommand(3, 0, 0), 1);
        ASSERT_EQ(commands_->EnableFeeder(0), 1);
    }
    // The operator takes the feeder off: its bit goes.
    Scanner([](sim::HalvoScannerState& s) { s.statusWord &= ~kAdf; });
    ASSERT_EQ(commands_->ReadSorterStatus(&word), 1);
    EXPECT_EQ(word & kAdf, 0u);
}

TEST_F(PageFeedingWire, AJamsDetailsNameItsSensorPassAndCode) {
    const struct {
        const char* document;
        bool secondPass;  // sent through another pass before its pocket
        std::array<uint8_t, 4> details;
    } cases[] = {
        {"cheque fault=jam@feed:10", false, {1, 1, 10, 0}},  // AUTO FEEDER JAM at the feed sensor
        {"page fault=jam@feed:8", false, {6, 1, 8, 0}},      // a page at the page sensor
        {"card fault=jam@length:4", false, {7, 1, 4, 0}},    // a card on the rigid track sensor
        {"cheque fault=jam@micr:3", false, {4, 1, 3, 0}},    // track sensor 1 up to the head
        {"cheque fault=jam@images:5", false, {5, 1, 5, 0}},  // track sensor 2 from the images on
        {"cheque fault=jam@pocket:6", true, {5, 2, 6, 0}},   // on its second pass
        {"cheque fault=jam@images", false, {1, 1, 2, 0}},    // DOC LOST, the scanner's own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        Load(std::string(c.document) + "\n");
        ASSERT_EQ(commands_->SendPause(1, nullptr), 1);
        ASSERT_EQ(commands_->EnableFeeder(1), 1);
        if (c.secondPass) {
            ASSERT_TRUE(SeenUntil(kPaused) & kPaused);
            ASSERT_EQ(commands_->SendPostAcquisitionCommand(0, 0, 0), 1);
            Sleep(400);
            ASSERT_TRUE(SeenUntil(kPaused) & kPaused);
            ASSERT_EQ(commands_->SendPause(0, nullptr), 1);
            ASSERT_EQ(commands_->SendPostAcquisitionCommand(3, 0, 0), 1);
        }
        ASSERT_TRUE(SeenUntil(kJam) & kJam);
        std::array<uint8_t, 4> details{};
        ASSERT_EQ(commands_->ReadJamDetails(details.data()), 1);
        EXPECT_EQ(details, c.details);
        ASSERT_EQ(commands_->EnableFeeder(0), 1);
        Scanner([](sim::HalvoScannerState& s) { s.track.ClearByHand(); });
    }
}

// After its first pause a cheque goes on as the post-acquisition command says: codes 0 and 4
// send it back through the image sensors for a second pass, which takes its front again only when
// the operations flags sent before its feed ask for a franked front (bit 4 clear), never its rear;
// then code 0 pauses it again (the pause set) and code 4 sends it to pocket 2. Code 3 sends it
// straight to its pocket. A franking the command asks for shows Fd once, or FTO once it times out.
TEST_F(PageFeedingWire, TheCommandAfterThePauseSendsTheChequeThroughASecondPass) {
    const struct {
        const char* name;
        uint16_t operationsFlags;
        uint8_t code, franking;
        bool timesOut;
        uint32_t secondPass;  // the bits seen from the command to the cheque's next stop
        uint32_t stop;        // that stop: paused again or in its pocket
    } cases[] = {
        {"franked front asked", 0x00, 0, 1, false, kAcquiring | kFront | kFranked, kPaused},
        {"no franked front", 0x10, 0, 0, false, kAcquiring, kPaused},
        {"past the franking to pocket 2", 0x00, 4, 1, false, kAcquiring | kFront | kFranked, kInPocket},
        {"franking timed out", 0x00, 4, 1, true, kAcquiring | kFront | kFrankingTimeout, kInPocket},
        {"straight to pocket 1", 0x00, 3, 0, false, 0, kInPocket},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load("cheque\n");
        ASSERT_EQ(commands_->SendOperationsFlagsWord(c.operationsFlags, 0), 1);
        ASSERT_EQ(commands_->SendPause(1, nullptr), 1);
        ASSERT_EQ(commands_->EnableFeeder(1), 1);
        ASSERT_TRUE(SeenUntil(kPaused) & kFront);
        Scanner([&](sim::HalvoScannerState& s) { s.printer.frankingTimesOut = c.timesOut; });
        ASSERT_EQ(commands_->SendPostAcquisitionCommand(c.code, c.franking, 0), 1);
        const uint32_t seen = SeenUntil(c.stop);
        constexpr uint32_t kPassBits = kAcquiring | kFront | kRear | kFranked | kFrankingTimeout;
        EXPECT_EQ(seen & kPassBits, c.secondPass) << std::hex << seen;
        // The franking's bit went with the read that showed it.
        uint32_t word = 0;
        ASSERT_EQ(commands_->ReadSorterStatus(&word), 1);
        EXPECT_EQ(word & (kFranked | kFrankingTimeout), 0u);
        ASSERT_EQ(commands_->EnableFeeder(0), 1);
        Scanner([](sim::HalvoScannerState& s) { s.track.ClearByHand(); });
    }
}

// The simulated Tavik scanner, made by the same maker as the page scanner, boots a firmware
// that names the Tavik, also once a newer firmware is in its flash and it reboots.
class TavikScannerWire : public HalvoWireTest {
protected:
    TavikScannerWire() : HalvoWireTest(sim::kTavikScanner) {}
};

TEST_F(TavikScannerWire, ItsFirmwareTextNamesTheTavik) {
    for (int boot = 0; boot < 2; ++boot) {
        SCOPED_TRACE(boot);
        uint32_t version = 0;
        char text[80] = {};
        ASSERT_EQ(commands_->ReadFwVersion(&version, text), 1);
        EXPECT_EQ(std::string(text).rfind("TK APP ", 0), 0u) << text;
        Scanner([](sim::HalvoScannerState& s) {
            s.flash.contents = sim::MakePageFlash(halvo::kFlashImageBytes, 0x02010101);
        });
        WDU_DEVICE_HANDLE before = transport_->Device();
        ASSERT_EQ(commands_->RebootBoard(), 1);
        ASSERT_TRUE(transport_->WaitForScanner(before));
        id_ = sim::Simulator::Instance().FindSerial(123456789)->Id();
    }
}

// The photocell word of request 35 is two bytes, little-endian, on both scanners: a bit planted
// above the low byte arrives in the second byte, and a cheque on its way to the pocket passes the
// sensor after the image sensors, bit 4 on the page scanner and bit 8 on the Tavik.
struct PhotocellCase {
    const char* name;
    const sim::ScannerDescription* scanner;
    uint16_t exitBit;
};

class PhotocellWordWire : public HalvoWireTest, public ::testing::WithParamInterface<PhotocellCase> {
protected:
    PhotocellWordWire() : HalvoWireTest(*GetParam().scanner) {
        owner_->settings.statusBytes = 4;
        owner_->settings.photocellBytes = 2;
    }
};

TEST_P(PhotocellWordWire, IsTwoBytesAndShowsTheExitSensorAtItsScannersBit) {
    Scanner([](sim::HalvoScannerState& s) { s.photocells = 0x0100 | 0x0001; });
    TakeRequests();
    uint16_t word = 0;
    ASSERT_EQ(commands_->GetPhotosStatus(&word), 1);
    EXPECT_EQ(word, 0x0101);
    ExpectSeen(TakeRequests(), {{kVendorIn, 35, 0, 0, 2}});
    // The scanner's stall of a request of another length.
    owner_->settings.photocellBytes = 1;
    EXPECT_EQ(commands_->GetPhotosStatus(&word), 0);
    owner_->settings.photocellBytes = 2;

    Scanner([](sim::HalvoScannerState& s) {
        s.photocells = 0;
        s.track = sim::DocumentTimeline();
        s.track.SetErrorWords(sim::kHalvoTrackEvents);
        s.feeding = {};
        std::string error;
        sim::LoadFeeders(*sim::DocumentDeck::Parse("cheque\n", 7, &error), s.deck, s.cards);
    });
    ASSERT_EQ(commands_->SendPause(1, nullptr), 1);
    ASSERT_EQ(commands_->EnableFeeder(1), 1);
    uint16_t seen = 0;
    uint32_t status = 0;
    for (int waited = 0; waited <= 4000 && !(status & 0x400); waited += 5) {
        ASSERT_EQ(commands_->GetPhotosStatus(&word), 1);
        seen |= word;
        ASSERT_EQ(commands_->ReadSorterStatus(&status), 1);
        if (status & 0x8000) {
            ASSERT_EQ(commands_->SendPostAcquisitionCommand(3, 0, 0), 1);
        }
        Sleep(5);
    }
    EXPECT_TRUE(status & 0x400) << "the cheque never reached its pocket";
    EXPECT_EQ(seen & (0x10 | 0x100), GetParam().exitBit);
    EXPECT_TRUE(seen & 0x08) << "the middle sensor";
}

INSTANTIATE_TEST_SUITE_P(Scanners, PhotocellWordWire,
                         ::testing::Values(PhotocellCase{"page", &sim::kPageScanner, 0x10},
                                           PhotocellCase{"tavik", &sim::kTavikScanner, 0x100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageDeck, AJamNamesOnlyTheCodesOfAJam) {
    for (const char* refused : {"jam@images:1", "jam@images:7", "jam@images:11", "jam@images:", "jam@nowhere:3"}) {
        std::string error;
        EXPECT_FALSE(sim::DocumentDeck::Parse(std::string("cheque fault=") + refused + "\n", 1, &error)) << refused;
    }
}

}  // namespace
}  // namespace sorvel::test
