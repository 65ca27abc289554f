// A Halvo scanner's sides read as the transfer thread reads them, from the simulated scanner
// through the USB kit: the requests on the wire, the upright DIB made of the inverted sensor
// lines of a whole side and of true colour read in slices while the side is taken, and replies
// that claim more than the rotation region or the image hold, which are cut, never written past.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "documents/NativeLayout.h"
#include "engines/halvo/HalvoWireBus.h"
#include "halvo/protocol/StatusBits.h"
#include "halvo/transfer/HalvoAcquisition.h"
#include "imaging/Dib.h"
#include "platform/clock.h"
#include "platform/virtual_memory.h"

namespace sorvel::test {
namespace {

using namespace halvo;
constexpr uint32_t kSlot = 5u << 20;
// The Halvo device's rotation region.
constexpr uint32_t kRegion = 5u << 20;
constexpr uint8_t kGuard = 0xA5;

class HalvoAcquisitionTest : public HalvoWireTest {
protected:
    HalvoAcquisitionTest() : acquisition_(*commands_) {
        region_ = VirtualAlloc(nullptr, kRegion, MEM_RESERVE, PAGE_READWRITE);
        acquisition_.SetRotationRegion(region_, kRegion);
    }
    ~HalvoAcquisitionTest() override { VirtualFree(region_, 0, MEM_RELEASE); }

    // `frontColour` the scan colour code (0 true colour, 2 grey), `dpiCode` the resolution's (2
    // 200 dpi, 3 300 dpi).
    void Load(const std::string& deck, uint8_t frontColour = 2, uint8_t dpiCode = 2) {
        std::string error;
        std::optional<sim::DocumentDeck> parsed = sim::DocumentDeck::Parse(deck, 3, &error);
        ASSERT_TRUE(parsed) << error;
        const uint8_t dpi[4] = {dpiCode, 0, dpiCode, 0};
        const uint8_t colours[4] = {frontColour, 0, 2, 0};
        Scanner([&](sim::HalvoScannerState& s) {
            sim::LoadFeeders(*parsed, s.deck, s.cards);
            s.settings[53].assign(dpi, dpi + 4);
            s.settings[129].assign(colours, colours + 4);
        });
    }
    // Feeds the next document and waits until the status shows `bits`.
    void Feed(uint32_t bits) {
        ASSERT_EQ(commands_->SendPause(1, nullptr), 1);
        ASSERT_EQ(commands_->EnableFeeder(1), 1);
        for (int i = 0; i < 600; ++i) {
            uint32_t word = 0;
            ASSERT_EQ(commands_->ReadSorterStatus(&word), 1);
            if ((word & bits) == bits) return;
            Sleep(5);
        }
        FAIL() << "the status never showed 0x" << std::hex << bits;
    }
    // The DIB the Quirn-layout lines of the document's front make, as the scanner took them.
    static std::vector<uint8_t> TakenFront(const sim::Document& d) {
        documents::NativeScan scan;
        scan.geometry = d.frontGeometry;
        scan.dpi = d.scanned.front.dpi;
        scan.lines = d.front;
        return documents::NativeScanToDib(scan, documents::Side::Front);
    }
    // The image of `dib` against the one taken: the same rows, its columns shifted by the lines
    // the scanner sends past the side's last whole unit.
    static void ExpectSameImage(const std::vector<uint8_t>& dib, const std::vector<uint8_t>& taken) {
        const imaging::BitmapInfoHeader got = imaging::ReadDibHeader(dib.data());
        const imaging::BitmapInfoHeader want = imaging::ReadDibHeader(taken.data());
        ASSERT_EQ(got.height, want.height);
        ASSERT_GE(got.width, want.width);
        ASSERT_LT(got.width, want.width + 16);
        const int32_t shift = got.width - want.width;
        size_t differ = 0;
        for (int32_t r = 0; r < want.height; ++r)
            for (int32_t c = 0; c < want.width; ++c)
                differ += dib[imaging::kGreyDibPixelOffset + size_t(r) * got.width + c + shift] !=
                          taken[imaging::kGreyDibPixelOffset + size_t(r) * want.width + c];
        EXPECT_EQ(differ, 0u);
    }
    sim::Document NextFront() {
        return Scanner([](sim::HalvoScannerState& s) { return *s.track.NextData(1); });
    }

    void* region_ = nullptr;
    CHalvoAcquisition acquisition_;
};

// The kinds and their selectors of request 87 (bit 9 on request), the lines in 16-line units;
// another kind is refused with device error 37 and sends nothing.
TEST_F(HalvoAcquisitionTest, ImageSizeAsksTheSelectorOfEachKind) {
    const struct {
        uint32_t kind;
        int selectorBit;
        uint16_t value;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 15}, {1, 1, 0x201}, {0x31, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TakeRequests();
        uint32_t units = 99;
        CHalvoAcquisition::ImageSize reply;
        ASSERT_EQ(acquisition_.ReadImageSize(c.kind, &units, &reply, 0, c.selectorBit), 1);
        EXPECT_EQ(units, 0u);
        ExpectSeen(TakeRequests(), {{kVendorIn, 87, c.value, 0, 8}});
    }
    uint32_t units = 0;
    EXPECT_EQ(acquisition_.ReadImageSize(4, &units, nullptr, 0, 0), 0);
    EXPECT_EQ(acquisition_.ReadImageSize(1, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(owner_->deviceError, 37u);
    EXPECT_TRUE(TakeRequests().empty());

    Load("cheque\n");
    Feed(kStatusPaused);
    CHalvoAcquisition::ImageSize reply;
    ASSERT_EQ(acquisition_.ReadImageSize(1, &units, &reply, 0, 0), 1);
    EXPECT_EQ(reply.lineBytes, 864u);
    EXPECT_EQ(units, reply.lines >> 4);
    EXPECT_GT(units, 0u);
}

// The quarter turn: byte j of line i becomes row V-1-j, column L-1-i, inverted; the bytes past
// the valid pixels are left out.
TEST(HalvoRotation, TurnsTheLinesAQuarterRoundAndInvertsThem) {
    // Three lines of four bytes, three of them valid.
    const uint8_t lines[12] = {0, 1, 2, 99, 10, 11, 12, 99, 20, 21, 22, 99};
    uint8_t image[9] = {};
    CHalvoAcquisition::RotateInvertGreyImage(1, lines, image, 8, 4, 3, 3);
    const uint8_t want[9] = {255 - 22, 255 - 12, 255 - 2, 255 - 21, 255 - 11, 255 - 1, 255 - 20, 255 - 10, 255 - 0};
    EXPECT_EQ(std::vector<uint8_t>(image, image + 9), std::vector<uint8_t>(want, want + 9));
    uint8_t rear[9] = {};
    CHalvoAcquisition::RotateInvertGreyImage(0, lines, rear, 24, 4, 3, 3);
    EXPECT_EQ(std::vector<uint8_t>(rear, rear + 9), std::vector<uint8_t>(want, want + 9));
}

// A whole side in one request 39 of (size / 8192 + 1) blocks: an upright DIB of the side as
// the sensor took it, its lines less the eight the scanner sends past it.
TEST_F(HalvoAcquisitionTest, AWholeSideBecomesTheUprightImageTheSensorTook) {
    Load("cheque\n");
    Feed(kStatusPaused);
    const sim::Document document = NextFront();
    TakeRequests();
    std::vector<uint8_t> image(kSlot);
    ASSERT_EQ(acquisition_.ReadDibImageBuffer(1, image.data(), kSlot, {200, false}), 1);
    const std::vector<sim::ControlRecord> seen = TakeRequests();
    ASSERT_EQ(seen.size(), 2u);
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(image.data());
    const uint32_t lines = uint32_t(header.width) + 8;  // the scanner's lines, whole units
    EXPECT_EQ(lines % 16, 0u);
    const uint32_t bytes = 864 * lines;
    ExpectSeen(seen, {{kVendorIn, 87, 1, 0, 8}, {kVendorOut, 39, 1, static_cast<uint16_t>(bytes / 8192 + 1), 0}});
    EXPECT_EQ(header.bitCount, 8);
    EXPECT_EQ(header.xPelsPerMeter, 7874);
    EXPECT_EQ(header.height, document.frontGeometry.validPixels);
    EXPECT_EQ(image[imaging::kDibHeaderSize + 4 * 200], 200) << "grey palette";
    ExpectSameImage(image, TakenFront(document));
}

// A sensor's own turn of a whole side gets every line whole, and the image is the lines' length
// high whatever valid pixels the size reply names; a turn that refuses the lines fails the read.
uint32_t g_turnedLines = 0;
bool MarkingTurn(const BYTE* lines, BYTE* image, uint32_t lineBytes, uint32_t lineCount) {
    g_turnedLines = lineCount;
    for (size_t i = 0; i < size_t(lineBytes) * lineCount; ++i) image[i] = BYTE(255 - lines[i]);
    return true;
}
bool RefusingTurn(const BYTE*, BYTE*, uint32_t, uint32_t) { return false; }

TEST_F(HalvoAcquisitionTest, ASensorsOwnTurnTakesWholeLines) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "turned");
        Load("cheque\n");
        Feed(kStatusPaused);
        std::vector<uint8_t> image(kSlot);
        CHalvoAcquisition::SideSettings settings{200, false};
        settings.turn = refused ? RefusingTurn : MarkingTurn;
        g_turnedLines = 0;
        ASSERT_EQ(acquisition_.ReadDibImageBuffer(1, image.data(), kSlot, settings), refused ? 0 : 1);
        if (!refused) {
            const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(image.data());
            EXPECT_EQ(header.height, 864) << "the line's bytes, not the valid pixels";
            EXPECT_EQ(uint32_t(header.width), g_turnedLines);
            EXPECT_EQ(header.imageSize, 864 * g_turnedLines);
        }
        Scanner([](sim::HalvoScannerState& s) {
            s.track = sim::DocumentTimeline();
            s.track.SetErrorWords(sim::kHalvoTrackEvents);
            s.feeding = {};
        });
    }
}

// True colour is read in slices of more than 100 units while the sensor takes the side, the
// rest once two queries 20 ms apart see the same size: the same image as read whole (a card,
// whose three lines a pixel at 300 dpi the 5 MB region holds).
TEST_F(HalvoAcquisitionTest, TrueColourIsReadInSlicesIntoTheSameImage) {
    Load("card\n", 0);
    Feed(kStatusFrontReady);
    const sim::Document document = NextFront();
    TakeRequests();
    std::vector<uint8_t> image(kSlot);
    ASSERT_EQ(acquisition_.ReadTrueColorDIB(1, image.data(), kSlot, {300, false}), 1);
    size_t slices = 0;
    for (const sim::ControlRecord& r : TakeRequests()) slices += r.setup.bRequest == 39;
    EXPECT_GE(slices, 2u);
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(image.data());
    EXPECT_EQ(header.height, 1280);
    EXPECT_EQ(header.xPelsPerMeter, 11811);
    EXPECT_EQ(document.frontGeometry.validPixels, 1280);
    ExpectSameImage(image, TakenFront(document));
}

// A side that claims more lines than the rotation region or the image hold is cut to them and
// read into them, never past them.
TEST_F(HalvoAcquisitionTest, ASideLargerThanItsBuffersIsCutToThem) {
    const struct {
        const char* name;
        const char* deck;
        uint8_t dpiCode;
        uint32_t capacity;
        uint32_t maxColumns;  // the image's columns at most
    } cases[] = {
        // 5000 lines of 1280 bytes at 300 dpi: more than the 5 MB region.
        {"past the region", "cheque lines=5000 micr=16\n", 3, kSlot, (5u << 20) / 1280},
        // A cheque of 852 valid pixels at 200 dpi into an image of 200 KB.
        {"past the image", "cheque\n", 2, 200u << 10, ((200u << 10) - 1064) / 852},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.deck, 2, c.dpiCode);
        Feed(kStatusPaused);
        std::vector<uint8_t> image(c.capacity + 4096, kGuard);
        ASSERT_EQ(acquisition_.ReadDibImageBuffer(1, image.data(), c.capacity, {200, false}), 1);
        const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(image.data());
        EXPECT_LE(uint32_t(header.width), c.maxColumns);
        EXPECT_GT(header.width, 0);
        EXPECT_LE(imaging::kGreyDibPixelOffset + size_t(header.width) * header.height, c.capacity);
        size_t touched = 0;
        for (size_t i = c.capacity; i < image.size(); ++i) touched += image[i] != kGuard;
        EXPECT_EQ(touched, 0u) << "written past the image";
        Scanner([](sim::HalvoScannerState& s) {
            s.track = sim::DocumentTimeline();
            s.track.SetErrorWords(sim::kHalvoTrackEvents);
            s.feeding = {};
        });
    }
}

// Transfer faults on the front's bulk pipe: a stall or a time-out fails the read with device
// error 2 and the USB-driver trap naming the call; a short read keeps the lines that came.
TEST_F(HalvoAcquisitionTest, TransferFaultsFailTheReadOrShortenTheSide) {
    const struct {
        const char* name;
        sim::Fault fault;
        int result;
    } cases[] = {
        {"stall", {sim::FaultKind::Stall}, 0},
        {"time-out", {sim::FaultKind::Timeout}, 0},
        {"short read", {sim::FaultKind::ShortRead, 864 * 100}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load("cheque\n");
        Feed(kStatusPaused);
        Model()->Faults().Add({sim::FaultTarget::Bulk(0x84), c.fault});
        owner_->deviceError = 0;
        owner_->usbTraps.clear();
        std::vector<uint8_t> image(kSlot);
        EXPECT_EQ(acquisition_.ReadDibImageBuffer(1, image.data(), kSlot, {200, false}), c.result);
        if (c.result) {
            EXPECT_EQ(imaging::ReadDibHeader(image.data()).width, 100 - 8) << "the lines that came, less eight";
        } else {
            EXPECT_EQ(owner_->deviceError, 2u);
            ASSERT_EQ(owner_->usbTraps.size(), 1u);
            EXPECT_EQ(owner_->usbTraps[0].text.rfind("ReadAcquiredData(1,200,", 0), 0u) << owner_->usbTraps[0].text;
        }
        Model()->Faults().Clear();
        Scanner([](sim::HalvoScannerState& s) {
            s.track = sim::DocumentTimeline();
            s.track.SetErrorWords(sim::kHalvoTrackEvents);
            s.feeding = {};
            s.bulkIn.clear();
        });
    }
}

// The sizes of the scanner's own JPEG encoding: request 242 with wValue 1 for the front, 2
// for the rear.
TEST_F(HalvoAcquisitionTest, JpegSizesAskTheSideByItsValue) {
    uint32_t first = 9, second = 9;
    ASSERT_EQ(acquisition_.ReadJpegSize(1, &first, &second), 1);
    ASSERT_EQ(acquisition_.ReadJpegSize(0, nullptr, nullptr), 1);
    ExpectSeen(TakeRequests(), {{kVendorIn, 242, 1, 0, 8}, {kVendorIn, 242, 2, 0, 8}});
    EXPECT_EQ(first + second, 0u);
}

}  // namespace
}  // namespace sorvel::test
