// The simulated Halvo scanner feeding in time: the status bits of a document's way from the
// feeder enable (request 132) through its pause (request 130) to the post-acquisition command
// (request 131) and its pocket, its sides as inverted sensor lines read with requests 87 and 39,
// cards by the card feeder, true colour read while the side is taken, and each fault of the
// deck in the bits and jam details the scanner reports.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engines/halvo/HalvoWireBus.h"
#include "halvo/protocol/StatusBits.h"
#include "platform/clock.h"

namespace sorvel::test {
namespace {

using namespace halvo;

class HalvoFeedingTest : public HalvoWireTest {
protected:
    void Load(const std::string& deck) {
        std::string error;
        std::optional<sim::DocumentDeck> parsed = sim::DocumentDeck::Parse(deck, 7, &error);
        ASSERT_TRUE(parsed) << error;
        Scanner([&](sim::HalvoScannerState& s) { sim::LoadFeeders(*parsed, s.deck, s.cards); });
    }
    uint32_t Status() {
        uint32_t word = 0;
        EXPECT_EQ(commands_->ReadSorterStatus(&word), 1);
        return word;
    }
    // Reads the status every 5 ms until `bits` are all set (at most `ms`); the word that had them.
    uint32_t WaitFor(uint32_t bits, uint64_t ms = 3000) {
        for (uint64_t waited = 0; waited <= ms; waited += 5) {
            const uint32_t word = Status();
            if ((word & bits) == bits) return word;
            Sleep(5);
        }
        ADD_FAILURE() << "status bits 0x" << std::hex << bits << " never came";
        return 0;
    }
    // Feeds one document with a pause set and waits for its pause.
    void FeedToPause() {
        ASSERT_EQ(commands_->SendPause(1, nullptr), 1);
        ASSERT_EQ(commands_->EnableFeeder(1), 1);
        WaitFor(kStatusPaused);
    }
    std::vector<sim::PocketedDocument> Pocketed() {
        return Scanner([](sim::HalvoScannerState& s) { return s.track.Pocketed(); });
    }
    // Reads a whole side (kind 1 front, 2 rear) as the engine does: its size, then its blocks.
    std::vector<uint8_t> ReadSide(uint32_t kind, uint16_t size[4]) {
        uint8_t reply[8] = {};
        EXPECT_EQ(commands_->ReadImageSize(static_cast<uint16_t>(kind), reply), 1);
        std::memcpy(size, reply, 8);
        const uint32_t bytes = uint32_t{size[0]} * size[1];
        std::vector<uint8_t> side(bytes / 8192 * 8192 + 8192);
        uint32_t received = 0;
        EXPECT_EQ(commands_->ReadAcquiredData(kind, 0, side.data(), static_cast<uint32_t>(side.size()), &received, 0),
                  1);
        side.resize(received);
        return side;
    }
};

// A cheque's way: fed, its length, its magnetic samples, both sides reported once, its pause;
// the post-acquisition command sends it to its pocket, which the feeder's next enable clears.
TEST_F(HalvoFeedingTest, ACheque_FedPausedAndSentToItsPocket) {
    Load("cheque\ncheque\n");
    EXPECT_EQ(Status() & (kStatusIdle | kStatusDocumentInFeeder), kStatusIdle | kStatusDocumentInFeeder);
    ASSERT_EQ(commands_->SendPause(1, nullptr), 1);
    ASSERT_EQ(commands_->EnableFeeder(1), 1);
    EXPECT_EQ(Status() & kStatusIdle, 0u) << "a feed under way";
    std::map<uint32_t, int> seen;  // bit -> the read that first saw it
    std::map<uint32_t, int> reads;
    const uint32_t watched[] = {kStatusFed,        kStatusLengthReady, kStatusMicrReady, kStatusAcquiring,
                                kStatusFrontReady, kStatusRearReady,   kStatusPaused};
    for (int read = 0; read < 400 && !seen.count(kStatusPaused); ++read) {
        const uint32_t word = Status();
        for (uint32_t bit : watched) {
            if (!(word & bit)) continue;
            seen.emplace(bit, read);
            ++reads[bit];
        }
        if (word & kStatusFed) {
            ASSERT_EQ(commands_->EnableFeeder(0), 1);
        }
        if (word & kStatusLengthReady) {
            uint32_t length = 0;
            ASSERT_EQ(commands_->ReadDocumentLength(&length), 1);
            EXPECT_NEAR(length & 0xFFFF, 152, 1);
        }
        Sleep(5);
    }
    for (uint32_t bit : watched) EXPECT_TRUE(seen.count(bit)) << std::hex << bit;
    EXPECT_LT(seen[kStatusFed], seen[kStatusLengthReady]);
    EXPECT_LT(seen[kStatusAcquiring], seen[kStatusFrontReady]);
    EXPECT_LT(seen[kStatusFrontReady], seen[kStatusPaused]);
    EXPECT_EQ(reads[kStatusFed], 1) << "the feeder's disable clears it";
    EXPECT_EQ(reads[kStatusLengthReady], 1) << "reading the length clears it";
    EXPECT_EQ(reads[kStatusFrontReady], 1) << "reported once";
    EXPECT_EQ(reads[kStatusRearReady], 1);

    EXPECT_TRUE(Pocketed().empty()) << "a paused document waits for its command";
    Sleep(500);
    EXPECT_TRUE(Status() & kStatusPaused);
    ASSERT_EQ(commands_->SendPostAcquisitionCommand(3, 0, 0), 1);
    EXPECT_EQ(WaitFor(kStatusInPocket) & kStatusPaused, 0u);
    ASSERT_EQ(Pocketed().size(), 1u);
    EXPECT_EQ(Pocketed()[0].pocket, 1);
    EXPECT_TRUE(Status() & kStatusIdle);
    ASSERT_EQ(commands_->EnableFeeder(1), 1);
    EXPECT_EQ(Status() & kStatusInPocket, 0u) << "the next enable clears the arrival";
}

// The continue codes: 1 and 3 to pocket 1, 2 and 4 to pocket 2, 0 to pocket 1 once the pause
// is off, and with the pause on to a second pause, after which a further command decides.
TEST_F(HalvoFeedingTest, PostAcquisitionCodesChooseThePocketOrASecondPause) {
    const struct {
        std::vector<uint8_t> codes;  // sent at each pause, in order
        uint8_t pauseBeforeLast;
        uint8_t pocket;
    } cases[] = {
        {{1}, 1, 1}, {{2}, 1, 2}, {{3}, 1, 1}, {{4}, 1, 2}, {{0}, 0, 1}, {{0, 2}, 1, 2}, {{0, 0}, 0, 1},
    };
    std::string deck;
    for (size_t i = 0; i < std::size(cases); ++i) deck += "cheque lines=64 micr=16\n";
    Load(deck);
    size_t done = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "codes " << int(c.codes[0]) << (c.codes.size() > 1 ? " then more" : ""));
        FeedToPause();
        ASSERT_EQ(commands_->EnableFeeder(0), 1);
        for (size_t i = 0; i < c.codes.size(); ++i) {
            const bool last = i + 1 == c.codes.size();
            ASSERT_EQ(commands_->SendPause(last ? c.pauseBeforeLast : 1, nullptr), 1);
            ASSERT_EQ(commands_->SendPostAcquisitionCommand(c.codes[i], 0, 0), 1);
            if (!last) {
                EXPECT_EQ(Status() & kStatusPaused, 0u) << "on its way to the second pause";
                WaitFor(kStatusPaused);
            }
        }
        WaitFor(kStatusInPocket);
        ASSERT_EQ(Pocketed().size(), ++done);
        EXPECT_EQ(Pocketed().back().pocket, c.pocket);
    }
}

// A side travels as inverted sensor lines of PxL bytes in whole 16-line units: either side's
// valid pixels run the other way from the picture's, the pixels past the valid ones and the
// lines behind the document show the dark track. Request 87 and 39 carry the kind in wValue.
TEST_F(HalvoFeedingTest, SidesAreInvertedSensorLinesInWholeUnits) {
    Load("cheque\n");
    const uint8_t dpi[4] = {2, 0, 2, 0};  // 200 dpi both sides
    Scanner([&](sim::HalvoScannerState& s) { s.settings[53].assign(dpi, dpi + 4); });
    FeedToPause();
    const sim::Document document = Scanner([](sim::HalvoScannerState& s) { return *s.track.NextData(1); });
    TakeRequests();
    for (uint32_t kind : {1u, 2u}) {
        SCOPED_TRACE(kind == 1 ? "front" : "rear");
        uint16_t size[4] = {};
        const std::vector<uint8_t> side = ReadSide(kind, size);
        const std::vector<uint8_t>& taken = kind == 1 ? document.front : document.rear;
        const auto& g = kind == 1 ? document.frontGeometry : document.rearGeometry;
        EXPECT_EQ(size[0], 864) << "PxL at 200 dpi";
        EXPECT_EQ(size[2], g.validPixels);
        EXPECT_EQ(size[1] % 16, 0);
        EXPECT_GE(size[1], g.lines);
        EXPECT_LT(size[1], g.lines + 16);
        ASSERT_EQ(side.size(), size_t{size[0]} * size[1]) << "the whole side in one read";
        const uint32_t valid = size[2];
        for (uint32_t line : {0u, 7u, uint32_t{g.lines} - 1}) {
            for (uint32_t j : {0u, 1u, valid / 2, valid - 1}) {
                // Either sensor's pixels run from the document's top down to the track floor.
                const uint8_t sensed = taken[size_t{line} * g.pixelsPerLine + valid - 1 - j];
                EXPECT_EQ(side[size_t{line} * size[0] + j], 255 - sensed) << "line " << line << " pixel " << j;
            }
            EXPECT_EQ(side[size_t{line} * size[0] + size[0] - 1], 0xE0) << "past the valid pixels";
        }
        EXPECT_EQ(side.back(), 0xE0) << "a line behind the document";
        const std::vector<sim::ControlRecord> seen = TakeRequests();
        ASSERT_EQ(seen.size(), 2u);
        const uint16_t blocks = static_cast<uint16_t>(side.size() / 8192 + 2);
        ExpectSeen(seen, {{kVendorIn, 87, static_cast<uint16_t>(kind), 0, 8},
                          {kVendorOut, 39, static_cast<uint16_t>(kind), blocks, 0}});
    }
    uint16_t size[4] = {};
    uint8_t reply[8] = {};
    ASSERT_EQ(commands_->ReadImageSize(1, reply), 1);
    std::memcpy(size, reply, 8);
    EXPECT_EQ(size[0] + size[1], 0) << "nothing left to read";
}

// Cards come from the card feeder first, with their own bits and no magnetic samples.
TEST_F(HalvoFeedingTest, CardsComeFirstWithTheirOwnBits) {
    Load("cheque\ncard\n");
    EXPECT_EQ(Status() & (kStatusCardInFeeder | kStatusDocumentInFeeder),
              kStatusCardInFeeder | kStatusDocumentInFeeder);
    ASSERT_EQ(commands_->SendPause(1, nullptr), 1);
    ASSERT_EQ(commands_->EnableFeeder(1), 1);
    uint32_t all = 0;
    for (int i = 0; i < 400 && !(all & kStatusPaused); ++i) {
        all |= Status();
        Sleep(5);
    }
    EXPECT_EQ(all & (kStatusCardFed | kStatusCardAcquiring), kStatusCardFed | kStatusCardAcquiring);
    EXPECT_EQ(all & (kStatusFed | kStatusAcquiring | kStatusMicrReady), 0u);
    EXPECT_EQ(Status() & kStatusCardInFeeder, 0u);
    EXPECT_TRUE(Status() & kStatusDocumentInFeeder);
}

// True colour is read while the sensor takes it: the side is ready as its acquisition starts
// and its lines grow from one size query to the next.
TEST_F(HalvoFeedingTest, TrueColourIsReadyWhileItIsTaken) {
    Load("cheque\n");
    const uint8_t colours[4] = {0, 0, 2, 0};  // front true colour, rear grey
    Scanner([&](sim::HalvoScannerState& s) { s.settings[129].assign(colours, colours + 4); });
    ASSERT_EQ(commands_->SendPause(1, nullptr), 1);
    ASSERT_EQ(commands_->EnableFeeder(1), 1);
    const uint32_t word = WaitFor(kStatusFrontReady);
    EXPECT_TRUE(word & kStatusAcquiring) << "before the side is whole";
    uint8_t first[8] = {}, later[8] = {};
    ASSERT_EQ(commands_->ReadImageSize(1, first), 1);
    Sleep(40);
    ASSERT_EQ(commands_->ReadImageSize(1, later), 1);
    uint16_t a[4], b[4];
    std::memcpy(a, first, 8);
    std::memcpy(b, later, 8);
    EXPECT_EQ(a[0], 1280) << "true colour at 300 dpi";
    EXPECT_GT(b[1], a[1]);
    EXPECT_EQ(a[3], 6);
}

// Each fault of the deck as the scanner reports it: the status bits, the jam details of
// request 97 (sensor, pass, error, state), and whether the feeder can feed afterwards.
TEST_F(HalvoFeedingTest, FaultsShowInTheStatusAndJamDetails) {
    const struct {
        const char* fault;
        uint32_t bits;  // seen once the fault came
        uint8_t jam[4];
        bool documentGoesOn;  // it reaches the pause
        bool feederIdle;      // afterwards
    } cases[] = {
        {"jam@images", kStatusJam, {1, 1, 2, 0}, false, false},
        {"doublefeed", kStatusJam, {0, 1, 7, 0}, true, true},
        {"feedfailure", kStatusJam, {0, 1, 1, 0}, false, true},
        {"coveropen", kStatusCover, {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Scanner([](sim::HalvoScannerState& s) {
            s.track = sim::DocumentTimeline();
            s.track.SetErrorWords(sim::kHalvoTrackEvents);
            s.feeding = {};
            s.jamDetails = {};
        });
        Load(std::string("cheque fault=") + c.fault + "\n");
        ASSERT_EQ(commands_->SendPause(1, nullptr), 1);
        ASSERT_EQ(commands_->EnableFeeder(1), 1);
        const uint32_t word = WaitFor(c.bits);
        if (c.bits == kStatusJam) {
            uint8_t details[4] = {};
            ASSERT_EQ(commands_->ReadJamDetails(details), 1);
            EXPECT_EQ(std::vector<uint8_t>(details, details + 4), std::vector<uint8_t>(c.jam, c.jam + 4));
            EXPECT_EQ(Status() & kStatusJam, 0u) << "reading the details clears it";
        }
        (void)word;
        Sleep(600);
        const uint32_t after = Status();
        EXPECT_EQ((after & kStatusPaused) != 0, c.documentGoesOn);
        EXPECT_EQ((after & kStatusIdle) != 0, c.feederIdle);
        if (std::string(c.fault) == "feedfailure") {
            EXPECT_TRUE(after & kStatusDocumentInFeeder) << "it stayed";
        }
        Scanner([](sim::HalvoScannerState& s) {
            s.track.CloseCover();
            s.deck = {};
        });
    }
}

// A full pocket: the document arrives, then the sorter error is pending with its code and the
// feeder does not feed until the pockets are emptied; a lost side's read fails.
TEST_F(HalvoFeedingTest, AFullPocketStopsTheFeederAndALostSideFailsItsRead) {
    Load("cheque fault=fullpocket\ncheque fault=lost@front\n");
    FeedToPause();
    ASSERT_EQ(commands_->EnableFeeder(0), 1);
    ASSERT_EQ(commands_->SendPostAcquisitionCommand(3, 0, 0), 1);
    const uint32_t word = WaitFor(kStatusInPocket | kStatusSorterError);
    EXPECT_EQ(word & kStatusIdle, 0u);
    uint32_t error[4] = {};
    ASSERT_EQ(commands_->ReadSorterError(error), 1);
    EXPECT_EQ(error[0], 0x0301u);
    Scanner([](sim::HalvoScannerState& s) { s.track.EmptyPockets(); });
    EXPECT_TRUE(Status() & kStatusIdle);

    // The first document's sides were never read; the lost front is the second one's.
    Scanner([](sim::HalvoScannerState& s) {
        while (s.track.NextData(1)) s.track.TakeData(1, 0, 0, 0);
    });
    FeedToPause();
    uint8_t reply[8] = {};
    ASSERT_EQ(commands_->ReadImageSize(1, reply), 1);
    std::vector<uint8_t> buffer(1 << 20);
    uint32_t received = 0;
    EXPECT_EQ(commands_->ReadAcquiredData(1, 0, buffer.data(), static_cast<uint32_t>(buffer.size()), &received, 0), 0);
    EXPECT_EQ(owner_->deviceError, 2u);
}

}  // namespace
}  // namespace sorvel::test
