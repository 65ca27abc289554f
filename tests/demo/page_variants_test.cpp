// The device page of each scanner family over the recording API (the families whose engines
// are not built are only met here): pockets, franking, usage counters, magnetic-card results,
// the ultrasonic figures, the code line's reading details, Eject and the keys, and the chip
// card's presence display.
#include <gmock/gmock.h>

#include "PageFixture.h"
#include "model/PcscCardReader.h"

namespace sorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// One row of the pocketing table: the device to connect, the setting under test and the calls that
// three arriving documents must lead to.
struct PocketCase {
    // Becomes the suffix of the test's name through the lambda at the end of the table, so
    // googletest needs it unique and made of letters, digits or underscores.
    const char* name;
    int engineType;
    uint32_t pockets;
    int32_t mode;
    // Given to all three ids. The case names read 1 as a card, 2 as a page and 3 as a type the
    // page does not know.
    uint32_t documentType;
    std::string codeline;
    std::vector<std::string> expected;  // SetPocket calls for documents 1, 2, 3
};

class FamilyPockets : public PageFixture, public ::testing::WithParamInterface<PocketCase> {};

// The three documents share one type and one code line, so a difference between their pockets can
// come from the id alone. The calls are compared in order and in number; an empty expected list
// therefore demands that SetPocket is not called.
TEST_P(FamilyPockets, FollowTheFamilysRule) {
    const PocketCase& c = GetParam();
    Connect({{34, c.pockets}}, c.engineType);
    // Both blocks get the mode, so a row need not say which of the two its engine and type read.
    // The card block stays as Connect left it.
    page->Block(demo::KindCheque).PocketingMode = c.mode;
    page->Block(demo::KindPage).PocketingMode = c.mode;
    for (uint32_t id : {1u, 2u, 3u}) api.documentTypes[id] = c.documentType;
    // Drops what connecting recorded, leaving just the calls that the arrivals cause.
    api.ClearCalls();
    for (uint32_t id : {1u, 2u, 3u}) Arrive(id, c.codeline);
    EXPECT_THAT(api.CallsOf("SetPocket"), ElementsAreArray(c.expected));
}

// The second argument is the document id and the third the pocket, in the order of arrival.
const std::vector<std::string> kAll1 = {"SetPocket(1,1,1)", "SetPocket(1,2,1)", "SetPocket(1,3,1)"};
const std::vector<std::string> kAll2 = {"SetPocket(1,1,2)", "SetPocket(1,2,2)", "SetPocket(1,3,2)"};
// Ids 1 and 3 go to pocket 2, id 2 to pocket 1.
const std::vector<std::string> kOddEven = {"SetPocket(1,1,2)", "SetPocket(1,2,1)", "SetPocket(1,3,2)"};

// The rows show where families part: type 1 goes to pocket 2 on Tavik but to pocket 1 on Quirn,
// and an empty line in mode 3 goes to pocket 1 on Halvo but to pocket 2 on Quirn. With a single
// pocket, Quirn in mode 1 and Lorix in mode 2 both stay with pocket 1.
INSTANTIATE_TEST_SUITE_P(
    Families, FamilyPockets,
    ::testing::Values(PocketCase{"HalvoModeTwoSendsOddIdsToPocketTwo", EngineTypeHalvo, 2, 2, 0, "1", kOddEven},
                      PocketCase{"HalvoModeThreeSendsAnEmptyLineToPocketOne", EngineTypeHalvo, 2, 3, 0, "", kAll1},
                      PocketCase{"QuirnModeThreeSendsAnEmptyLineToPocketTwo", EngineTypeQuirn, 2, 3, 0, "", kAll2},
                      PocketCase{"JrModeThreeSendsRejectsToPocketTwo", EngineTypeHalvoJr, 2, 3, 0, "12?4", kAll2},
                      PocketCase{"TavikSendsCardsToPocketTwo", EngineTypeTavik, 2, 0, 1, "1", kAll2},
                      PocketCase{"LorixPageScannerSendsCardsToPocketTwo", EngineTypeLorixPage, 2, 0, 1, "1", kAll2},
                      PocketCase{"QuirnSendsCardsToPocketOne", EngineTypeQuirn, 2, 1, 1, "1", kAll1},
                      PocketCase{"TavikUsesThePageSettingsForPages", EngineTypeTavik, 2, 2, 2, "1", kOddEven},
                      PocketCase{"TavikLeavesUnknownTypesAlone", EngineTypeTavik, 2, 1, 3, "1", {}},
                      PocketCase{"QuirnWithOnePocketUsesPocketOne", EngineTypeQuirn, 1, 1, 0, "1", kAll1},
                      PocketCase{"LorixWithOnePocketUsesPocketOne", EngineTypeLorix, 1, 2, 0, "1", kAll1},
                      PocketCase{"LorixModeOneUsesPocketTwo", EngineTypeLorix, 2, 1, 0, "1", kAll2},
                      PocketCase{"HalvoUnknownModeSetsNoPocket", EngineTypeHalvo, 2, 7, 0, "1", {}}),
    [](const auto& info) { return std::string(info.param.name); });

class PageVariants : public PageFixture {
protected:
    // Changes the cheque block alone, on the page that Connect has set up, so it is called after
    // Connect. Position 12 and rotations 3 are fixed because the tests expect them in the call: 12
    // by itself on Halvo and Tavik, both packed into one number on Quirn.
    void RequestFranking(bool perDocument, bool skipRejected) {
        demo::DocKindSettings& b = page->Block(demo::KindCheque);
        b.Request = 1;
        b.Vesk = perDocument;
        b.SkipRejected = skipRejected;
        b.FrankingPosition = 12;
        b.FrankingRotations = 3;
    }
    // OnSettings has to run first, since the text is read from the settings it prepares and not
    // from the page's own block.
    std::string Counters() {
        page->OnSettings();
        return demo::TextOf(page->Settings().Block(demo::KindCheque).HistoricalText);
    }
};

// Nothing is franked on arrival here; the decision falls when the downstream event names the
// document. The reject mark in document 1 must still be known by then.
TEST_F(PageVariants, HalvoFranksAtTheDownstreamEventUnlessARejectIsSkipped) {
    Connect({}, EngineTypeHalvo);
    RequestFranking(true, true);
    // A result of 0 makes the call fail, which lets the last expectation show that Halvo logs the
    // attempt regardless of its outcome.
    api.SetResult("EnableFranking", 0);
    Arrive(1, "12?4");
    Send(DeviceEventDownstreamOptions, 1);
    EXPECT_TRUE(Logged("MSG: Set downstream options (ID 1)"));
    EXPECT_EQ(api.Count("EnableFranking"), 0u) << "a rejected document is not franked";
    Arrive(2, "1234");
    Send(DeviceEventDownstreamOptions, 2);
    // Exactly one call for two events, so document 1 caused none. The last argument is the
    // position alone, without the rotations.
    EXPECT_THAT(api.CallsOf("EnableFranking"), ElementsAre("EnableFranking(1,1,12)"));
    EXPECT_TRUE(Logged("EnableFranking (ID 2, Trailing 1, Pos 12 mm)")) << "also when it failed";
}

// The counterpart of the Halvo test with the same failing call: the attempt is made, but no line
// is logged for it.
TEST_F(PageVariants, TavikTellsOfFrankingOnlyWhenItWorked) {
    Connect({}, EngineTypeTavik);
    RequestFranking(false, false);
    api.SetResult("EnableFranking", 0);
    // No document 4 has arrived. With neither per-document franking nor skipping asked for, the
    // event alone is enough to frank.
    Send(DeviceEventDownstreamOptions, 4);
    EXPECT_EQ(api.Count("EnableFranking(1,1,12)"), 1u);
    EXPECT_FALSE(Logged("EnableFranking (ID 4, Trailing 1, Pos 12 mm)"));
}

// Covers both ways of franking on one page: first a single call inside the start sequence, whose
// order is checked step by step, then one call for each document that is not skipped.
TEST_F(PageVariants, QuirnFranksPerDocumentOrOnceAtTheStart) {
    Connect({{44, 1}}, EngineTypeQuirn);
    RequestFranking(false, false);
    api.ClearCalls();
    page->OnStart();
    const auto calls = api.Calls();
    // Gives the index of a call's first occurrence in the copy taken above. A call that was not
    // made gets the index past the end, so a comparison with it on the left fails.
    const auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    EXPECT_LT(at("ChangeParameters(1)"), at("SetFrankingMode(1,1,0)"));
    EXPECT_LT(at("SetFrankingMode(1,1,0)"), at("OnLine(1)"));
    EXPECT_LT(at("OnLine(1)"), at("EnableFranking(1,1,196620)")) << "rotations 3 x 65536 + 12 mm";
    EXPECT_LT(at("EnableFranking(1,1,196620)"), at("StartFeeding(1)"));
    EXPECT_TRUE(page->Busy());
    EXPECT_FALSE(page->Buttons().ejectEnabled) << "no Eject while feeding";
    // Sent a second time while the page is busy, before the settings change. ClearCalls then drops
    // its calls, so the final check sees only what the two arrivals cause.
    page->OnStart();
    RequestFranking(true, true);
    api.ClearCalls();
    Arrive(1, "12?4");
    Arrive(2, "1234");
    // Document 1 is skipped for its reject mark and document 2 is franked on arrival, with no
    // downstream event sent.
    EXPECT_THAT(api.CallsOf("EnableFranking"), ElementsAre("EnableFranking(1,1,196620)"));
}

// The same counters go through each family's layout: which lines it shows, how wide its labels are
// and in which unit it takes the connection time. Each Connect switches the family before the text
// is built again.
TEST_F(PageVariants, UsageCountersOfEachFamily) {
    // For Quirn entry 4 is in milliseconds: 119 x 60000 = 7140000, shown as 1 h 59 m. The other
    // figures can be followed by value, such as 1500 from entry 2 and 77 from entry 11; the rear
    // image line says that it is not counted instead of showing a number.
    api.usageCounters = {{2, 1500}, {3, 20},   {4, 119 * 60000}, {5, 0},     {6, 4},
                         {7, 1},    {8, 3000}, {11, 77},         {13, 1400}, {14, 100}};
    Connect({}, EngineTypeQuirn);
    EXPECT_EQ(Counters(),
              "Processed Documents:  \t1500\r\nProcessed Cards:      \t20\r\nConnection Time:      \t1 h 59 m\r\n"
              "Acquired Front Images:\t3000\r\nAcquired Rear Images: \tnot counted\r\nPrinted Documents:    \t77\r\n"
              "Jams on Document:     \t4\r\nJams on Cards:        \t1\r\nPocketed Documents:   \t1400\r\n"
              "Returned Documents:   \t100\r\n");
    api.usageCounters[4] = 119;  // minutes
    Connect({}, EngineTypeHalvo);
    // Here 119 is taken as minutes, giving 0 days, 1 hour and 59 minutes.
    EXPECT_THAT(Counters(), HasSubstr("Connection Time:             \t0:1:59 d:h:m\r\n"));
    Connect({}, EngineTypeLorixPage);
    const std::string pages = Counters();
    // Each line ends in one line feed, so this counts the lines: six, against ten for Quirn.
    EXPECT_EQ(std::count(pages.begin(), pages.end(), '\n'), 6) << pages;
    EXPECT_THAT(pages, ::testing::Not(HasSubstr("Cards")));
    api.usageRecord.assign(32, 0);
    // Lorix reads a record of words instead of numbered counters. In order they show as processed,
    // minutes (125 is 2 h 5 m), front, rear, printed, a word that is not shown (99), and jams (3).
    // The seven words take 28 of the 32 bytes made ready above.
    const uint32_t words[7] = {900, 125, 880, 870, 12, 99, 3};
    std::memcpy(api.usageRecord.data(), words, sizeof words);
    Connect({}, EngineTypeLorix);
    EXPECT_EQ(Counters(),
              "Processed Documents:  \t900\r\nConnection Time:      \t2 h 5 m\r\nAcquired Front Images:\t880\r\n"
              "Acquired Rear Images: \t870\r\nPrinted Documents:    \t12\r\nJams on Document:     \t3\r\n");
}

// A reply that fills all 512 bytes has no terminator to stop at, so its length must come from the
// buffer. Event value 0 gives a text and 2 an unsupported card, whose bytes go to another file.
TEST_F(PageVariants, AFullMagneticCardReplyIsTextUpToItsEnd) {
    Connect({}, EngineTypeQuirn);
    api.magCard = std::string(512, 'K');  // no terminator in the reply
    Send(DeviceEventMagCardData, 0);
    EXPECT_TRUE(Logged("MagCard(0)"));
    EXPECT_TRUE(Logged(std::string(512, 'K')));
    // Compares the whole file, so it must hold this one numbered line. The file name is joined
    // directly because DeviceFolder ends in a separator.
    EXPECT_EQ(ReadFile(page->DeviceFolder() + "MagCardResult.txt"), "000001 - " + std::string(512, 'K') + "\n");
    api.magCard = std::string(512, '\x01');
    Send(DeviceEventMagCardData, 2);
    EXPECT_TRUE(Logged("Card not supported"));
    EXPECT_EQ(ReadFile(page->DeviceFolder() + "MagCardBitStream.bin"), std::string(512, '\x01'));
    // From here the call itself fails, and the page must report that even though the event value
    // is 0.
    api.SetResult("GetMagCardResult", 0);
    Send(DeviceEventMagCardData, 0);
    EXPECT_TRUE(Logged("API ERROR"));
}

// Lorix has the text and the raw bytes from two sources, so with error 2 it can still store both:
// the text in the result file and the bytes in the bit stream file.
TEST_F(PageVariants, LorixSavesACardOfAnotherStandardWithItsText) {
    Connect({}, EngineTypeLorix);
    api.magCardText = "%B1234^DOE";
    api.magCard = "raw";
    Send(DeviceEventMagCardData, 2);
    EXPECT_TRUE(Logged("MagCard(Err=2)"));
    EXPECT_TRUE(Logged("Card not supported (MAGCARD_ERROR_STANDARD)"));
    EXPECT_TRUE(Logged("%B1234^DOE"));
    // The number in front is matched by its form only. The caret is escaped because it would
    // otherwise be an anchor in the expression.
    EXPECT_THAT(ReadFile(page->DeviceFolder() + "MagCardResult.txt"),
                ::testing::MatchesRegex("[0-9]{6} - %B1234\\^DOE\n"));
    // Only the beginning is compared, so the file may hold more than the three bytes set here.
    EXPECT_EQ(ReadFile(page->DeviceFolder() + "MagCardBitStream.bin").substr(0, 3), "raw");
}

// The ultrasonic line is checked twice, once after an arrival and once after an exception event,
// with figures that give different percentages.
TEST_F(PageVariants, LorixShowsTheReadingDetailsAndTheUltrasonicFigures) {
    api.sorterParameter.actual = 1;
    Connect({}, EngineTypeLorix);
    api.codelineExText = "<123<";
    // A percentage of 0 cannot be divided out, so the line must show 0% for uP 40.
    api.ultrasonic = {0, 0, 40, 0};  // DFD 0
    Arrive(5, "ignored");
    EXPECT_TRUE(Logged("GetMicrCodelineEx Reading Details (DocId 5)"));
    EXPECT_TRUE(Logged("Micr Rj = 2, Ocr Fixed Rj = 1, Micr Waveform Level = 87"));
    EXPECT_TRUE(Logged("US Results (DFD=0, uP=40, 0%) "));
    // Now the share has a value: 50 of 200 is 25%.
    api.ultrasonic = {200, 0, 50, 0};
    api.deviceError = 7;
    api.sorterError = 0x1300;
    // The low half of the event value repeats the error code set in the API above, as in the other
    // exception events of these tests.
    Send(DeviceEventException, 6 << 16 | 7);
    EXPECT_TRUE(Logged("US Results (DFD=200, uP=50, 25%) "));
}

TEST_F(PageVariants, EjectAndItsKeys) {
    Connect({}, EngineTypePemba);
    EXPECT_FALSE(page->PreviewsShown()) << "the Pemba page shows the main preview alone";
    EXPECT_TRUE(page->Buttons().ejectEnabled);
    EXPECT_FALSE(page->Buttons().printEnabled);
    // F9 does what Eject does: one FreeTrack call, with its outcome logged either way.
    page->OnKeyUp(demo::PageKey::F9);
    EXPECT_TRUE(Logged("FreeTrack Successful"));
    EXPECT_EQ(api.Count("FreeTrack(1,1)"), 1u);
    api.SetResult("FreeTrack", 0);
    page->OnKeyUp(demo::PageKey::F9);
    EXPECT_TRUE(Logged("FreeTrack failed"));
    // Losing the device takes Eject away and asks the observer exactly once to destroy the page.
    Send(DeviceEventDisconnected, 0);
    EXPECT_FALSE(page->Buttons().ejectEnabled);
    EXPECT_EQ(observer.destroyRequests, 1);

    // A USB time-out leaves Eject and Print off.
    Connect({}, EngineTypeQuirn);
    // Starting first matters: Eject is off while feeding, so the checks below show whether an
    // exception brings it back.
    page->OnStart();
    api.deviceError = 29;
    Send(DeviceEventException, 1 << 16 | 29);
    EXPECT_FALSE(page->Buttons().ejectEnabled);
    // Any recovery is seen by contrast: after error 9 both buttons are on again, where error 29
    // left Eject off.
    api.deviceError = 9;
    Send(DeviceEventException, 1 << 16 | 9);
    EXPECT_TRUE(page->Buttons().ejectEnabled && page->Buttons().printEnabled);
}

// Halvo takes both keys, while HalvoJr must ignore them and keep its tree and its display as they
// were.
TEST_F(PageVariants, KeysClearToggleAndResetOnlyWhereTheFamilyTakesThem) {
    for (int engine : {EngineTypeHalvo, EngineTypeHalvoJr}) {
        Connect({}, engine);
        // Puts an entry in the tree; without it the check that Delete empties the tree would prove
        // nothing.
        Arrive(1, "1");
        const bool tree = page->TreeShown();
        page->OnKeyUp(demo::PageKey::L);
        page->OnKeyUp(demo::PageKey::Delete);
        if (engine == EngineTypeHalvoJr) {
            EXPECT_EQ(page->TreeShown(), tree);
            EXPECT_FALSE(page->Tree().Children(demo::CDocumentTree::kNone).empty());
        } else {
            EXPECT_NE(page->TreeShown(), tree);
            EXPECT_TRUE(page->Tree().Children(demo::CDocumentTree::kNone).empty());
        }
    }
}

// A chip-card reader that answers from a list.
class ScriptedReader : public demo::CardReaderProbe {
public:
    // Gives the next result of the script. Using at() makes a probe beyond the list throw instead
    // of reading past its end.
    int32_t Probe() override { return results.at(next++); }
    std::vector<int32_t> results;
    size_t next = 0;
};

// Each tick must build the status from the plain device text. The repeated 0 shows that the suffix
// is not doubled, and the last two results show that it is removed again.
TEST_F(PageVariants, TheChipCardSuffixIsReplacedNeverAppendedTwice) {
    ScriptedReader reader;
    // The codes do not fit a positive int32_t, hence the casts. In order they must show as
    // inserted twice, not inserted, badly inserted, and twice as no suffix at all.
    reader.results = {0,
                      0,
                      static_cast<int32_t>(0x80100069),
                      static_cast<int32_t>(0x80100066),
                      static_cast<int32_t>(0x8010001D),
                      static_cast<int32_t>(0x8010001D)};
    Connect({}, EngineTypeQuirn);
    page->SetCardReader(&reader);
    EXPECT_TRUE(page->PresenceTimerRunning());
    std::vector<std::string> shown;
    for (size_t i = 0; i < reader.results.size(); ++i) {
        page->OnPresenceTimer();
        shown.push_back(page->Status(demo::kStatusDevice));
    }
    EXPECT_THAT(shown,
                ElementsAre("Device CONNECTED / SmartCard Inserted", "Device CONNECTED / SmartCard Inserted",
                            "Device CONNECTED / SmartCard Not Inserted", "Device CONNECTED / SmartCard Badly Inserted",
                            "Device CONNECTED", "Device CONNECTED"));
    // The last result comes twice but is reported once, so the running timer does not fill the
    // message list.
    EXPECT_EQ(std::count_if(page->Messages().begin(), page->Messages().end(),
                            [](const std::string& m) { return m.find("PC/SC service is not running") != m.npos; }),
              1);
    EXPECT_TRUE(page->PresenceTimerRunning()) << "the page goes on";
    page->OnKillActive();
    EXPECT_FALSE(page->PresenceTimerRunning());
}

TEST_F(PageVariants, TheSystemsReaderWithoutItsServiceOrReaderSaysSoAndGoesOn) {
    demo::PcscCardReader reader;
    // Probing directly first pins down the state of the host. On a host with a working reader this
    // expectation fails, since success is not among the accepted codes.
    const int32_t result = reader.Probe();
    // pcscd or the reader is absent on a test host.
    EXPECT_THAT(result, ::testing::AnyOf(static_cast<int32_t>(0x8010001D), static_cast<int32_t>(0x80100009),
                                         static_cast<int32_t>(0x8010002E)));
    Connect({}, EngineTypeLorix);
    page->SetCardReader(&reader);
    page->OnPresenceTimer();
    EXPECT_EQ(page->Status(demo::kStatusDevice), "Device CONNECTED");
    // Which of the two messages appears depends on the host, so either will do.
    EXPECT_TRUE(Logged("SmartCard: the PC/SC service is not running") ||
                Logged("SmartCard: the reader is not connected"));
}

}  // namespace
}  // namespace sorvel::test
