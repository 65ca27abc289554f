// The Halvo scanner's status as the device reads it from the simulated scanner: the status
// word and the labels of its bits, the sorter error, the jam details and their text, the
// photocells' feeder and track answers, a document's length, and the refusals and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engines/halvo/HalvoWireBus.h"
#include "halvo/device/HalvoReadings.h"
#include "sim/FaultPlan.h"

namespace sorvel::test {
namespace {

// Each test sets a field of the simulated scanner's state, makes readings_ read it over the USB
// kit and compares what was kept or returned. The status word, sorter error and jam details stay
// in readings_ after a read, so their getters are called only after the matching read. Failures
// and refusals answer 0, and the tests look up the reason in owner_->deviceError. Where the
// request matters, the last recorded setup packet is checked too.
class HalvoReadingsTest : public HalvoWireTest {
protected:
    CHalvoReadings readings_{*commands_};
};

// Labels come out from the lowest bit up, each with a trailing space: 0x00C860 has bits 5, 6, 11,
// 14 and 15 set and gives "Acq Mr Fed Len Pau ". Bits 9 and 21 share the text "Jam ", and bits 0
// and 1 have no label.
TEST_F(HalvoReadingsTest, ReadsTheStatusWordAndNamesItsBits) {
    const struct {
        uint32_t word;
        const char* labels;
    } cases[] = {
        {0x000004, "Idl "},
        {0x000008, "Dif "},
        {0x200200, "Jam Jam "},
        {0x00C860, "Acq Mr Fed Len Pau "},
        {0x7FFFFC, "Idl Dif Dle Acq Mr Fr Rr Jam Dip Fed Lid Err Len Pau CcAcq CcFed CcRet FTO Fd Jam CcIF "},
        {0x000003, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Scanner([&](sim::HalvoScannerState& s) { return s.statusWord = c.word; });
        ASSERT_EQ(readings_.ReadSorterStatus(__LINE__), 1);
        EXPECT_EQ(readings_.StatusWord(), c.word);
        EXPECT_EQ(CHalvoReadings::StatusLabels(readings_.StatusWord()), c.labels);
    }
    // Checked before the extra read below, which would no longer match the number of cases.
    EXPECT_EQ(readings_.StatusReads(), std::size(cases));
    // The three bytes of the reply, little-endian, with nothing above them.
    Scanner([](sim::HalvoScannerState& s) { return s.statusWord = 0xFF123456; });
    ASSERT_EQ(readings_.ReadSorterStatus(__LINE__), 1);
    EXPECT_EQ(readings_.StatusWord(), 0x123456u);
    const auto requests = TakeRequests();
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // recorded.
    ASSERT_FALSE(requests.empty());
    const UsbSetupPacket& last = requests.back().setup;
    EXPECT_EQ(last.bmRequestType, kUsbVendorIn);
    EXPECT_EQ(last.bRequest, 34);
    EXPECT_EQ(last.wValue, 0);
    EXPECT_EQ(last.wIndex, 0);
    EXPECT_EQ(last.wLength, 3);
}

TEST_F(HalvoReadingsTest, AFailedReadKeepsTheWordAndSetsDeviceError2) {
    Scanner([](sim::HalvoScannerState& s) { return s.statusWord = 0x000004; });
    ASSERT_EQ(readings_.ReadSorterStatus(__LINE__), 1);
    Model()->Faults().Add({sim::FaultTarget::ControlIn(34), {sim::FaultKind::Stall}});
    // The scanner now holds a different word, so a kept 0x000004 proves that the stalled read
    // stored nothing.
    Scanner([](sim::HalvoScannerState& s) { return s.statusWord = 0x000200; });
    EXPECT_EQ(readings_.ReadSorterStatus(__LINE__), 0);
    EXPECT_EQ(readings_.StatusWord(), 0x000004u);
    EXPECT_EQ(owner_->deviceError, 2u);
}

TEST_F(HalvoReadingsTest, KeepsTheSorterErrorCode) {
    // The comma assigns the words first and then makes the lambda return 0. The code 256 needs
    // more than one byte: cut to eight bits it would read 0, the same as after the clearing below.
    Scanner([](sim::HalvoScannerState& s) { return s.sorterError = {256, 1, 2, 3}, 0; });
    ASSERT_EQ(readings_.ReadSorterError(__LINE__), 1);
    EXPECT_EQ(readings_.SorterErrorCode(), 256u);
    readings_.ClearSorterError();
    EXPECT_EQ(readings_.SorterErrorCode(), 0u);
}

// The jam details read last, as the host's error text: error, pass and sensor, cut to the room.
TEST_F(HalvoReadingsTest, GivesTheJamDetailsAsText) {
    // The text takes the bytes in another order than the reply: {1, 2, 3, 0} is error 3, pass 2,
    // sensor 1. Errors 0 and 8 and sensor 5 have no name and become UNK. Size counts the final
    // NUL, so 12 leaves 11 characters and 1 leaves an empty text, while 0 is refused and writes
    // nothing.
    const struct {
        std::array<uint8_t, 4> jam;  // sensor, pass, error, state
        int size;
        int result;
        const char* text;
    } cases[] = {
        {{1, 2, 3, 0}, 256, 1, "ERR: DOC TOO LONG - Pass #2 - TRACK SENSOR 1"},
        {{0, 1, 1, 5}, 256, 1, "ERR: FEED FAILURE - Pass #1 - FEED SENSOR"},
        {{4, 9, 7, 0}, 256, 1, "ERR: MULTIPLE FEED ATTEMPT - Pass #9 - CARD SENSOR"},
        {{3, 0, 6, 0}, 256, 1, "ERR: CIS FLIP ERROR - Pass #0 - ALIGNMENT SENSOR"},
        {{5, 255, 0, 0}, 256, 1, "ERR: UNK ERROR - Pass #255 - UNK SENSOR"},
        {{2, 1, 8, 0}, 256, 1, "ERR: UNK ERROR - Pass #1 - TRACK SENSOR 2"},
        {{1, 2, 2, 0}, 12, 1, "ERR: DOC LO"},
        {{1, 2, 4, 0}, 1, 1, ""},
        {{1, 2, 5, 0}, 0, 0, "untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Scanner([&](sim::HalvoScannerState& s) { return s.jamDetails = c.jam, 0; });
        ASSERT_EQ(readings_.ReadJamDetails(), 1);
        // The state byte does not appear in the text, so it is checked on the kept record.
        EXPECT_EQ(readings_.Jam().state, c.jam[3]);
        char text[256] = "untouched";
        EXPECT_EQ(readings_.GetSorterErrorString(text, c.size), c.result);
        EXPECT_STREQ(text, c.text);
    }
    EXPECT_EQ(readings_.GetSorterErrorString(nullptr, 256), 0);
}

// Photocell bit 1 is the feeder, bits 2 to 4 the track.
TEST_F(HalvoReadingsTest, TellsTheFeederAndTheTrackFromThePhotocells) {
    // A set bit means a covered cell, so both answers are 1 when their bits are clear. 0xE1 sets
    // only bits 0 and 5 to 7, which neither answer looks at.
    const struct {
        uint8_t photocells;
        uint32_t feederEmpty;
        uint32_t trackFree;
    } cases[] = {
        {0x00, 1, 1}, {0x02, 0, 1}, {0x04, 1, 0}, {0x08, 1, 0}, {0x10, 1, 0}, {0xE1, 1, 1}, {0x1E, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.photocells);
        Scanner([&](sim::HalvoScannerState& s) { return s.photocells = c.photocells; });
        // Neither answer can be 9, so an output left unwritten fails the comparison.
        uint32_t empty = 9, free = 9;
        ASSERT_EQ(readings_.IsFeederEmpty(&empty), 1);
        ASSERT_EQ(readings_.IsTrackFree(&free), 1);
        EXPECT_EQ(empty, c.feederEmpty);
        EXPECT_EQ(free, c.trackFree);
    }
    const auto requests = TakeRequests();
    ASSERT_FALSE(requests.empty());
    const UsbSetupPacket& last = requests.back().setup;
    EXPECT_EQ(last.bRequest, 35);
    EXPECT_EQ(last.bmRequestType, kUsbVendorIn);
    EXPECT_EQ(last.wLength, 1);
}

// The low half of the reply is the length in millimetres, the high half its thousandths.
TEST_F(HalvoReadingsTest, ReadsADocumentsLengthInWholeMillimetres) {
    // The reply stands for 152.250 mm; the fraction in the high half is dropped.
    Scanner([](sim::HalvoScannerState& s) { return s.documentLength = (250u << 16) | 152u; });
    uint32_t length = 0;
    ASSERT_EQ(readings_.ReadDocumentLength(7, &length), 1);
    EXPECT_EQ(length, 152u);
}

TEST_F(HalvoReadingsTest, RefusesNullOutputsWithDeviceError37) {
    EXPECT_EQ(readings_.ReadDocumentLength(1, nullptr), 0);
    EXPECT_EQ(owner_->deviceError, 37u);
    // Reset by hand before the next call, so that each 37 comes from the call just made.
    owner_->deviceError = 0;
    EXPECT_EQ(readings_.IsFeederEmpty(nullptr), 0);
    EXPECT_EQ(owner_->deviceError, 37u);
    owner_->deviceError = 0;
    EXPECT_EQ(readings_.IsTrackFree(nullptr), 0);
    EXPECT_EQ(owner_->deviceError, 37u);
    owner_->deviceError = 0;
    EXPECT_EQ(readings_.GetPhotosStatus(nullptr), 0);
    EXPECT_EQ(owner_->deviceError, 37u);
    // The null check comes before the USB request, so the scanner sees none of the four calls.
    EXPECT_TRUE(TakeRequests().empty());
}

}  // namespace
}  // namespace sorvel::test
