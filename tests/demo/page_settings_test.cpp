// The device page's Settings command, without widgets: what goes to the sheet and comes back
// on OK, the firmware parameters sent, the one-document mode shared, the parameter record
// logged, and the receipt fields of "PrinterSetup.ini".
#include <gmock/gmock.h>

#include "PageFixture.h"
#include "platform/user_prompt.h"

namespace sorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Value-initialising clears the fields not set here, so two results differ only in the value
// passed.
_AParameter Parameter(uint16_t value) {
    _AParameter p{};
    p.actual = p.defaultValue = value;
    p.maximum = 100;
    return p;
}

class PageSettings : public PageFixture {
protected:
    std::string SetupFile() const { return folders.Data() + "/Corvan/PrinterSetup.ini"; }
    // The sheet runs `edit` and ends with `result`.
    void SheetDoes(std::function<void(demo::CSettingsSheet&)> edit, int result = IDOK) {
        // `edit` and `result` are captured by copy because the page keeps this function and calls
        // it later, from OnSettings, after SheetDoes has returned. The second function stands for
        // closing the window and only counts.
        page->Settings().SetWindow(
            [edit, result](demo::CSettingsSheet& sheet) {
                edit(sheet);
                return result;
            },
            [this] { ++closed; });
    }
    int closed = 0;
};

TEST_F(PageSettings, AFirstStartShowsTheSampleReceiptAndTheFirstSettingsWriteIt) {
    Connect();
    const demo::DocKindSettings& cheques = page->Block(demo::KindCheque);
    EXPECT_EQ(demo::TextOf(cheques.Institution), "Corvan Bank");
    EXPECT_EQ(demo::TextOf(cheques.Teller), "Bob");
    EXPECT_EQ(cheques.Account, 123456789);
    EXPECT_FLOAT_EQ(cheques.Amount, 134.5f);
    EXPECT_EQ(cheques.RearImg, 0);
    page->OnSettings();  // no sheet window: Cancel
    const std::string file = ReadFile(SetupFile());
    // Each line is looked for on its own, so neither order nor line ends are checked.
    for (const char* line :
         {"[PRINTERSETUP]", "Institution=Corvan Bank", "Branch=12345", "Account=123456789", "Amount=134.5",
          "Transaction=9876543", "Teller=Bob", "CheckID=1", "MICR=1", "OCR=0", "FrontImg=1", "RearImg=0"})
        EXPECT_THAT(file, HasSubstr(line));
    EXPECT_EQ(api.Count("ChangeParameters"), 1u) << "also after Cancel";
}

TEST_F(PageSettings, AFileWithACheckIdKeepsItsValuesAndMissingKeysAreZero) {
    // Has to be written before Connect, which reads it. CheckID is present with the value 0, and
    // that is enough for the file to count: the missing Teller and Branch come back empty and 0,
    // not as the sample's Bob and 12345.
    ASSERT_TRUE(WriteFile(SetupFile(), "[PRINTERSETUP]\r\nInstitution=Second Bank\r\nAmount=12.25\r\nCheckID=0\r\n"));
    Connect();
    const demo::DocKindSettings& cheques = page->Block(demo::KindCheque);
    EXPECT_EQ(demo::TextOf(cheques.Institution), "Second Bank");
    EXPECT_EQ(demo::TextOf(cheques.Teller), "");
    EXPECT_FLOAT_EQ(cheques.Amount, 12.25f);
    EXPECT_EQ(cheques.CheckID, 0);
    EXPECT_EQ(cheques.Branch, 0);
    EXPECT_EQ(cheques.MICR, 0);
}

TEST_F(PageSettings, OnlyTheChangedFirmwareParameterIsSentAndTheSheetsResultsComeBack) {
    api.sorterParameters = {Parameter(1), Parameter(50), Parameter(10)};
    Connect();
    SheetDoes([](demo::CSettingsSheet& sheet) {
        // ASSERT_EQ needs a function returning void, which is why `edit` returns nothing and
        // SheetDoes supplies the result. On failure it leaves only this lambda, and OnSettings
        // carries on.
        ASSERT_EQ(sheet.FwParamCount(), 3);
        EXPECT_EQ(sheet.DeviceId(), 1u);
        // Only index 1 changes, from 50 to 70, hence the single expected call (1,1,70): device 1,
        // parameter 1, new value.
        sheet.FwParams()[1].actual = 70;
        sheet.Block(demo::KindCheque).FRONTContrast = 11;
        sheet.Block(demo::KindCheque).FRONTBrightness = 12;
        sheet.Block(demo::KindCheque).REARContrast = 13;
        sheet.Block(demo::KindCheque).REARBrightness = 14;
        sheet.Record(demo::KindCheque).ImgF1.Format = 23;
        // Row 2 is the third image slot; switching on this one entry must turn on IqaSwitches()[2]
        // and no other.
        sheet.Iqa()[2][0] = {1, 0, 1};
    });
    // Drops the calls recorded while connecting, so the lists below hold only what the settings
    // sent.
    api.ClearCalls();
    page->OnSettings();
    EXPECT_THAT(api.CallsOf("SetSorterParameter"), ElementsAre("SetSorterParameter(1,1,70)"));
    // The last argument tells the sides apart: 1 goes with the front's 11 and 12, 0 with the
    // rear's 13 and 14.
    EXPECT_THAT(api.CallsOf("SetImageAdjustment"),
                ElementsAre("SetImageAdjustment(1,11,12,1)", "SetImageAdjustment(1,13,14,0)"));
    EXPECT_EQ(page->Record(demo::KindCheque).ImgF1.Format, 23u);
    EXPECT_THAT(page->IqaSwitches(), ElementsAre(false, false, true, false));
    EXPECT_TRUE(Logged("Front 1 Format: PNG GRAY  (0x17)"));
    EXPECT_TRUE(page->PageShown());
    EXPECT_EQ(page->Settings().FwParamCount(), 0) << "the sheet's list is freed";
}

TEST_F(PageSettings, OneDocumentModeOnTheCardsPageMakesEveryKindOneDocument) {
    Connect();
    SheetDoes([](demo::CSettingsSheet& sheet) { sheet.Record(demo::KindCard).OneDoc = 1; });
    page->OnSettings();
    for (int kind : {demo::KindCheque, demo::KindCard, demo::KindPage}) EXPECT_EQ(page->Record(kind).OneDoc, 1u);
}

TEST_F(PageSettings, CancelKeepsThePagesSettingsButLogsTheRecord) {
    api.sorterParameters = {Parameter(1)};
    Connect();
    page->Record(demo::KindCheque).ImgR2.Format = 40;  // beyond the name table
    SheetDoes(
        [](demo::CSettingsSheet& sheet) {
            // These edits land in the sheet's copies. After Cancel the page still has MicrFont 1,
            // and the log shows that 1, so the record logged is the page's and not the sheet's.
            sheet.FwParams()[0].actual = 0;
            sheet.Record(demo::KindCheque).MicrFont = 4;
        },
        IDCANCEL);
    api.ClearCalls();
    page->OnSettings();
    EXPECT_EQ(api.Count("SetSorterParameter"), 0u);
    EXPECT_EQ(api.Count("SetImageAdjustment"), 0u);
    EXPECT_EQ(page->Record(demo::KindCheque).MicrFont, 1u);
    EXPECT_TRUE(Logged("Device Parameter Set"));
    EXPECT_TRUE(Logged("MICR Font: 1"));
    EXPECT_TRUE(Logged("Rear 2 Format: UNKNOWN  (0x28)"));
    EXPECT_TRUE(Logged("One Doc: 0"));
}

TEST_F(PageSettings, FirmwareParameterListsAreReadWithinBounds) {
    Connect();
    std::vector<_AParameter> list;
    api.SetResult("GetSorterParameter", 0);
    EXPECT_EQ(page->ReadFirmwareParameters(list), -1);
    EXPECT_TRUE(list.empty());
    api.SetResult("GetSorterParameter", 1);
    // A device whose list never ends.
    api.sorterParameter = Parameter(5);
    api.ClearCalls();
    EXPECT_EQ(page->ReadFirmwareParameters(list), 256);
    // Exactly 256 reads: the limit stops the loop before a 257th is tried.
    EXPECT_EQ(api.Count("GetSorterParameter"), 256u);
    EXPECT_TRUE(Logged("The device lists more than 256 firmware parameters: only the first 256 are shown"));
}

TEST_F(PageSettings, TheDevicesGoingClosesAnOpenSheet) {
    Connect();
    // The disconnect arrives while the sheet is still running inside OnSettings, so the page must
    // ask it to close from within that call and then cope with its IDCANCEL.
    SheetDoes([this](demo::CSettingsSheet&) { Send(DeviceEventDisconnected, 0); }, IDCANCEL);
    page->OnSettings();
    EXPECT_EQ(closed, 1);
    page->Settings().Close();
    EXPECT_EQ(closed, 1) << "a closed sheet is not closed again";
}

}  // namespace
}  // namespace sorvel::test
