// The page scanner's device parameters: a table of whole records, each accepted with the
// acquisition it derives or refused with its text, a refusal leaving what is in force and every
// type's slot as they were; a table of single values per type; the values a record unpacks
// into and the record they pack back into; each type's registry overrides, and the going on
// line that applies and checks them.
#include <gtest/gtest.h>

#include <cstring>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/ErrorCodes.h"
#include "device/ImageFormatRules.h"
#include "page/params/PageParameters.h"
#include "support/LogCapture.h"
#include "support/settings/SettingsTestSupport.h"

namespace sorvel::test {
namespace {

using page::CPageParameters;
using page::ParameterFacts;

// Plays the device that owns the parameters. CPageParameters asks it for the scanner's facts and
// reports refusals to it, and the tests set the facts beforehand and read the error and the traps
// afterwards. The parameters work on this very object, not on a copy: a fact changed after they
// are constructed counts from their next call on.
class Owner final : public page::ParametersOwner {
public:
    uint32_t LogSerial() const override { return 0; }
    // Keeps the last code alone, so a test that wants to see a new error has to put deviceError
    // back to 0 first. The second argument is dropped.
    int SetDeviceError(uint32_t code, int) override {
        deviceError = code;
        return 1;
    }
    // Traps pile up in the order sent, so a test can also tell that a refusal sent exactly one.
    // The text is copied into a string and does not depend on how long the caller's buffer lives.
    void SendDeviceErrorTrap(int32_t type, const char* text) override { traps.push_back({type, text}); }
    // Hands out a copy at each call. This lets a test have one record accepted under plain facts
    // and then change the facts for the next record on the same parameters.
    ParameterFacts Facts() const override { return facts; }

    struct Trap {
        int32_t type;
        std::string text;
    };
    // Public and writable, because the table cases change it through a reference passed to their
    // lambdas.
    ParameterFacts facts;
    uint32_t deviceError = 0;
    std::vector<Trap> traps;
};

// Fills the fields in record order: format, paging 0, resolution, 256, compression. The same order
// gives the value indexes, so for the first front image these are the values 7 to 11. Asked for at
// the default 200 dpi, a side is still acquired at 300.
ImageSpec Image(DWORD format, DWORD dpi = 200, DWORD comp = 75) { return ImageSpec{format, 0, dpi, 256, comp}; }

// The second field is the side, 1 for the front and 0 for the rear. That is the reverse of the
// acquisition arrays, where index 0 is the front and 1 the rear: a refused rear snippet is logged
// with "Color[1]". The colour option is the eighth field, so snippet 9 has it at value 33 + 90 + 7
// = 130.
SnippetSpec Snippet(DWORD enable, bool front, DWORD colour = 0) {
    return SnippetSpec{enable, front ? 1u : 0u, 10, 10, 50, 20, 0, colour, 50, 1};
}

// JPEG grey front and rear, MICR off, no printing.
_DeviceParameters BaseRecord() {
    // What is not set below stays 0: MICR, printing, the second images and the snippets are off.
    // The font, spacing and reject symbol are filled in although MICR is off, so that a case can
    // switch MICR on with one line and meet no rule but the one it is about. The feeding mode has
    // to be set, since 0 is refused.
    _DeviceParameters r{};
    r.MicrFont = 1;
    r.MicrSpaces = 2;
    r.MicrRejectSymbol = '?';
    r.ImgF1 = Image(2);
    r.ImgR1 = Image(2);
    r.FeedingMode = 1;
    return r;
}

// Compares raw bytes, so a field that no check names still counts, and so would any padding.
// Records compared here should therefore start from a zeroed one or be copies of one another.
bool Same(const _DeviceParameters& a, const _DeviceParameters& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each test gets a fresh log and owner, but the cases of a table inside one test share them, which
// is why the loops clear both. The parameters object is left to the tests, as they build it with
// different override objects and often anew for each case.
class PageParameters : public ::testing::Test {
protected:
    LogCapture log_;
    Owner owner_;
};

// One row of the whole-record table. The lambda changes a base record and the default facts, and
// the row then says how that record ends. A null refusal means accepted; an empty one means
// refused with no reason looked for in the log. The acquisition fields are compared for accepted
// records alone.
struct RecordCase {
    const char* name;
    std::function<void(_DeviceParameters&, ParameterFacts&)> set;
    const char* refusal = nullptr;  // the logged reason, without its dash
    const char* trap = nullptr;     // the SNMP text; none for a refusal the agent does not hear of
    uint32_t colour[2] = {1, 1};    // accepted: the acquisition derived
    uint32_t resolution[2] = {300, 300};
};

// The trap text shared by several refusals whose log line is more exact: font 6 logs "Invalid MICR
// font (6)" while the trap carries this general sentence.
constexpr const char* kOutOfRange = "SetDeviceParameters: Device Parameters out of range";

// Built at the first call and shared afterwards. The lambdas capture nothing, so the rows hold no
// state from one run of the loop to the next.
const std::vector<RecordCase>& RecordCases() {
    static const std::vector<RecordCase> cases = {
        {"the base record", [](_DeviceParameters&, ParameterFacts&) {}},
        {"MICR off with font 9",
         [](_DeviceParameters& r, ParameterFacts&) {
             // With MICR off neither the font nor the spacing is checked, so both values out of
             // range pass. The next case switches MICR on and is refused for its font.
             r.MicrFont = 9;
             r.MicrSpaces = 7;
         }},
        {"MICR on with font 6",
         [](_DeviceParameters& r, ParameterFacts&) {
             // 6 is the first font past the range: an override with font 5 is taken further down,
             // and one with 6 is not.
             r.MicrEnable = 1;
             r.MicrFont = 6;
         },
         "Invalid MICR font (6)", kOutOfRange},
        {"feeding mode 0", [](_DeviceParameters& r, ParameterFacts&) { r.FeedingMode = 0; }, "Invalid feeding mode (0)",
         kOutOfRange},
        {"a snippet enabled with 2", [](_DeviceParameters& r, ParameterFacts&) { r.Snippets[3] = Snippet(2, true); },
         "Device Parameters out of range", kOutOfRange},
        {"a franked rear image", [](_DeviceParameters& r, ParameterFacts&) { r.ImgR1.Format |= kImageFranked; },
         "Device Parameters out of range", kOutOfRange},
        {"an image format on a full-speed host", [](_DeviceParameters&, ParameterFacts& f) { f.maxPacketSize = 64; },
         "Device Parameters out of range", kOutOfRange},
        {"format 16", [](_DeviceParameters& r, ParameterFacts&) { r.ImgR1.Format = 16; },
         "Device Parameters out of range", kOutOfRange},
        {"a decision snippet without mechanical reversibility",
         [](_DeviceParameters& r, ParameterFacts& f) {
             // The second pocket alone is not enough. The later case with a rear decision snippet
             // sets the reversibility as well and gets past this rule to the one it tests.
             r.Snippets[0] = Snippet(kSnippetForDecision, true);
             f.pockets = 2;
         },
         "Snippet for decision isn't available without mechanical reversibility", kOutOfRange},
        {"MICR+OCR font without the OCR libraries",
         [](_DeviceParameters& r, ParameterFacts&) {
             // Font 3 asks for MICR+OCR by itself, and the facts stay at their defaults, without
             // the libraries. Here the trap repeats the logged reason instead of the general text.
             r.MicrEnable = 1;
             r.MicrFont = 3;
         },
         "MICR+OCR need OCR libraries. (0)", "MICR+OCR need OCR libraries. (0)"},
        {"MICR+OCR font without a front image",
         [](_DeviceParameters& r, ParameterFacts&) {
             // The OCR libraries are absent here too, yet the refusal names the front image: that
             // check comes before the one for the libraries.
             r.MicrEnable = 1;
             r.MicrFont = 4;
             r.ImgF1 = Image(0);
         },
         "MICR+OCR needs Front image enabled", "MICR+OCR needs Front image enabled"},
        {"MICR font 1 with the OCR libraries: a forced front image",
         [](_DeviceParameters& r, ParameterFacts& f) {
             // The record asks for the magnetic font 1, and it is the libraries that bring in the
             // MICR+OCR font. A record without a front image then passes, where font 4 asked for
             // outright is refused. The front's derived colour is 0 and its resolution still 300.
             r.MicrEnable = 1;
             r.ImgF1 = Image(0);
             f.ocrLibraries = 1;
         },
         nullptr,
         nullptr,
         {0, 1}},
        {"virtual endorsement with front images only",
         [](_DeviceParameters& r, ParameterFacts&) {
             // The base record's front image stays, so only the missing rear can refuse it. The
             // colour pair at the end of this row is not compared, because the loop leaves a
             // refused case before it looks at the acquisition.
             r.ImgR1 = Image(0);
             r.PrtEnable = 1 | kPrinterVirtualEndorsement;
         },
         "VirtualEndorsement needs Rear image enabled",
         "VirtualEndorsement needs Rear image enabled",
         {1, 0}},
        {"virtual endorsement with a rear decision snippet",
         [](_DeviceParameters& r, ParameterFacts& f) {
             // The reversibility and the two pockets satisfy the rule for decision snippets, which
             // leaves the clash with the virtual endorsement as the one reason to refuse.
             r.PrtEnable = 1 | kPrinterVirtualEndorsement;
             r.Snippets[1] = Snippet(kSnippetForDecision, false);
             f.mechanicalReversibility = true;
             f.pockets = 2;
         },
         "VirtualEndorsement is not compatible with Rear snippet for decision",
         "VirtualEndorsement is not compatible with Rear snippet for decision"},
        {"print quality 2 on a printer without qualities",
         [](_DeviceParameters& r, ParameterFacts& f) {
             // The print quality sits in PrtEnable from bit 8 up, beside the enable bit: quality 2
             // gives 0x201. The printer is present but has no qualities, so a value that is in
             // range is still refused.
             r.PrtEnable = 1 | 2u << 8;
             f.printerPresent = true;
         },
         "PRINTER quality not available for this kind of printer (2)",
         "PRINTER quality not available for this kind of printer (2)"},
        {"print quality 3",
         [](_DeviceParameters& r, ParameterFacts& f) {
             // 0x301 on a printer that does have qualities: the range rule refuses it, with a text
             // different from the one for a printer without them.
             r.PrtEnable = 1 | 3u << 8;
             f.printerPresent = f.qualityPrinter = true;
         },
         "PRINTER quality out of range (3)", "PRINTER quality out of range (3)"},
        {"print quality 2 on a printer with qualities",
         [](_DeviceParameters& r, ParameterFacts& f) {
             // The same 0x201 as in the refused case above; only the printer's ability differs.
             r.PrtEnable = 1 | 2u << 8;
             f.printerPresent = f.qualityPrinter = true;
         }},
        {"240 dpi in the whole record", [](_DeviceParameters& r, ParameterFacts&) { r.ImgF1.Resolution = 240; }},
        {"a 600-dpi front image",
         [](_DeviceParameters& r, ParameterFacts&) { r.ImgF1.Resolution = 600; },
         nullptr,
         nullptr,
         {1, 1},
         {600, 300}},
        {"true colour on a green-only sensor",
         [](_DeviceParameters& r, ParameterFacts& f) {
             // Format 10 is fine for the record as such, as the case with a rear image in that
             // format shows. It is the sensor that cannot deliver it.
             r.ImgF1 = Image(10);
             f.sensor.greenOnly = true;
         },
         "IMAGE Front format is not compatible with the sensor",
         "IMAGE Front format is not compatible with the sensor"},
        {"a colour snippet on a grey side",
         [](_DeviceParameters& r, ParameterFacts&) { r.Snippets[2] = Snippet(1, false, 2); },
         "Snippet[2] color options doesn't match the acquisition color. Color[1]=1"},
        {"a colour snippet on a true-colour side",
         [](_DeviceParameters& r, ParameterFacts&) {
             // The same snippet as in the case before. Format 10 lifts the rear's acquisition
             // colour from 1 to 6, and with that the snippet's colour option 2 is allowed.
             r.ImgR1 = Image(10);
             r.Snippets[2] = Snippet(1, false, 2);
         },
         nullptr,
         nullptr,
         {1, 6}},
        {"a front colour snippet with MICR",
         [](_DeviceParameters& r, ParameterFacts&) {
             // This refusal and the others about snippets against the acquisition or MICR send no
             // trap: the host learns of them through the device error and the log.
             r.MicrEnable = 1;
             // Fast colour: true colour does not pass the magnetic reading's first-pass rule.
             r.ImgF1 = Image(5);
             r.Snippets[0] = Snippet(1, true, 2);
         },
         "Front color snippets cannot be used with MICR"},
        {"600-dpi front snippets with MICR",
         [](_DeviceParameters& r, ParameterFacts& f) {
             // The snippet resolution is a fact of the scanner and not a field of the record,
             // whose front image still asks for 200 dpi. A front snippet brings it into play.
             r.MicrEnable = 1;
             r.Snippets[0] = Snippet(1, true);
             f.snippetFrontResolution = 600;
         },
         "High resolution snippets cannot be used with MICR"},
        // The first pass's front must suit the magnetic reading; nothing more is logged.
        {"MICR with a 600-dpi grey front",
         [](_DeviceParameters& r, ParameterFacts&) {
             // Without MICR the same 600-dpi front is accepted, in a case further up. Since the
             // reason here is empty, the test checks the result, the device error and that no trap
             // was sent.
             r.MicrEnable = 1;
             r.ImgF1.Resolution = 600;
         },
         ""},
        {"MICR with a true-colour front",
         [](_DeviceParameters& r, ParameterFacts&) {
             r.MicrEnable = 1;
             r.ImgF1.Format = 11;
         },
         ""},
        {"600-dpi rear snippets with MICR",
         [](_DeviceParameters& r, ParameterFacts& f) {
             // Snippet resolution 600 is refused with MICR on the front but not on the rear. The
             // rear is acquired at 600 because of its snippet, although its image asks for 200.
             r.MicrEnable = 1;
             r.Snippets[0] = Snippet(1, false);
             f.snippetRearResolution = 600;
         },
         nullptr,
         nullptr,
         {1, 1},
         {300, 600}},
    };
    return cases;
}

// For each row, a first record is accepted and everything it left is noted, then the row's record
// is tried on the same object. A refusal has to leave all of it as noted; an acceptance has to
// show the derived acquisition, the passes and the slots of cheque, card and page.
TEST_F(PageParameters, RecordsAreAcceptedWithTheirAcquisitionOrRefusedLeavingEverySlotAsItWas) {
    _DeviceParameters previous = BaseRecord();
    // The first record differs from the base in ways that show: a 600-dpi front and trailing-edge
    // printing. Had it been the base record itself, a refused record that had still overwritten
    // the state would often look the same as one that had not.
    previous.ImgF1.Resolution = 600;
    previous.PrtEnable = 1 | kPrinterTrailingEdge;
    for (const RecordCase& c : RecordCases()) {
        SCOPED_TRACE(c.name);
        // The facts go back to their defaults before the first record, and the row changes them
        // only after that record is accepted. Set any earlier, a fact such as the packet size of
        // 64 would refuse the first record already.
        owner_.facts = ParameterFacts();
        CPageParameters parameters(owner_, nullptr);
        ASSERT_EQ(parameters.SetDeviceParameters(previous), 1);
        const _DeviceParameters inForce = parameters.Current();
        DocTypeRow values[kDocTypes];
        for (uint32_t t = 0; t < kDocTypes; ++t) values[t] = parameters.DocTypeValues(t);
        _DeviceParameters record = BaseRecord();
        c.set(record, owner_.facts);
        // Everything the first record reported is wiped here, so that what is found below comes
        // from the row's record.
        owner_.deviceError = 0;
        owner_.traps.clear();
        log_.Clear();
        const int result = parameters.SetDeviceParameters(record);
        if (c.refusal) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(owner_.deviceError, kDeviceErrorWrongParameters);
            // An empty reason means that the row expects no particular text, so the log is not
            // searched.
            if (*c.refusal) {
                EXPECT_TRUE(log_.Has("ERROR", std::string("-") + c.refusal));
            }
            if (c.trap) {
                ASSERT_EQ(owner_.traps.size(), 1u);
                EXPECT_EQ(owner_.traps[0].type, 19);
                EXPECT_EQ(owner_.traps[0].text, c.trap);
            } else {
                EXPECT_TRUE(owner_.traps.empty());
            }
            EXPECT_TRUE(Same(parameters.Current(), inForce));
            for (uint32_t t = 0; t < kDocTypes; ++t) {
                // A whole record goes to cheque, card and page but not to the spare type, whose
                // record is still all zeros. The other three hold the first record.
                EXPECT_TRUE(Same(parameters.DocTypeRecord(t), t == page::kDocTypeSpare ? _DeviceParameters{} : inForce))
                    << t;
                EXPECT_EQ(parameters.DocTypeValues(t), values[t]) << t;
            }
            // 600 is the first record's front resolution. Had the refused record's acquisition got
            // through, a base front would show 300 here.
            EXPECT_EQ(parameters.CurrentAcquisition().resolution[0], 600u);
            EXPECT_TRUE(parameters.Printing().endAligned);
            EXPECT_FALSE(parameters.Printing().virtualEndorsement);
            continue;
        }
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(owner_.traps.empty());
        const page::Acquisition a = parameters.CurrentAcquisition();
        EXPECT_EQ(a.colour[0], c.colour[0]);
        EXPECT_EQ(a.colour[1], c.colour[1]);
        EXPECT_EQ(a.resolution[0], c.resolution[0]);
        EXPECT_EQ(a.resolution[1], c.resolution[1]);
        // The depth is 8 on both sides for each accepted row, the true-colour rear and the record
        // without a front image included.
        EXPECT_EQ(a.depth[0], 8u);
        EXPECT_EQ(a.depth[1], 8u);
        EXPECT_TRUE(log_.Has("MESS", "-HWAcquisitionResolutionFront = " + std::to_string(a.resolution[0])));
        // The rear is taken in the first pass of every type, at the side's resolution.
        const page::PassTables passes = parameters.CurrentPasses();
        // Each type has a group of four entries in the pass tables, and the second entry of a
        // group is its first-pass rear. As the test of going on line reads them, the groups start
        // at 0 for the cheque, 4 for the page and 8 for the card, which is not the order of the
        // types.
        for (uint32_t t : {kDocTypeCheque, kDocTypeCard, kDocTypePage})
            EXPECT_EQ(passes.resolution[page::PassGroup(t) + 1], a.resolution[1]) << t;
        // Cheque, card and page take the record; the spare type keeps its values.
        for (uint32_t t : {kDocTypeCheque, kDocTypeCard, kDocTypePage})
            EXPECT_TRUE(Same(parameters.DocTypeRecord(t), parameters.Current())) << t;
        EXPECT_EQ(parameters.DocTypeValues(page::kDocTypeSpare), DocTypeRow{});
    }
}

// The libraries turn magnetic font 1 into 3 and font 2 into 5. The test follows this through a
// whole record, through MICR being switched off, and through a single value that arrives after the
// libraries do.
TEST_F(PageParameters, TheOcrFontReplacesTheMagneticFontOfAnAcceptedRecord) {
    owner_.facts.ocrLibraries = 1;
    CPageParameters parameters(owner_, nullptr);
    _DeviceParameters r = BaseRecord();
    r.MicrEnable = 1;
    ASSERT_EQ(parameters.SetDeviceParameters(r), 1);
    // The record in force is not the one the host sent: the local r still has font 1, and the next
    // call below sends that again.
    EXPECT_EQ(parameters.Current().MicrFont, 3u);
    EXPECT_EQ(parameters.DocTypeValues(kDocTypeCard)[kEntryMicrFont], 3u);
    EXPECT_TRUE(parameters.MicrOcr());
    // MICR off keeps the MICR+OCR setting as it was.
    r.MicrEnable = 0;
    ASSERT_EQ(parameters.SetDeviceParameters(r), 1);
    EXPECT_TRUE(parameters.MicrOcr());
    // A cheque whose magnetic font came before the OCR libraries takes its MICR+OCR font with its
    // next MICR value.
    r.MicrEnable = 1;
    r.MicrFont = 2;
    // Without the libraries font 2 is stored as it is, which sets up a type that holds a magnetic
    // font from before they came.
    owner_.facts.ocrLibraries = 0;
    ASSERT_EQ(parameters.SetDeviceParameters(r), 1);
    ASSERT_EQ(parameters.DocTypeValues(kDocTypeCheque)[kEntryMicrFont], 2u);
    owner_.facts.ocrLibraries = 1;
    const DWORD on = 1;
    // The value written is the one the cheque already has. The call still looks at the font and
    // changes it from 2 to 5, in the values and in the packed record.
    ASSERT_EQ(parameters.SetProcessingParameter(kDocTypeCheque, kEntryMicrEnable, &on, 4), 1);
    EXPECT_EQ(parameters.DocTypeValues(kDocTypeCheque)[kEntryMicrFont], 5u);
    EXPECT_EQ(parameters.DocTypeRecord(kDocTypeCheque).MicrFont, 5u);
    // The page got font 2 from the same record but no value of its own since, so it keeps it.
    EXPECT_EQ(parameters.DocTypeValues(kDocTypePage)[kEntryMicrFont], 2u);
}

// With the code-line font override 0 a whole record keeps its magnetic font and forces no front
// image; a single value still takes the MICR+OCR font.
TEST_F(PageParameters, TheFontOverrideAtZeroKeepsARecordsMagneticFont) {
    owner_.facts.ocrLibraries = 1;
    // An override of 0 is not the same as no override: with the facts left alone, as in the test
    // before, font 1 becomes 3.
    owner_.facts.fontOverride = 0;
    CPageParameters parameters(owner_, nullptr);
    _DeviceParameters r = BaseRecord();
    r.MicrEnable = 1;
    ASSERT_EQ(parameters.SetDeviceParameters(r), 1);
    EXPECT_EQ(parameters.Current().MicrFont, 1u);
    EXPECT_FALSE(parameters.MicrOcr());
    const DWORD on = 1;
    ASSERT_EQ(parameters.SetProcessingParameter(kDocTypeCheque, kEntryMicrEnable, &on, 4), 1);
    EXPECT_EQ(parameters.DocTypeValues(kDocTypeCheque)[kEntryMicrFont], 3u);
}

// One row of the single-value table: a type, an index into its values and the value to store.
// Unlike the whole-record rows, the refusal text here carries its leading dash.
struct ValueCase {
    uint32_t type;
    uint32_t index;
    DWORD value;
    const char* refusal;  // null: accepted; "" refused with the general text only
};

// Each row works on fresh parameters that no record has been given to. The rules depend on the
// type: font 6 is refused for a cheque, while a card takes font 9 because it may not read MICR at
// all. They also differ from those of a whole record, which may hold 240 dpi where a single value
// may not.
TEST_F(PageParameters, SingleValuesAreStoredOrRefusedLeavingEveryTypeAsItWas) {
    const char* const outOfRange = "";
    const ValueCase cases[] = {
        {kDocTypeCard, kEntryMicrEnable, 1, "-Invalid parameter value: MICR not allowed for this type of document"},
        {kDocTypeCheque, kEntryMicrEnable, 1, nullptr},
        {kDocTypeCheque, kEntryMicrFont, 6, "-Invalid MICR font (6)"},
        {kDocTypeCard, kEntryMicrFont, 9, nullptr},
        {kDocTypePage, kEntryMicrSpaces, 3, "-Invalid MICR spacing (3)"},
        {kDocTypePage, kEntryMicrSpaces, 2, nullptr},
        {kDocTypeCheque, kEntryRejectSymbol, '0', "-Invalid MICR reject symbol: '0'"},
        {kDocTypeCard, kEntryRejectSymbol, '0', nullptr},
        {kDocTypeCheque, 7, 2 | kImageFranked | kImageDecision, nullptr},
        {kDocTypeCard, 7, 2 | kImageFranked, outOfRange},
        {kDocTypeCard, 12, kImageFranked, outOfRange},
        {kDocTypeCard, 12, kImageDecision, nullptr},  // a decision bit without a format
        {kDocTypeCard, 17, 2 | kImageDecision, nullptr},
        {kDocTypePage, 22, 16, outOfRange},
        {kDocTypeCheque, 8, 3, outOfRange},
        {kDocTypeCheque, 13, 2, nullptr},
        {kDocTypeCheque, 9, 240, outOfRange},
        {kDocTypeCard, 24, 600, nullptr},
        {kDocTypePage, 20, 128, outOfRange},
        {kDocTypePage, 25, 64, nullptr},
        {kDocTypeCheque, kEntryPrintQuality, 3, "-PRINTER quality out of range (3)"},
        {kDocTypeCard, kEntryPrintQuality, 1, "-PRINTER quality not available for this kind of printer (1)"},
        {kDocTypePage, kEntryPrintQuality, 0, nullptr},
        {kDocTypeCheque, kEntryFeedingMode, 0, outOfRange},
        {kDocTypeCheque, kEntryFeedingMode, 1, nullptr},
        {kDocTypeCheque, 40, 0xFFFFFFFF, nullptr},  // a snippet's field has no rule
        {page::kDocTypeSpare, kEntryMicrEnable, 1, nullptr},
        {page::kDocTypeSpare, 9, 240, nullptr},
        // The spare type takes any value of its own, but a value it shares with the other types
        // meets their rule.
        {page::kDocTypeSpare, kEntryFeedingMode, 7, ""},
        {page::kDocTypeSpare, kEntryPrintQuality, 3, "-PRINTER quality out of range (3)"},
        {kDocTypeCheque, kDocTypeEntries, 1, ""},
        {kDocTypes, 0, 0, ""},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.index) + "=" + std::to_string(c.value));
        CPageParameters parameters(owner_, nullptr);
        DocTypeRow before[kDocTypes];
        _DeviceParameters records[kDocTypes];
        // Taken before the call for all four types and not just the row's own, since a shared
        // value could reach the others.
        for (uint32_t t = 0; t < kDocTypes; ++t) {
            before[t] = parameters.DocTypeValues(t);
            records[t] = parameters.DocTypeRecord(t);
        }
        owner_.deviceError = 0;
        log_.Clear();
        const int result = parameters.SetProcessingParameter(c.type, c.index, &c.value, 4);
        if (c.refusal) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(owner_.deviceError, kDeviceErrorWrongParameters);
            if (*c.refusal) {
                EXPECT_TRUE(log_.Has("ERROR", c.refusal));
            }
            for (uint32_t t = 0; t < kDocTypes; ++t) {
                EXPECT_EQ(parameters.DocTypeValues(t), before[t]) << t;
                EXPECT_TRUE(Same(parameters.DocTypeRecord(t), records[t])) << t;
            }
            // Leaving here also keeps the rows with an index or a type past the end away from the
            // lookups below, which use both as subscripts.
            continue;
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(parameters.DocTypeValues(c.type)[c.index], c.value);
        // The type's packed record has to follow its values: setting a value without packing the
        // record again would leave the two views apart.
        EXPECT_TRUE(Same(parameters.DocTypeRecord(c.type), BuildDocTypeRecord(parameters.DocTypeValues(c.type))));
        for (uint32_t t = 0; t < kDocTypes; ++t)
            if (t != c.type) {
                // The rows that store a shared value, print quality 0 and feeding mode 1, pass
                // here only if the other types already held that value. A row with a different
                // shared value would reach them and fail; the next test covers that sharing.
                EXPECT_EQ(parameters.DocTypeValues(t), before[t]) << t;
            }
    }
    CPageParameters parameters(owner_, nullptr);
    // Type and index are valid, so the null pointer alone causes the refusal.
    EXPECT_EQ(parameters.SetProcessingParameter(kDocTypeCheque, 0, nullptr, 4), 0);
}

// Values set through one type are read back from the others: the printer and its trailing edge
// through the card, the one-document value through the page. In the packed record the first two
// meet in a single field, PrtEnable.
TEST_F(PageParameters, PrinterOneDocumentAndFeedingValuesHoldForChequeCardAndPage) {
    CPageParameters parameters(owner_, nullptr);
    const DWORD on = 1;
    ASSERT_EQ(parameters.SetProcessingParameter(kDocTypeCard, kEntryPrinterEnable, &on, 4), 1);
    ASSERT_EQ(parameters.SetProcessingParameter(kDocTypeCard, kEntryTrailingEdge, &on, 4), 1);
    ASSERT_EQ(parameters.SetProcessingParameter(kDocTypePage, kEntryOneDoc, &on, 4), 1);
    for (uint32_t t : {kDocTypeCheque, kDocTypeCard, kDocTypePage}) {
        EXPECT_EQ(parameters.DocTypeValues(t)[kEntryTrailingEdge], 1u) << t;
        EXPECT_EQ(parameters.DocTypeRecord(t).PrtEnable, 1u | kPrinterTrailingEdge) << t;
        EXPECT_EQ(parameters.DocTypeRecord(t).OneDoc, 1u) << t;
    }
    EXPECT_EQ(parameters.DocTypeRecord(page::kDocTypeSpare).PrtEnable, 0u);
    // The spare type's own common value goes to the three types too.
    const DWORD quality = 0;
    // Writes 0 to the printer's enable value, through the spare type. The packed field then reads
    // 0 as a whole although the trailing edge was set to 1 above: with printing off, its flag is
    // not packed.
    ASSERT_EQ(parameters.SetProcessingParameter(page::kDocTypeSpare, kEntryPrinterEnable, &quality, 4), 1);
    EXPECT_EQ(parameters.DocTypeRecord(kDocTypeCheque).PrtEnable, 0u);
}

// Every field of a record distinct, each where its value index says.
TEST_F(PageParameters, ARecordUnpacksIntoItsValuesAndPacksBackWhole) {
    // The record below needs these facts to be accepted: a printer with qualities for quality 2,
    // and the reversibility with two pockets for its decision snippets.
    owner_.facts.printerPresent = owner_.facts.qualityPrinter = true;
    owner_.facts.mechanicalReversibility = true;
    owner_.facts.pockets = 2;
    CPageParameters parameters(owner_, nullptr);
    _DeviceParameters r = BaseRecord();
    r.MicrEnable = 1;
    r.MicrFont = 2;
    r.MicrSaveSamples = 7;
    r.MicrSpaces = 1;
    r.MicrRejectSymbol = 'x';
    r.Reserved1 = 11;
    r.Reserved2 = 12;
    // The front stays at 300 dpi because MICR is on and a 600-dpi front would be refused. The 600
    // goes to the rear, where MICR does not forbid it.
    r.ImgF1 = ImageSpec{2 | kImageDecision, 2, 300, 256, 60};
    r.ImgF2 = ImageSpec{1, 1, 200, 256, 4};
    r.ImgR1 = ImageSpec{2, 0, 600, 64, 70};
    r.ImgR2 = ImageSpec{0, 0, 100, 16, 0};
    // Fields that step with n show a snippet or a field landing in the wrong place. Snippet 3 has
    // 13 in its third field and 53 in its ninth, so they have to turn up at the values 33 + 30 + 2
    // = 65 and 33 + 30 + 8 = 71.
    for (DWORD n = 0; n < 10; ++n)
        r.Snippets[n] = SnippetSpec{
            n % 2 ? 1u : kSnippetForDecision, n % 2, 10 + n, 20 + n, 30 + n, 40 + n, n % 8, n % 2, 50 + n, n % 2};
    // The even snippets decide on the rear, and this field adds Pirella printing. A whole record
    // may hold both; it is going on line that refuses the pair, as a later test shows.
    r.PrtEnable = 1 | kPrinterTrailingEdge | 2u << 8 | kPrinterPirella;
    r.OneDoc = 1;
    ASSERT_EQ(parameters.SetDeviceParameters(r), 1);
    const _DeviceParameters stored = parameters.Current();
    const DocTypeRow v = parameters.DocTypeValues(kDocTypePage);
    EXPECT_EQ(v[0], 1u);
    EXPECT_EQ(v[1], 2u);
    EXPECT_EQ(v[2], 1u);  // spaces, at offset 12
    EXPECT_EQ(v[3], 7u);  // save samples, at offset 8
    EXPECT_EQ(v[4], DWORD{'x'});
    EXPECT_EQ(v[5], 11u);
    EXPECT_EQ(v[6], 12u);
    // The images take five values each from 7 on: first front 7, second front 12, first rear 17,
    // second rear 22. So 13 is the second front's paging and 19 the first rear's resolution.
    EXPECT_EQ(v[7], 2 | kImageDecision);
    EXPECT_EQ(v[8], 2u);
    EXPECT_EQ(v[9], 300u);
    EXPECT_EQ(v[13], 1u);
    EXPECT_EQ(v[19], 600u);
    EXPECT_EQ(v[20], 64u);
    EXPECT_EQ(v[21], 70u);
    // The printer's packed field comes apart into single values here; the 2 at value 29 is the
    // print quality that the record carries as 2 << 8.
    EXPECT_EQ((std::vector<DWORD>{v.begin() + 27, v.begin() + 33}), (std::vector<DWORD>{1, 1, 2, 1, 0, 1}));
    for (DWORD n = 0; n < 10; ++n) {
        // The ten snippets of ten values fill 33 to 132, which is why the value checked after this
        // loop is 133.
        EXPECT_EQ(v[33 + 10 * n + 2], 10 + n);
        EXPECT_EQ(v[33 + 10 * n + 8], 50 + n);
    }
    EXPECT_EQ(v[133], 1u);
    // Rebuilt from its values, the record is the one in force, byte for byte.
    const DWORD samples = 7;
    // Stores the number the record already has, so that nothing changes but the type's record is
    // packed anew from its values.
    ASSERT_EQ(parameters.SetProcessingParameter(kDocTypePage, kEntryMicrSaveSamples, &samples, 4), 1);
    EXPECT_TRUE(Same(parameters.DocTypeRecord(kDocTypePage), stored));
    EXPECT_TRUE(Same(BuildDocTypeRecord(v), stored));
}

// The registry key of the engine under test. The hive is written below it and the override object
// is opened on it, so the two have to agree.
const std::string kPageKey = "Software\\Corvan\\SorvelApi\\LxA4Engine";
// Indexed by document type, so the order has to be that of the type constants: cheque, card, page.
// There is no entry for the spare type.
const char* const kTypeKeys[] = {"\\Overrides\\DocType\\Cheque", "\\Overrides\\DocType\\Card",
                                 "\\Overrides\\DocType\\Page"};

// One override of one type: the field it reaches, as the type's record shows it.
struct TypeOverrideCase {
    uint32_t type;
    const char* key;
    DWORD value;
    std::function<DWORD(const _DeviceParameters&)> field;
    DWORD expected;  // the value the field shows after the overrides: taken, or the record's kept
    uint32_t index;  // the type's value that shows it too
};

// Each row writes one override into a hive, sets the base record, loads the type's overrides and
// compares both views of the slot. An override its field's rule does not take is no failure: the
// load still returns 1 and the field keeps the record's value, as with an image format of 16,
// which leaves the 2.
TEST_F(PageParameters, EachTypesOverridesReachOnlyItsOwnSlotWhereTheFieldsRuleTakesThem) {
    const auto font = [](const _DeviceParameters& r) { return r.MicrFont; };
    const auto spaces = [](const _DeviceParameters& r) { return r.MicrSpaces; };
    const auto samples = [](const _DeviceParameters& r) { return r.MicrSaveSamples; };
    // The reject symbol is cut to its low byte before its rule is applied: 0x12A is stored as
    // 0x2A. The value 50 is the character '2', a digit, and the record's '?' stays.
    const auto symbol = [](const _DeviceParameters& r) { return r.MicrRejectSymbol; };
    const auto format = [](const _DeviceParameters& r) { return r.ImgF1.Format; };
    const auto paging = [](const _DeviceParameters& r) { return r.ImgF1.Paging; };
    const auto rearDpi = [](const _DeviceParameters& r) { return r.ImgR1.Resolution; };
    const auto enable = [](const _DeviceParameters& r) { return r.Snippets[0].Enable; };
    const auto colour = [](const _DeviceParameters& r) { return r.Snippets[9].Color; };
    const auto printer = [](const _DeviceParameters& r) { return r.PrtEnable; };
    const auto feeding = [](const _DeviceParameters& r) { return r.FeedingMode; };
    const TypeOverrideCase cases[] = {
        {kDocTypeCheque, "MicrSpaces", 1, spaces, 1, kEntryMicrSpaces},
        {kDocTypeCard, "MicrSaveSamples", 5, samples, 5, kEntryMicrSaveSamples},
        {kDocTypePage, "MicrFont", 5, font, 5, kEntryMicrFont},
        {kDocTypePage, "MicrFont", 6, font, 1, kEntryMicrFont},
        {kDocTypeCheque, "MicrRejectSymbol", 0x12A, symbol, 0x2A, kEntryRejectSymbol},
        {kDocTypeCheque, "MicrRejectSymbol", 50, symbol, '?', kEntryRejectSymbol},
        {kDocTypeCard, "ImgF1Format", 11, format, 11, 7},
        {kDocTypeCard, "ImgF1Format", 16, format, 2, 7},
        {kDocTypeCheque, "ImgF1Paging", 2, paging, 2, 8},
        {kDocTypeCheque, "ImgF1Paging", 3, paging, 0, 8},
        {kDocTypePage, "ImgR1Resolution", 300, rearDpi, 300, 19},
        {kDocTypePage, "ImgR1Resolution", 150, rearDpi, 200, 19},
        {kDocTypePage, "Snp0Enable", kSnippetForDecision, enable, kSnippetForDecision, 33},
        {kDocTypePage, "Snp0Enable", 2, enable, 0, 33},
        {kDocTypeCard, "Snp9Color", 2, colour, 2, 130},
        {kDocTypeCard, "Snp9Color", 3, colour, 0, 130},
        // The values every type shares have no override of a type.
        {kDocTypeCheque, "PrtEnable", 1, printer, 0, kEntryPrinterEnable},
        {kDocTypePage, "FeedingMode", 0, feeding, 1, kEntryFeedingMode},
    };
    for (const TypeOverrideCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.key << " = " << c.value);
        // Folders, hive and override object are made anew for each row, the hive before the
        // object, so no override of an earlier row can be found.
        TestFolders folders;
        WriteMachineHive(folders, {{kPageKey + kTypeKeys[c.type], {{c.key, c.value}}}});
        CParamsOverride overrides(nullptr, kPageKey.c_str(), 0, 1);
        CPageParameters parameters(owner_, &overrides);
        ASSERT_EQ(parameters.SetDeviceParameters(BaseRecord()), 1);
        const _DeviceParameters before = parameters.Current();
        const DocTypeRow valuesBefore = parameters.DocTypeValues(c.type);
        log_.Clear();
        ASSERT_EQ(parameters.LoadDocTypeParamsOverrides(c.type), 1);
        EXPECT_TRUE(log_.Has("RETURN", "-CSorterDevice::LoadDocTypeParamsOverrides RetCode: 1"));
        const _DeviceParameters record = parameters.DocTypeRecord(c.type);
        EXPECT_EQ(c.field(record), c.expected);
        EXPECT_EQ(parameters.DocTypeValues(c.type)[c.index], c.expected);
        // Only the field changed, and only that type's slot; what is in force stays.
        const DocTypeRow values = parameters.DocTypeValues(c.type);
        for (uint32_t i = 0; i < kDocTypeEntries; ++i)
            if (i != c.index) {
                EXPECT_EQ(values[i], valuesBefore[i]) << "value " << i;
            }
        EXPECT_TRUE(Same(record, BuildDocTypeRecord(values)));
        for (uint32_t t : {kDocTypeCheque, kDocTypeCard, kDocTypePage})
            if (t != c.type) {
                // Compared with the record in force, which these types hold since the whole record
                // was set. An override that spilled over into another slot shows here.
                EXPECT_TRUE(Same(parameters.DocTypeRecord(t), before)) << t;
            }
        EXPECT_TRUE(Same(parameters.Current(), before));
    }

    // The spare type has no overrides; a type past it, or no override object, is refused.
    TestFolders folders;
    CParamsOverride overrides(nullptr, kPageKey.c_str(), 0, 1);
    CPageParameters parameters(owner_, &overrides);
    // Accepted with nothing to load, where type 4, one past the last, is refused.
    EXPECT_EQ(parameters.LoadDocTypeParamsOverrides(page::kDocTypeSpare), 1);
    EXPECT_EQ(parameters.LoadDocTypeParamsOverrides(4), 0);
    EXPECT_TRUE(log_.Has("ERROR", "-ParamsOverride instance not created or wrong DocType(4)"));
    // The type is valid this time, so the absent override object alone causes the refusal. The log
    // line is the same for both reasons and differs only in the type it names.
    CPageParameters without(owner_, nullptr);
    log_.Clear();
    EXPECT_EQ(without.LoadDocTypeParamsOverrides(kDocTypeCheque), 0);
    EXPECT_TRUE(log_.Has("ERROR", "-ParamsOverride instance not created or wrong DocType(0)"));
}

// The overrides of feeding read from the page scanner's own parameters: its image adjustments
// are the entries 145 to 148 (each side's pair only when both are set, each value less 100), the
// Halvo scanner's 149 to 152 reach nothing; the hand-drop delay goes in force in 25-ms ticks.
struct FeedingOverrideCase {
    const char* name;
    std::vector<RegValue> values;
    // Empty means the side gets no adjustment at all. That is not the same as an adjustment of 0,
    // which a stored 100 gives.
    std::optional<std::array<int, 2>> front, rear;
    uint32_t handDropTicks;
};

// Each row writes its values under the key for miscellaneous overrides and loads them into a fresh
// result. A value that is incomplete or out of range does not make the load fail; it just has no
// effect.
TEST_F(PageParameters, TheFeedingOverridesComeFromThePageParametersWithTheirOwnAdjustmentEntries) {
    using Pair = std::array<int, 2>;
    // Worked through: 120 and 90 on the front give 20 and -10, and 100 and 150 on the rear give 0
    // and 50. A delay of 750 ms makes 30 ticks, while 60001 is refused and leaves 0.
    const FeedingOverrideCase cases[] = {
        {"both sides",
         {{"ImgAdjBrightnessFront", 120u},
          {"ImgAdjContrastFront", 90u},
          {"ImgAdjBrightnessRear", 100u},
          {"ImgAdjContrastRear", 150u}},
         Pair{20, -10},
         Pair{0, 50},
         0},
        {"the front without its contrast", {{"ImgAdjBrightnessFront", 120u}, {"ImgAdjContrastRear", 110u}}, {}, {}, 0},
        {"the Halvo entries",
         {{"ImgAdjBrightnessFrontV1", 120u},
          {"ImgAdjContrastFrontV1", 90u},
          {"ImgAdjBrightnessRearV1", 110u},
          {"ImgAdjContrastRearV1", 110u}},
         {},
         {},
         0},
        {"the hand-drop delay", {{"HandDropDly", 750u}}, {}, {}, 30},
        {"a hand-drop delay out of range", {{"HandDropDly", 60001u}}, {}, {}, 0},
    };
    for (const FeedingOverrideCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolders folders;
        WriteMachineHive(folders, {{kPageKey + "\\Overrides\\Miscellaneous", c.values}});
        CParamsOverride overrides(nullptr, kPageKey.c_str(), 0, 1);
        CPageParameters parameters(owner_, &overrides);
        halvo::FeedingOverrides o;
        log_.Clear();
        ASSERT_EQ(parameters.LoadOverrides(&o), 1);
        EXPECT_TRUE(log_.Has("RETURN", "-CSorterDevice::LoadOverrides RetCode: 1"));
        EXPECT_EQ(o.adjustment[0], c.front);
        EXPECT_EQ(o.adjustment[1], c.rear);
        EXPECT_EQ(parameters.HandDropDelayTicks(), c.handDropTicks);
    }
    CPageParameters without(owner_, nullptr);
    log_.Clear();
    // Refused for want of an override object, so the null result pointer does no harm on this
    // path.
    EXPECT_EQ(without.LoadOverrides(nullptr), 0);
    EXPECT_TRUE(log_.Has("ERROR", "-ParamsOverride instance not created"));
    // Setting the delay directly needs no override object: 2000 ms in steps of 25 makes 80 ticks.
    EXPECT_EQ(without.SetHandDropDelay(2000), 1);
    EXPECT_EQ(without.HandDropDelayTicks(), 80u);
}

// Two types get an override each and the cheque none. Going on line has to put them into the slots
// and then rewrite the passes of the page and the card, leaving the cheque's group as the record
// made it.
TEST_F(PageParameters, GoingOnLineAppliesEachTypesOverridesAndRewritesOnlyItsPasses) {
    TestFolders folders;
    WriteMachineHive(folders, {{kPageKey + kTypeKeys[kDocTypePage], {{"ImgF1Resolution", 600u}}},
                               {kPageKey + kTypeKeys[kDocTypeCard], {{"ImgR1Format", 11u}}}});
    CParamsOverride overrides(nullptr, kPageKey.c_str(), 0, 1);
    CPageParameters parameters(owner_, &overrides);
    ASSERT_EQ(parameters.SetDeviceParameters(BaseRecord()), 1);
    // Taken after the record and before going on line: the state the cheque's four entries have to
    // keep.
    const page::PassTables before = parameters.CurrentPasses();
    ASSERT_EQ(parameters.OnLine(), 1);
    EXPECT_EQ(owner_.deviceError, 0u);
    EXPECT_TRUE(owner_.traps.empty());
    EXPECT_EQ(parameters.DocTypeRecord(kDocTypePage).ImgF1.Resolution, 600u);
    EXPECT_EQ(parameters.DocTypeValues(kDocTypePage)[9], 600u);
    EXPECT_EQ(parameters.DocTypeRecord(kDocTypeCard).ImgR1.Format, 11u);
    EXPECT_EQ(parameters.DocTypeRecord(kDocTypeCheque).ImgF1.Resolution, 200u);
    const page::PassTables passes = parameters.CurrentPasses();
    // The cheque's group as the record made it; the page's first-pass front at 600 dpi, the
    // card's rear in true colour.
    for (uint32_t e = 0; e < 4; ++e) {
        EXPECT_EQ(passes.resolution[e], before.resolution[e]) << e;
        EXPECT_EQ(passes.colour[e], before.colour[e]) << e;
    }
    EXPECT_EQ(passes.resolution[4], 600u);
    // The page's rear was not overridden: it asks for 200 dpi and is taken at 300 as before.
    EXPECT_EQ(passes.resolution[5], 300u);
    EXPECT_EQ(passes.colour[8], 1u);
    // Format 11 gives the card's rear the true-colour value 6, while its front, one entry earlier,
    // stays grey with 1.
    EXPECT_EQ(passes.colour[9], 6u);
    // The page went last: its acquisition is the device's.
    EXPECT_EQ(parameters.CurrentAcquisition().resolution[0], 600u);
    // The rear colour is the page's 1. Had the card been handled last, its 6 would stand here.
    EXPECT_EQ(parameters.CurrentAcquisition().colour[1], 1u);
}

// One row of refusals on going on line. The host's record and the facts are acceptable together,
// and it is the page's override that breaks a rule. The kind is the log class of the reason, which
// is not an error line in every row.
struct OnLineCase {
    const char* name;
    std::function<void(_DeviceParameters&, ParameterFacts&)> set;  // the host's record
    std::vector<RegKey> overrides;
    const char* refusal;  // the logged reason without its dash; "" none
    const char* kind = "ERROR";
};

// Going on line is all or nothing. The page fails after the cheque has already passed with a
// changed value, so keeping each type's result as it is reached would leave the cheque altered.
// Slots, values, passes and acquisition are compared with what stood before the call.
TEST_F(PageParameters, AGoingOnLineRefusedByOneTypeChangesNoTypeNorWhatIsInForce) {
    const auto noRecord = [](_DeviceParameters&, ParameterFacts&) {};
    const auto pageKey = [](const std::vector<RegValue>& values) {
        return std::vector<RegKey>{{kPageKey + kTypeKeys[kDocTypePage], values}};
    };
    const OnLineCase cases[] = {
        {"a page without the rear image the virtual endorsement needs",
         [](_DeviceParameters& r, ParameterFacts&) { r.PrtEnable = 1 | kPrinterVirtualEndorsement; },
         pageKey({{"ImgR1Format", 0u}}), "VirtualEndorsement needs Rear image enabled", "MESS"},
        {"a page reading MICR+OCR without the OCR libraries", noRecord, pageKey({{"MicrEnable", 1u}, {"MicrFont", 3u}}),
         "MICR+OCR need OCR libraries. (0)"},
        {"the Tavik's page reading MICR+OCR without the OCR libraries",
         [](_DeviceParameters&, ParameterFacts& f) { f.typeOcrRefusal = "MICR+OCR needs OCR libraries."; },
         pageKey({{"MicrEnable", 1u}, {"MicrFont", 3u}}), "MICR+OCR needs OCR libraries. (0)"},
        {"a page deciding on a rear snippet with Pirella printing",
         [](_DeviceParameters& r, ParameterFacts& f) {
             // The record enables the rear snippet plainly, with 1, and so is accepted with
             // Pirella printing. The override then turns it into a decision snippet, and the two
             // no longer go together.
             r.PrtEnable = 1 | kPrinterPirella;
             r.Snippets[4] = Snippet(1, false);
             f.mechanicalReversibility = true;
         },
         pageKey({{"Snp4Enable", kSnippetForDecision}}),
         "PRINTER Pirella is not enabled when deciding based on Rear Snippet"},
        {"a page in true colour on a green-only sensor",
         [](_DeviceParameters&, ParameterFacts& f) { f.sensor.greenOnly = true; }, pageKey({{"ImgF1Format", 10u}}),
         "IMAGE Front format is not compatible with the sensor"},
        {"a page whose front formats cannot go together", noRecord,
         pageKey({{"ImgF1Format", 24u}, {"ImgF2Format", 4u}}), ""},
        {"a page reading MICR with a 600-dpi first-pass front", noRecord,
         pageKey({{"MicrEnable", 1u}, {"ImgF1Resolution", 600u}}), ""},
    };
    for (const OnLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolders folders;
        std::vector<RegKey> keys = c.overrides;
        // The cheque, checked first, has an override of its own that passes.
        keys.push_back({kPageKey + kTypeKeys[kDocTypeCheque], {{"MicrSpaces", 1u}}});
        WriteMachineHive(folders, keys);
        CParamsOverride overrides(nullptr, kPageKey.c_str(), 0, 1);
        owner_.facts = ParameterFacts();
        _DeviceParameters record = BaseRecord();
        // Unlike in the whole-record test, the facts are changed before the first record is set.
        // That record has to pass under them, so that the refusal below can come only from going
        // on line.
        c.set(record, owner_.facts);
        CPageParameters parameters(owner_, &overrides);
        ASSERT_EQ(parameters.SetDeviceParameters(record), 1);
        const _DeviceParameters inForce = parameters.Current();
        const page::PassTables passes = parameters.CurrentPasses();
        const page::Acquisition acquisition = parameters.CurrentAcquisition();
        DocTypeRow values[kDocTypes];
        for (uint32_t t = 0; t < kDocTypes; ++t) values[t] = parameters.DocTypeValues(t);
        owner_.deviceError = 0;
        owner_.traps.clear();
        log_.Clear();
        EXPECT_EQ(parameters.OnLine(), 0);
        EXPECT_EQ(owner_.deviceError, kDeviceErrorWrongParameters);
        // The same rules send a trap when a whole record breaks them. On this path the device
        // error and the log are the only report.
        EXPECT_TRUE(owner_.traps.empty());
        if (*c.refusal) {
            EXPECT_TRUE(log_.Has(c.kind, std::string("-") + c.refusal));
        }
        for (uint32_t t = 0; t < kDocTypes; ++t) {
            // The cheque's override would have put its MICR spacing at 1. The record in force has
            // 2, so a cheque that had kept its override fails here.
            EXPECT_TRUE(Same(parameters.DocTypeRecord(t), t == page::kDocTypeSpare ? _DeviceParameters{} : inForce))
                << t;
            EXPECT_EQ(parameters.DocTypeValues(t), values[t]) << t;
        }
        EXPECT_EQ(parameters.CurrentPasses().resolution, passes.resolution);
        EXPECT_EQ(parameters.CurrentPasses().colour, passes.colour);
        EXPECT_EQ(parameters.CurrentAcquisition().resolution[0], acquisition.resolution[0]);
        // Measured against the host's record, since one row does ask for the virtual endorsement
        // and has to keep it.
        EXPECT_EQ(parameters.Printing().virtualEndorsement, (record.PrtEnable & kPrinterVirtualEndorsement) != 0);
    }
}

// Where cards go without magnetic reading and printing (the Tavik), a record with the magnetic
// line on, or with printing on paper, puts the card type on line with both switched off, the
// other types keeping theirs; a virtual endorsement stays on cards too. Elsewhere the card keeps
// what the record says.
TEST_F(PageParameters, ACardGoesOnLineWithoutItsMicrAndPrintingWhereTheScannerSaysSo) {
    // A virtual endorsement carries the printer's enable bit as well, so a card rule that looked
    // at that bit alone would strip it.
    constexpr DWORD kEndorsement = 1u | kPrinterVirtualEndorsement;
    const struct {
        const char* name;
        DWORD micr, printer;  // the record's
        bool plainCards;
        // What the card's record has to show once on line. The cheque is compared with the
        // record's own two values, whatever the card loses.
        DWORD cardMicr, cardPrinter;
    } cases[] = {
        {"magnetic line", 1, 0, true, 0, 0},
        {"printing", 0, 1, true, 0, 0},
        {"a virtual endorsement", 0, kEndorsement, true, 0, kEndorsement},
        {"magnetic line, kept", 1, 0, false, 1, 0},
        {"printing, kept", 0, 1, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner_.facts = ParameterFacts();
        owner_.facts.printerPresent = true;
        owner_.facts.cardsWithoutMicrOrPrinting = c.plainCards;
        CPageParameters parameters(owner_, nullptr);
        _DeviceParameters record = BaseRecord();
        record.MicrEnable = c.micr;
        record.PrtEnable = c.printer;
        ASSERT_EQ(parameters.SetDeviceParameters(record), 1);
        // Without an override object going on line still succeeds, although loading a single
        // type's overrides without one is refused.
        ASSERT_EQ(parameters.OnLine(), 1);
        EXPECT_EQ(parameters.DocTypeRecord(kDocTypeCard).MicrEnable, c.cardMicr);
        EXPECT_EQ(parameters.DocTypeRecord(kDocTypeCard).PrtEnable, c.cardPrinter);
        EXPECT_EQ(parameters.DocTypeRecord(kDocTypeCheque).MicrEnable, c.micr);
        EXPECT_EQ(parameters.DocTypeRecord(kDocTypeCheque).PrtEnable, c.printer);
    }
}

// Follows a document's type from the slots to what is in force: the record, the template and the
// printing switches change with each selection. The card is made to differ from the cheque in two
// ways, a rear image removed by an override and MICR switched off by a single value.
TEST_F(PageParameters, ADocumentsTypeBringsItsRecordTemplateAndSwitchesTheSpareTypeNone) {
    TestFolders folders;
    WriteMachineHive(folders, {{kPageKey + kTypeKeys[kDocTypeCard], {{"ImgR1Format", 0u}}}});
    CParamsOverride overrides(nullptr, kPageKey.c_str(), 0, 1);
    CPageParameters parameters(owner_, &overrides);
    _DeviceParameters r = BaseRecord();
    r.MicrEnable = 1;
    r.PrtEnable = 1 | kPrinterTrailingEdge;
    ASSERT_EQ(parameters.SetDeviceParameters(r), 1);
    const DWORD micrOff = 0;
    // The whole record switched MICR on for the card too. A single value may switch it off for a
    // card, though not on.
    ASSERT_EQ(parameters.SetProcessingParameter(kDocTypeCard, kEntryMicrEnable, &micrOff, 4), 1);
    ASSERT_EQ(parameters.OnLine(), 1);
    // Comes after going on line, because the templates are made from the types' records and the
    // card's rear image is removed by an override applied there.
    parameters.SetDocTypesProcessing();
    EXPECT_EQ(parameters.DocTypeProcessing(kDocTypeCheque).imageFlags, 0x0E);
    EXPECT_EQ(parameters.DocTypeProcessing(kDocTypeCard).imageFlags, 0x04) << "its rear image overridden away";
    EXPECT_EQ(parameters.DocTypeProcessing(page::kDocTypeSpare).imageFlags, 0);

    ASSERT_EQ(parameters.SelectDocTypeParameters(kDocTypeCard), 1);
    EXPECT_TRUE(Same(parameters.Current(), parameters.DocTypeRecord(kDocTypeCard)));
    EXPECT_EQ(parameters.CurrentTemplate().imageFlags, 0x04);
    EXPECT_FALSE(parameters.CurrentTemplate().settings.micr);
    // The trailing edge is shared by cheque, card and page, so it holds for the card although its
    // images and MICR differ.
    EXPECT_TRUE(parameters.Printing().endAligned);
    ASSERT_EQ(parameters.SelectDocTypeParameters(kDocTypeCheque), 1);
    // Going back brings the cheque's own rear format 2: selecting the card replaced what was in
    // force but did not touch the cheque's slot.
    EXPECT_EQ(parameters.Current().ImgR1.Format, 2u);
    EXPECT_TRUE(parameters.CurrentTemplate().settings.micr);

    // The spare type is never a document's: the cheque stays current.
    owner_.deviceError = 0;
    // The spare type's overrides load without complaint, but choosing it for a document is refused
    // just like type 4, which does not exist.
    EXPECT_EQ(parameters.SelectDocTypeParameters(page::kDocTypeSpare), 0);
    EXPECT_EQ(parameters.SelectDocTypeParameters(4), 0);
    EXPECT_EQ(owner_.deviceError, kDeviceErrorWrongParameters);
    EXPECT_TRUE(parameters.CurrentTemplate().settings.micr);
}

}  // namespace
}  // namespace sorvel::test
