// The page scanner's pass tables: the colour mode and resolution of each pass a document type's
// images ask for, the first-pass rule of the magnetic reading, and the entry a side's transfer
// takes.
#include <gtest/gtest.h>

#include <array>

#include "device/ImageFormatRules.h"
#include "page/params/PassTables.h"

namespace sorvel::test {
namespace {

// The type numbers don't follow the order of the tables. A cheque's entries start at 0, a page's
// (type 2) at 4, and a card's (type 1) at 8.
constexpr uint32_t kCheque = 0, kCard = 1, kPage = 2;
// Image formats, not colour modes. The tables hold the mode each one maps to: 2 becomes mode 1, 24
// becomes mode 2 and 11 becomes mode 6.
constexpr DWORD kGrey = 2, kFastColour = 24, kTrueColour = 11;

// Only the format, with any flags or'ed into it, and the resolution vary between cases. Image(0,
// 0) stands for an image that is not requested.
ImageSpec Image(DWORD format, DWORD dpi) { return ImageSpec{format, 0, dpi, 256, 75}; }

struct PassCase {
    const char* name;
    uint32_t docType;
    ImageSpec images[4];  // front 1, front 2, rear 1, rear 2
    // The group's entries: front, rear of the first pass; front, rear of the second.
    std::array<uint32_t, 4> colour, resolution;
};

// Franked fronts go to the second pass and the others to the first. Where images share an entry,
// the more demanding one wins: grey at 200 with true colour at 240 gives mode 6 at 300, and rears
// at 300 and 600 give 600. An unused entry reads colour 0 at 300. The page rear asking for fast
// colour at 600 still expects mode 1; only its resolution follows the image.
TEST(PagePassTables, EachPassTakesWhatItsImagesAskFor) {
    const PassCase cases[] = {
        {"a franked front 2 beside a grey front 1 at 200",
         kCheque,
         {Image(kGrey, 200), Image(kTrueColour | kImageFranked, 600), Image(kGrey, 100), Image(0, 0)},
         {1, 1, 6, 0},
         {300, 300, 600, 300}},
        {"both fronts franked: no front in the first pass",
         kCheque,
         {Image(kGrey | kImageFranked, 200), Image(kTrueColour | kImageFranked, 300), Image(kGrey, 200), Image(0, 0)},
         {0, 1, 6, 0},
         {300, 300, 300, 300}},
        {"no image at all: grey at 300 on both sides",
         kPage,
         {Image(0, 0), Image(0, 0), Image(0, 0), Image(0, 0)},
         {1, 1, 0, 0},
         {300, 300, 300, 300}},
        {"true colour beside grey in one pass",
         kPage,
         {Image(kGrey, 200), Image(kTrueColour, 240), Image(kFastColour, 600), Image(0, 0)},
         {6, 1, 0, 0},
         {300, 600, 300, 300}},
        {"a lone franked image keeps its own mode; the other pass alone is disabled",
         kCheque,
         {Image(kFastColour | kImageFranked, 300), Image(0, 0), Image(kGrey, 300), Image(kGrey, 600)},
         {0, 1, 2, 0},
         {300, 600, 300, 300}},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        _DeviceParameters r{};
        r.ImgF1 = c.images[0];
        r.ImgF2 = c.images[1];
        r.ImgR1 = c.images[2];
        r.ImgR2 = c.images[3];
        page::PassTables t;
        // 99 appears in no expected row, so an entry that still holds it was not written. The
        // check on the other types' entries at the end of the loop depends on this.
        t.colour.fill(99);
        t.resolution.fill(99);
        page::SetImgPassAcqColor(c.docType, r, t);
        page::SetImgPassAcqResolution(c.docType, r, t);
        const uint32_t g = page::PassGroup(c.docType);
        // Four entries fit the cheque and page groups. A card has only two, at 8 and 9, so it has
        // a test of its own.
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(t.colour[g + i], c.colour[i]) << "colour entry " << g + i;
            EXPECT_EQ(t.resolution[g + i], c.resolution[i]) << "resolution entry " << g + i;
        }
        // The other types' entries are not touched.
        for (uint32_t i = 0; i < page::kPassEntries; ++i)
            if (i < g || i >= g + 4) {
                EXPECT_EQ(t.colour[i], 99u) << "entry " << i;
            }
    }
}

// Both fronts land in entry 8 even though one is franked: true colour comes from the 200 dpi image
// and 600 from the grey one.
TEST(PagePassTables, ACardHasOnePassWhateverItsFrankedFlags) {
    _DeviceParameters r{};
    r.ImgF1 = Image(kGrey | kImageFranked, 600);
    r.ImgF2 = Image(kTrueColour, 200);
    r.ImgR1 = Image(kGrey, 200);
    page::PassTables t;
    page::SetImgPassAcqColor(kCard, r, t);
    page::SetImgPassAcqResolution(kCard, r, t);
    // A default-constructed table is the reference here, so the test holds whatever the defaults
    // are. Entries 0 to 7 belong to the cheque and the page.
    const page::PassTables untouched;
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(t.colour[i], untouched.colour[i]) << i;
        EXPECT_EQ(t.resolution[i], untouched.resolution[i]) << i;
    }
    EXPECT_EQ(t.colour[8], 6u);
    EXPECT_EQ(t.colour[9], 1u);
    EXPECT_EQ(t.resolution[8], 600u);
    EXPECT_EQ(t.resolution[9], 300u);
    // A second transfer of a card side stays within the table.
    EXPECT_EQ(page::PassIndex(kCard, true, 1, false), 8u);
    EXPECT_EQ(page::PassIndex(kCard, false, 1, false), 9u);
}

TEST(PagePassTables, TheFormatsColourModes) {
    // Indexed by format number, 0 to 25.
    const uint32_t modes[] = {0, 1, 1, 1, 1, 2, 2, 3, 4, 5, 6, 6, 6, 6, 6, 9, 1, 0, 7, 7, 0, 0, 0, 1, 2, 6};
    // The or'ed flag shows that flag bits are dropped before the lookup.
    for (DWORD f = 0; f < 26; ++f) EXPECT_EQ(page::FormatColourMode(f | kImageDecision), modes[f]) << f;
    // 26 is the first number past the list and falls back to mode 0.
    EXPECT_EQ(page::FormatColourMode(26), 0u);
}

// With the magnetic reading on, a cheque or page front is refused in mode 6, or in mode 1 at 600.
// Mode 2 at 600 passes, and so does a card in mode 6 at 600.
TEST(PagePassTables, TheFirstPassFrontMustSuitTheMagneticReading) {
    struct Case {
        uint32_t docType, colour, resolution;
        bool micr, accepted;
    };
    const Case cases[] = {
        {kCheque, 1, 600, true, false}, {kCheque, 6, 300, true, false}, {kCheque, 1, 300, true, true},
        {kCheque, 2, 600, true, true},  {kCheque, 6, 600, false, true}, {kPage, 6, 300, true, false},
        {kCard, 6, 600, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.docType << " colour " << c.colour << " at " << c.resolution
                                        << (c.micr ? " with MICR" : ""));
        _DeviceParameters r{};
        r.MicrEnable = c.micr ? 1 : 0;
        page::PassTables t;
        // The group's first entry is the front of the first pass, the only one a case sets; the
        // rest keep their defaults.
        const uint32_t e = page::PassGroup(c.docType);
        t.colour[e] = c.colour;
        t.resolution[e] = c.resolution;
        EXPECT_EQ(page::CheckMicrVsImage(c.docType, r, t, 0), c.accepted);
    }
}

// The entry is the group's start, plus 2 for the second pass, plus 1 for a rear: a page rear after
// one transfer is 4 + 2 + 1 = 7. A card never adds the 2, and the unknown type 7 uses the cheque's
// entries.
TEST(PagePassTables, ASidesTransferTakesTheEntryOfItsPass) {
    struct Case {
        uint32_t docType;
        bool front;
        uint32_t transferred;
        bool frontInSecondPassOnly;
        uint32_t entry;
    };
    const Case cases[] = {
        {kCheque, true, 0, false, 0},
        {kCheque, false, 0, false, 1},
        {kCheque, true, 1, false, 2},
        {kPage, true, 0, false, 4},
        {kPage, true, 1, false, 6},
        {kPage, false, 1, false, 7},
        {kCard, true, 0, false, 8},
        {7, false, 0, false, 1},
        // Only franked fronts: the front from the second pass, the rear still from the first.
        {kCheque, true, 0, true, 2},
        {kCheque, false, 0, true, 1},
        {kCheque, false, 1, true, 3},
        {kPage, true, 0, true, 6},
        {kCard, true, 0, true, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page::PassIndex(c.docType, c.front, c.transferred, c.frontInSecondPassOnly), c.entry)
            << "type " << c.docType << (c.front ? " front" : " rear") << " after " << c.transferred
            << (c.frontInSecondPassOnly ? ", front in the second pass only" : "");
}

TEST(PagePassTables, AFeedingStartSendsEachEntryAsTheSettingAfterIt) {
    // A cheque with a franked true-colour front at 600, a page at 300 grey with a 600-dpi fast
    // colour rear, a card in true colour at 200.
    _DeviceParameters cheque{}, pageRecord{}, card{};
    cheque.ImgF1 = Image(kGrey, 200);
    cheque.ImgF2 = Image(kTrueColour | kImageFranked, 600);
    cheque.ImgR1 = Image(kGrey, 100);
    pageRecord.ImgF1 = Image(kGrey, 300);
    pageRecord.ImgR1 = Image(kFastColour, 600);
    card.ImgF1 = Image(kTrueColour, 200);
    page::PassTables t;
    // All three types fill the same table, which works because each writes only its own group. The
    // first element spells out std::pair because the braced ones after it take their type from it.
    for (const auto& [docType, record] : {std::pair{kCheque, &cheque}, {kPage, &pageRecord}, {kCard, &card}}) {
        page::SetImgPassAcqColor(docType, *record, t);
        page::SetImgPassAcqResolution(docType, *record, t);
    }
    struct Row {
        uint32_t colour, resolution;
    };
    // Settings 1 to 10: cheque first-pass front, rear, second-pass front, rear; the page's
    // four; the card's front and rear.
    const Row rows[] = {{1, 300}, {1, 300}, {6, 600}, {0, 300}, {1, 300},
                        {1, 600}, {0, 300}, {0, 300}, {6, 300}, {1, 300}};
    const auto requests = page::PassSettingRequests(t);
    for (uint32_t k = 0; k < page::kPassEntries; ++k) {
        SCOPED_TRACE(testing::Message() << "entry " << k);
        const page::PassSettingRequest& q = requests[k];
        // Settings count from 1 and entries from 0, so entry 8, the card's front, goes out as
        // setting 9.
        EXPECT_EQ(q.setting, k + 1);
        EXPECT_EQ(q.colour[0], rows[k].colour);
        EXPECT_EQ(q.colour[1], 0u);
        // The entry's resolution is sent twice. The last two values stay at 300 even when the
        // entry is at 600, as entry 2 is.
        EXPECT_EQ(q.resolution[0], rows[k].resolution);
        EXPECT_EQ(q.resolution[1], rows[k].resolution);
        EXPECT_EQ(q.resolution[2], 300u);
        EXPECT_EQ(q.resolution[3], 300u);
    }
}

}  // namespace
}  // namespace sorvel::test
