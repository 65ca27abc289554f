// The magnetic-stripe card decoder on the simulated reader's records of every track layout, swiped
// either way and damaged.
#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/MagCard.h"
#include "sim/MagStripe.h"

namespace sorvel::test {
namespace {

using Damage = sim::StripeTrack::Damage;

const std::string kTrack1 = "B4111111111111111^DOE/JOHN^2512101";
const std::string kTrack2 = "4111111111111111=2512101";
const std::string kTrack3 = "011234567890123=000000";

struct CardRow {
    const char* what;
    sim::StripeCard card;
    int result;
    std::array<std::string, 3> texts;  // each track's text as far as it decoded
};

sim::StripeCard Card(std::string t1, std::string t2, std::string t3, bool reversed = false) {
    sim::StripeCard card;
    card.tracks[0].text = std::move(t1);
    card.tracks[1].text = std::move(t2);
    card.tracks[2].text = std::move(t3);
    card.reversed = reversed;
    return card;
}

sim::StripeCard Damaged(int track, Damage damage, uint32_t character = 1, bool reversed = false) {
    sim::StripeCard card = Card(kTrack1, kTrack2, kTrack3, reversed);
    card.tracks[track - 1].damage = damage;
    card.tracks[track - 1].damagedCharacter = character;
    return card;
}

std::string Framed1(const std::string& text) { return "%" + text + "?"; }
std::string Framed(const std::string& text) { return ";" + text + "?"; }

TEST(MagCard, EveryTrackLayoutDecodesForwardAndReversed) {
    const std::string digits105(105, '7');
    const std::string letters77(77, 'Q');
    const CardRow rows[] = {
        {"nothing recorded", Card("", "", ""), CMagCard::kDecoded, {"", "", ""}},
        {"track 1 alone", Card(kTrack1, "", ""), CMagCard::kDecoded, {Framed1(kTrack1), "", ""}},
        {"track 2 alone", Card("", kTrack2, ""), CMagCard::kDecoded, {"", Framed(kTrack2), ""}},
        {"track 3 alone", Card("", "", kTrack3), CMagCard::kDecoded, {"", "", Framed(kTrack3)}},
        {"all three",
         Card(kTrack1, kTrack2, kTrack3),
         CMagCard::kDecoded,
         {Framed1(kTrack1), Framed(kTrack2), Framed(kTrack3)}},
        {"all three swiped the other way",
         Card(kTrack1, kTrack2, kTrack3, true),
         CMagCard::kDecoded,
         {Framed1(kTrack1), Framed(kTrack2), Framed(kTrack3)}},
        {"track 2 alone swiped the other way", Card("", "1234", "", true), CMagCard::kDecoded, {"", ";1234?", ""}},
        {"tracks at their longest",
         Card(letters77, std::string(38, '5'), digits105),
         CMagCard::kDecoded,
         {Framed1(letters77), Framed(std::string(38, '5')), Framed(digits105)}},
        {"tracks at their longest swiped the other way",
         Card(letters77, std::string(38, '5'), digits105, true),
         CMagCard::kDecoded,
         {Framed1(letters77), Framed(std::string(38, '5')), Framed(digits105)}},
    };
    for (const CardRow& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<uint8_t> record = sim::RecordStripe(row.card);
        CMagCard card;
        ASSERT_EQ(card.SetRawData(record.data(), static_cast<uint32_t>(record.size())), row.result);
        for (int t = 0; t < 3; ++t) EXPECT_EQ(card.TrackText(t + 1), row.texts[t]) << "track " << t + 1;
        char joined[229];
        ASSERT_EQ(card.GetText(joined, sizeof joined), CMagCard::kDecoded);
        EXPECT_EQ(joined, row.texts[0] + row.texts[1] + row.texts[2]);
    }
}

TEST(MagCard, DamagedTracksAreReportedAndStopTheDecoding) {
    const CardRow rows[] = {
        {"a flipped bit on track 1", Damaged(1, Damage::FlippedBit, 3), CMagCard::kParityError, {"%B4", "", ""}},
        {"a flipped bit in track 2's sentinel",
         Damaged(2, Damage::FlippedBit, 0),
         CMagCard::kNoStartSentinel,
         {Framed1(kTrack1), "", ""}},
        {"a wrong check on track 2",
         Damaged(2, Damage::WrongLrc),
         CMagCard::kLrcError,
         {Framed1(kTrack1), Framed(kTrack2), ""}},
        {"no sentinel on track 3",
         Damaged(3, Damage::NoStartSentinel),
         CMagCard::kNoStartSentinel,
         {Framed1(kTrack1), Framed(kTrack2), ""}},
        {"a wrong check on track 1 swiped the other way",
         Damaged(1, Damage::WrongLrc, 1, true),
         CMagCard::kLrcError,
         {Framed1(kTrack1), "", ""}},
        {"a flipped bit on track 3 swiped the other way",
         Damaged(3, Damage::FlippedBit, 5, true),
         CMagCard::kParityError,
         {Framed1(kTrack1), Framed(kTrack2), ";0112"}},
    };
    for (const CardRow& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<uint8_t> record = sim::RecordStripe(row.card);
        CMagCard card;
        EXPECT_EQ(card.SetRawData(record.data(), static_cast<uint32_t>(record.size())), row.result);
        for (int t = 0; t < 3; ++t) EXPECT_EQ(card.TrackText(t + 1), row.texts[t]) << "track " << t + 1;
        // No joined text unless every track decoded.
        char joined[229] = "x";
        EXPECT_EQ(card.GetText(joined, sizeof joined), CMagCard::kDecoded);
        EXPECT_STREQ(joined, "");
    }
}

// Track 2 written out by hand: ";", 1, 2, 3, 4, "?" and the check 0, five bits each with odd
// parity, first bit read the most significant of its byte; the simulated reader writes the same.
TEST(MagCard, AHandWrittenTrackAndItsDamage) {
    const uint8_t track[] = {0xD4, 0x11, 0x92, 0x7C, 0x20};
    std::vector<uint8_t> record(512, 0);
    std::copy(std::begin(track), std::end(track), record.begin() + 90);
    const std::vector<uint8_t> simulated = sim::RecordStripe(Card("", "1234", ""));
    EXPECT_TRUE(std::equal(record.begin() + 2, record.end(), simulated.begin() + 2));

    const struct {
        const char* what;
        uint32_t byte;
        uint8_t flip;
        int result;
    } rows[] = {
        {"as written", 0, 0, CMagCard::kDecoded},
        {"a data bit of the digit 1 flipped", 91, 0x40, CMagCard::kParityError},
        {"the check's data bit flipped with its parity", 94, 0x60, CMagCard::kLrcError},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> damaged = record;
        damaged[row.byte] ^= row.flip;
        CMagCard card;
        EXPECT_EQ(card.SetRawData(damaged.data(), 512), row.result);
        if (row.result == CMagCard::kDecoded) {
            EXPECT_STREQ(card.TrackText(2), ";1234?");
        }
    }
}

TEST(MagCard, RecordLengthsAndTextRoom) {
    const struct {
        uint32_t bytes;
        int result;
    } lengths[] = {
        {265, CMagCard::kBadLength}, {266, CMagCard::kDecoded}, {512, CMagCard::kDecoded}, {513, CMagCard::kBadLength}};
    for (const auto& length : lengths) {
        SCOPED_TRACE(length.bytes);
        std::vector<uint8_t> record = sim::RecordStripe(Card("", "1234", ""));
        record.resize(length.bytes);
        CMagCard card;
        EXPECT_EQ(card.SetRawData(record.data(), length.bytes), length.result);
    }
    CMagCard card;
    EXPECT_EQ(card.SetRawData(nullptr, 512), CMagCard::kMissingBuffer);
    const std::vector<uint8_t> record = sim::RecordStripe(Card("", "1234", ""));
    ASSERT_EQ(card.SetRawData(record.data(), 512), CMagCard::kDecoded);
    char text[7];
    EXPECT_EQ(card.GetText(text, 6), CMagCard::kBufferTooSmall);
    EXPECT_EQ(card.GetText(nullptr, 7), CMagCard::kBufferTooSmall);
    EXPECT_EQ(card.GetText(text, 7), CMagCard::kDecoded);
    EXPECT_STREQ(text, ";1234?");
    card.Clear();
    EXPECT_EQ(card.GetText(text, 7), CMagCard::kDecoded);
    EXPECT_STREQ(text, "");
}

}  // namespace
}  // namespace sorvel::test
