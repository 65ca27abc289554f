// The document-kind pages (Checks, Rigid Documents, Full Pages) over their policies, the
// multi-area printing dialog and the snippet editor: the edge lists of each as tables.
#include <gmock/gmock.h>

#include <fstream>

#include "model/DeviceFeatures.h"
#include "platform/user_prompt.h"
#include "settings/DocumentKindPage.h"
#include "settings/MultiAreaDialog.h"
#include "FakeDeviceApi.h"
#include "settings/PrintBitmap.h"
#include "settings/PrinterFont.h"
#include "settings/SnippetsPage.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

// A page of one kind over its own record and blocks, the messages it shows collected.
class KindPage : public ::testing::Test {
protected:
    KindPage() {
        platform::SetPrompter([this](HWND, const std::string& text, const std::string&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
    }
    ~KindPage() override { platform::SetPrompter({}); }
    void Features(std::initializer_list<std::pair<int, uint32_t>> set) {
        for (auto [index, value] : set) features[static_cast<size_t>(index)] = value;
    }
    demo::CDocumentKindPage& Open(const demo::KindPolicy& policy, int32_t deviceType) {
        cheques.DeviceCode = deviceType;
        block.DeviceCode = deviceType;
        page = std::make_unique<demo::CDocumentKindPage>(policy);
        page->TakeFeatureRecord(features);
        page->SetActiveKind(&active);
        page->SetParameterRecord(&record);
        page->SetSettingsBlock(policy.kind == demo::KindCheque ? &cheques : &block);
        page->SetChequeBlock(&cheques);
        page->OnInitDialog();
        page->OnSetActive();
        return *page;
    }
    int Index(int image, const char* name) const {
        const auto names = page->FormatNames(image);
        const auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? -1 : static_cast<int>(at - names.begin());
    }
    void Choose(int image, const char* name) {
        const int index = Index(image, name);
        ASSERT_GE(index, 0) << name;
        page->ChooseFormat(image, index);
    }

    demo::DeviceFeatureRecord features{};
    _DeviceParameters record{};
    demo::DocKindSettings cheques{}, block{};
    int active = -1;
    std::unique_ptr<demo::CDocumentKindPage> page;
    std::vector<std::string> messages;
};

const char* const kTrueColours[] = {"BMP  TRUE COLOR", "JPEG TRUE COLOR", "PNG TRUE COLOR",
                                    "G4 D.O.RED",      "G4 D.O.GREEN",    "G4 D.O.BLUE"};

// ---- Checks page ----

TEST_F(KindPage, AQuirnOffersNoTrueColourOnAnyImage) {
    Features({{demo::FeatImageFront, 1},
              {demo::FeatImageRear, 1},
              {demo::FeatFrontTrueColour, 1},
              {demo::FeatRearTrueColour, 1},
              {demo::FeatFrontDpi, 300},
              {demo::FeatRearDpi, 300}});
    Open(demo::kChequePolicy, 7);
    EXPECT_EQ(active, 0);
    for (int image = 0; image < 4; ++image)
        for (const char* name : kTrueColours) EXPECT_THAT(page->FormatNames(image), Not(Contains(name))) << image;
}

TEST_F(KindPage, ATavikWithMicrOnKeepsTrueColourAnd600FromAnUnfrankedFront) {
    Features({{demo::FeatImageFront, 1},
              {demo::FeatFrontTrueColour, 1},
              {demo::FeatFrontDpi, 600},
              {demo::FeatMicrE13b, 1}});
    record.MicrEnable = 1;
    record.ImgF1 = {1, 0, 600, 256, 4};
    Open(demo::kChequePolicy, 4);
    EXPECT_THAT(page->FormatNames(0), Not(Contains("JPEG TRUE COLOR")));
    EXPECT_THAT(page->ImageGroup(0).resolutions, ElementsAre(100u, 200u, 300u));
    EXPECT_EQ(page->ImageGroup(0).resolution, -1) << "a stored 600 shows no selection";
    EXPECT_TRUE(page->ImageGroup(0).tip) << "the tip says why";
    page->StoreParameters(record);
    EXPECT_EQ(record.ImgF1.Resolution, 0u) << "and is stored as 0";
}

TEST_F(KindPage, TheMicrTipShowsOnATaviksFrontListsWithoutTrueColour) {
    struct Case {
        int32_t type;
        uint32_t micr;
        bool franked;
        bool tip;
    };
    const Case cases[] = {
        {4, 1, false, true},   // MICR on, not franked: no true colour, the tip says why
        {4, 0, false, false},  // MICR off: true colour offered
        {4, 1, true, false},   // a franked front keeps true colour
        {3, 1, false, false},  // other scanners have no tip
    };
    for (const Case& c : cases) {
        features = {};
        Features({{demo::FeatImageFront, 1},
                  {demo::FeatImageRear, 1},
                  {demo::FeatFrontTrueColour, 1},
                  {demo::FeatRearTrueColour, 1},
                  {demo::FeatFrontDpi, 600},
                  {demo::FeatRearDpi, 600},
                  {demo::FeatMicrE13b, 1},
                  {demo::FeatFranking, 1}});
        record.MicrEnable = c.micr;
        record.ImgF1 = record.ImgF2 = {2, 0, 200, 256, 75};
        cheques.Request = c.franked ? 1 : 0;
        cheques.FirstImage = cheques.SecondImage = c.franked ? 1 : 0;
        Open(demo::kChequePolicy, c.type);
        if (c.franked) page->ShowParameters(record);
        EXPECT_EQ(page->ImageGroup(0).tip, c.tip) << c.type << " " << c.micr << " " << c.franked;
        EXPECT_EQ(page->ImageGroup(1).tip, c.tip) << c.type << " " << c.micr << " " << c.franked;
        EXPECT_FALSE(page->ImageGroup(2).tip) << "no tip on the rear";
    }
}

TEST_F(KindPage, SwitchingMicrOnMovesAnUnfrankedTrueColourFrontToTheSecondEntry) {
    Features({{demo::FeatImageFront, 1},
              {demo::FeatFrontTrueColour, 1},
              {demo::FeatFrontDpi, 200},
              {demo::FeatMicrE13b, 1}});
    record.MicrEnable = 0;
    record.ImgF2 = {11, 0, 200, 256, 75};
    Open(demo::kChequePolicy, 3);
    ASSERT_EQ(page->ImageGroup(1).format, 11u);
    page->ClickEnableMicr(true);
    EXPECT_EQ(page->ImageGroup(1).format, page->ImageGroup(1).formats[1]);
    EXPECT_EQ(page->ImageGroup(1).format, 1u) << "GIV";
}

TEST_F(KindPage, OneScanLimitsThePartnersFormats) {
    struct Case {
        int image;
        const char* set;
        std::vector<std::string> partner;  // the partner's whole list, or
        std::vector<std::string> absent;   // names it must not hold
    };
    const Case cases[] = {
        {2, "G4 FAST D.O.GREEN", {"NONE", "JPEG GRAY", "BMP GRAY", "G4 FAST D.O.GREEN", "PNG GRAY"}, {}},
        {0, "JPEG TRUE COLOR", {}, {"BMP  FAST COLOR", "JPEG FAST COLOR", "PNG FAST COLOR"}},
        {0, "NATIVE BMP", {}, {"JPEG TRUE COLOR", "BMP  FAST COLOR", "G4 FAST D.O.RED"}},
        {0, "GIV", {}, {"G4 FAST D.O.RED", "G4 FAST D.O.GREEN", "G4 FAST D.O.BLUE", "G4 FAST D.O.IR"}},
    };
    for (const Case& c : cases) {
        features = {};
        Features({{demo::FeatImageFront, 1},
                  {demo::FeatImageRear, 1},
                  {demo::FeatFrontFastColour, 1},
                  {demo::FeatFrontTrueColour, 1},
                  {demo::FeatFrontFastDropout, 1},
                  {demo::FeatFrontFastDropoutIr, 1},
                  {demo::FeatRearFastDropout, 1},
                  {demo::FeatFrontDpi, 200},
                  {demo::FeatRearDpi, 200}});
        record = {};
        Open(demo::kChequePolicy, 3);
        Choose(c.image, c.set);
        const auto names = page->FormatNames(c.image ^ 1);
        if (!c.partner.empty()) {
            EXPECT_THAT(names, ElementsAreArray(c.partner)) << c.set;
        }
        for (const std::string& name : c.absent) EXPECT_THAT(names, Not(Contains(name))) << c.set;
    }
}

TEST_F(KindPage, ASideWithoutImagesHasNoAdjustmentsAndKeepsItsStoredValues) {
    Features({{demo::FeatImageFront, 1}, {demo::FeatImageRear, 1}, {demo::FeatFrontDpi, 200}});
    record.ImgF1 = {2, 0, 200, 256, 75};
    cheques.REARBrightness = 33;
    cheques.REARContrast = -20;
    Open(demo::kChequePolicy, 7);
    Choose(0, "NONE");
    EXPECT_FALSE(page->Side(0).active);
    EXPECT_EQ(page->Side(0).brightness, 0);
    EXPECT_TRUE(page->Side(1).active) << "activation makes both sides active, whatever their formats";
    Choose(2, "NONE");
    EXPECT_FALSE(page->Side(1).active);
    cheques.FRONTBrightness = 44;
    page->StoreParameters(record);
    EXPECT_EQ(cheques.FRONTBrightness, 44);
    EXPECT_EQ(cheques.REARBrightness, 33);
}

TEST_F(KindPage, FormatFlagsAreShownPlainAndStoredOnlyWhenTheirBoxesSaySo) {
    Features({{demo::FeatImageFront, 1},
              {demo::FeatImageRear, 1},
              {demo::FeatFranking, 1},
              {demo::FeatPrinterType, 2},
              {demo::FeatFrontDpi, 200},
              {demo::FeatRearDpi, 200}});
    record.ImgF1 = {2 | (1u << 16), 0, 200, 256, 75};
    record.ImgR1 = {2 | (1u << 18), 0, 200, 256, 75};
    record.ImgR2 = {0 | (1u << 18), 0, 200, 256, 0};
    record.PrtEnable = 1;
    Open(demo::kChequePolicy, 7);
    EXPECT_EQ(page->ImageGroup(0).format, 2u);
    EXPECT_EQ(page->ImageGroup(2).format, 2u);
    EXPECT_TRUE(page->PrintingGroup().r1Capture.checked);
    page->StoreParameters(record);
    EXPECT_EQ(record.ImgF1.Format, 2u) << "not franked";
    EXPECT_EQ(record.ImgR1.Format, 2u | (1u << 18));
    EXPECT_EQ(record.ImgR2.Format, 0u) << "NONE never carries the print flag";
}

TEST_F(KindPage, MicrOffClearsItsPdfFlagAndGivHasNoPdf) {
    Features({{demo::FeatImageFront, 1}, {demo::FeatMicrE13b, 1}, {demo::FeatFrontDpi, 200}});
    record.MicrEnable = 1;
    record.ImgF1 = {2, 0, 200, 256, 75};
    cheques.PdfCodeline = 1;
    cheques.PdfFront = 1;
    Open(demo::kChequePolicy, 7);
    EXPECT_TRUE(page->PdfBoxes()[2].checked);
    EXPECT_TRUE(page->PdfBoxes()[0].enabled);
    page->ClickEnableMicr(false);
    EXPECT_FALSE(page->PdfBoxes()[2].checked);
    EXPECT_EQ(cheques.PdfCodeline, 0);
    Choose(0, "GIV");
    EXPECT_FALSE(page->PdfBoxes()[0].enabled);
    EXPECT_EQ(cheques.PdfFront, 0);
}

TEST_F(KindPage, AStoredMicrFontTheDeviceLacksBecomesE13b) {
    Features({{demo::FeatMicrE13b, 1}, {demo::FeatMicrCmc7, 1}});
    record.MicrEnable = 1;
    record.MicrFont = 4;  // "CMC7 OCR": not read by this device
    Open(demo::kChequePolicy, 7);
    EXPECT_THAT(page->MicrGroup().fonts, ElementsAre("CMC7", "E13B"));
    EXPECT_EQ(record.MicrFont, 1u);
    EXPECT_EQ(page->MicrGroup().fonts[static_cast<size_t>(page->MicrGroup().font)], "E13B");
}

TEST_F(KindPage, FeedingAndPocketingFollowTheDeviceType) {
    struct Case {
        const demo::KindPolicy* policy;
        int32_t type;
        uint32_t pockets;
        bool feeding;
        std::vector<std::string> pocketing;
    };
    const Case cases[] = {
        {&demo::kChequePolicy, 7, 1, true, {}},
        {&demo::kChequePolicy, 1, 2, true, {"All Default", "All Reject", "Switch", "MICR Reject"}},
        {&demo::kChequePolicy, 4, 1, false, {"Pocket", "Return", "Switch", "Return Rej"}},
        {&demo::kPagePolicy, 0, 1, false, {}},
        {&demo::kPagePolicy, 0, 2, false, {"All Default", "All Reject", "Switch", "MICR Reject"}},
        {&demo::kPagePolicy, 4, 1, false, {"Pocket", "Return", "Switch"}},
        {&demo::kCardPolicy, 4, 2, false, {}},
    };
    for (const Case& c : cases) {
        features = {};
        Features({{demo::FeatPockets, c.pockets}});
        Open(*c.policy, c.type);
        EXPECT_EQ(page->FeedingModeShown(), c.feeding) << c.type;
        EXPECT_THAT(page->PocketingList(), ElementsAreArray(c.pocketing)) << c.type;
        EXPECT_EQ(page->PocketingShown(), !c.pocketing.empty()) << c.type;
    }
}

TEST_F(KindPage, FrankingRequestTwoEnablesTheRotations) {
    Features({{demo::FeatFranking, 1}, {demo::FeatImageFront, 1}, {demo::FeatFrontDpi, 200}});
    cheques.Request = 2;
    Open(demo::kChequePolicy, 1);
    EXPECT_TRUE(page->FrankingGroup().rotationsEnabled);
    cheques.Request = 1;
    Open(demo::kChequePolicy, 1);
    EXPECT_FALSE(page->FrankingGroup().rotationsEnabled);
    EXPECT_TRUE(page->FrankingGroup().controlsEnabled);
    EXPECT_TRUE(page->FrankingGroup().rotationsShown) << "on a Lorix";
    Open(demo::kChequePolicy, 7);
    EXPECT_FALSE(page->FrankingGroup().rotationsShown) << "nowhere else";
}

TEST_F(KindPage, AHalvoWithoutInkJetPrintsVirtuallyWithPirella) {
    Features({{demo::FeatImageRear, 1}, {demo::FeatRearDpi, 200}});
    Open(demo::kChequePolicy, 3);
    const auto& p = page->PrintingGroup();
    EXPECT_TRUE(p.present);
    EXPECT_TRUE(p.virtualBox.checked);
    EXPECT_FALSE(p.virtualBox.enabled);
    EXPECT_TRUE(p.pirella.checked);
    EXPECT_FALSE(p.pirella.enabled);
    page->ClickEnablePrinting(true);
    page->StoreParameters(record);
    EXPECT_EQ(record.PrtEnable, 0x1010001u);
    EXPECT_EQ(cheques.Virtual, 1);
}

TEST_F(KindPage, PrinterWordOfTheMultiLinePrinter) {
    Features({{demo::FeatPrinterType, 2}, {demo::FeatPrinterMultiArea, 1}});
    record.PrtEnable = 0x203;  // trailing, draft
    Open(demo::kChequePolicy, 7);
    EXPECT_EQ(page->PrintingGroup().alignment, 1);
    EXPECT_EQ(page->PrintingGroup().quality, 2);
    page->ClickMultiArea(true);
    page->StoreParameters(record);
    EXPECT_EQ(record.PrtEnable, 0x213u);
    EXPECT_EQ(cheques.AreaPrintEnable, 1);
}

TEST_F(KindPage, PrintingShowsTheControlsOfItsPrinterAndMode) {
    struct Case {
        const char* label;
        int32_t type;
        uint32_t printer, multiArea, bitmap, word;
        bool alignment, quality, areas, bitmapPath, multiAreaShown, clean;
    };
    const Case cases[] = {
        {"multi-line with areas", 7, 2, 1, 1, 0x103, true, true, false, true, true, true},
        {"multi-line, no areas", 7, 2, 0, 0, 0x103, true, true, false, false, false, false},
        {"single-line", 1, 1, 0, 1, 0x1, true, false, false, true, false, false},
        {"virtual endorsement", 7, 2, 1, 0, 0x1000001, false, false, true, true, false, false},
        {"no ink-jet: always virtual", 3, 0, 0, 0, 0, false, false, true, true, false, false},
    };
    for (const Case& c : cases) {
        features = {};
        Features({{demo::FeatPrinterType, c.printer},
                  {demo::FeatPrinterMultiArea, c.multiArea},
                  {demo::FeatPrinterBitmap, c.bitmap},
                  {demo::FeatImageRear, 1},
                  {demo::FeatRearDpi, 200}});
        record.PrtEnable = c.word;
        record.ImgR1 = {2, 0, 200, 256, 75};
        cheques.AreaPrintEnable = 1;
        Open(demo::kChequePolicy, c.type);
        const auto& p = page->PrintingGroup();
        EXPECT_EQ(p.alignmentShown, c.alignment) << c.label;
        EXPECT_EQ(p.qualityShown, c.quality) << c.label;
        EXPECT_EQ(p.areasShown, c.areas) << c.label;
        EXPECT_EQ(p.bitmapShown, c.bitmapPath) << c.label;
        EXPECT_EQ(p.multiAreaShown, c.multiAreaShown) << c.label;
        EXPECT_EQ(p.cleanEnabled, c.clean) << c.label;
        if (c.printer != 0 && !c.multiArea && !c.areas) {
            EXPECT_EQ(cheques.AreaPrintEnable, 0) << c.label << ": a printer without areas prints none";
        }
    }
    // Switching to the virtual endorsement shows its areas in place of the printer's controls.
    features = {};
    Features({{demo::FeatPrinterType, 2},
              {demo::FeatPrinterMultiArea, 1},
              {demo::FeatImageRear, 1},
              {demo::FeatRearDpi, 200}});
    record.PrtEnable = 0x1;
    Open(demo::kChequePolicy, 7);
    page->ClickVirtual(true);
    EXPECT_TRUE(page->PrintingGroup().areasShown);
    EXPECT_FALSE(page->PrintingGroup().alignmentShown);
    EXPECT_FALSE(page->PrintingGroup().cleanEnabled);
    page->ClickVirtual(false);
    EXPECT_TRUE(page->PrintingGroup().cleanEnabled);
    // The areas print: the single-area controls are off, and on again without them.
    page->ClickMultiArea(true);
    EXPECT_FALSE(page->PrintingGroup().singleAreaEnabled);
    page->ClickMultiArea(false);
    EXPECT_TRUE(page->PrintingGroup().singleAreaEnabled);
}

TEST_F(KindPage, CleanServicesThePrinterHeadOfTheBlocksDevice) {
    FakeDeviceApi api;
    api.SetResult("ServicePrinterHead", 0);
    Features({{demo::FeatPrinterType, 2}, {demo::FeatPrinterMultiArea, 1}});
    cheques.DeviceId = 3;
    record.PrtEnable = 0x1;
    Open(demo::kChequePolicy, 7).SetApi(&api);
    page->OnClean();
    EXPECT_THAT(api.Calls(), ElementsAre("ServicePrinterHead(3,1)"));
    EXPECT_TRUE(messages.empty()) << "a failure is not shown";
}

TEST_F(KindPage, TheFontDialogOffersWhatThePrinterPrintsAndItsChoiceGoesIntoTheBlock) {
    struct Case {
        uint32_t printer, word;
        demo::PrinterFontLimits limits;
    };
    const Case cases[] = {
        {1, 0x1, {8, 12, true, false}},        // single line: 8 to 12 points, one colour
        {1, 0x1000001, {8, 72, false, true}},  // a virtual endorsement draws any font
        {2, 0x1, {8, 72, false, true}},
    };
    for (const Case& c : cases) {
        features = {};
        Features({{demo::FeatPrinterType, c.printer}, {demo::FeatImageRear, 1}, {demo::FeatRearDpi, 200}});
        record.PrtEnable = c.word;
        record.ImgR1 = {2, 0, 200, 256, 75};
        Open(demo::kChequePolicy, 7);
        const demo::PrinterFontLimits limits = page->FontLimits();
        EXPECT_EQ(limits.minimumPoints, c.limits.minimumPoints) << c.word;
        EXPECT_EQ(limits.maximumPoints, c.limits.maximumPoints) << c.word;
        EXPECT_EQ(limits.sizeLimited, c.limits.sizeLimited) << c.word;
        EXPECT_EQ(limits.effects, c.limits.effects) << c.word;
    }
    EXPECT_EQ(page->PrintingGroup().fontText, "API default");
    page->SetScreenResolution(96);
    page->ChoosePrinterFont(demo::MakePrinterFont({"Courier", 10, true}, 96), 0x0000FF);
    EXPECT_EQ(page->PrintingGroup().fontText, "Courier, 10");
    EXPECT_EQ(cheques.PrinterFont.lfHeight, -13);
    EXPECT_EQ(cheques.PrinterFont.lfWeight, 700);
    EXPECT_EQ(cheques.PrinterFontColour, 0x0000FF);
    // Cancelling the sheet keeps it: the block has it already; the next showing says so.
    Open(demo::kChequePolicy, 7);
    EXPECT_EQ(page->PrintingGroup().fontText, "Courier, 10");
}

TEST(PrinterFonts, SizesInPointsAndPixelsRoundLikeTheHostsMulDiv) {
    struct Case {
        int points, dpi;
        int32_t height;
    };
    // -points * dpi / 72, rounded half away from zero, and back.
    const Case cases[] = {{10, 96, -13}, {12, 96, -16}, {9, 120, -15}, {8, 144, -16}, {11, 96, -15}};
    for (const Case& c : cases) {
        const LOGFONTA font = demo::MakePrinterFont({"Arial", c.points}, c.dpi);
        EXPECT_EQ(font.lfHeight, c.height) << c.points << " at " << c.dpi;
        EXPECT_EQ(demo::PrinterFontText(font, c.dpi), "Arial, " + std::to_string(c.points));
        EXPECT_EQ(demo::ChoiceOfFont(font, 0, c.dpi).points, c.points);
    }
    // A face name longer than its field is cut; no face or no height is the engine's font.
    const LOGFONTA longName = demo::MakePrinterFont({std::string(40, 'F'), 10}, 96);
    EXPECT_EQ(std::string(longName.lfFaceName), std::string(31, 'F'));
    EXPECT_EQ(demo::PrinterFontText(demo::MakePrinterFont({"", 10}, 96), 96), "API default");
    EXPECT_EQ(demo::PrinterFontText(demo::MakePrinterFont({"Arial", 0}, 96), 96), "API default");
}

TEST_F(KindPage, TheSingleLinePrinterTakesOneLineAndItsOwnBitmaps) {
    TestFolders folders;
    Features({{demo::FeatPrinterType, 1}, {demo::FeatImageRear, 1}, {demo::FeatRearDpi, 200}});
    record.PrtEnable = 1;
    record.ImgR1 = {2, 0, 200, 256, 75};
    Open(demo::kChequePolicy, 7);
    page->EditPrintText("PAID\r\nTWICE");
    EXPECT_EQ(page->PrintingGroup().text, "PAIDTWICE");
    EXPECT_THAT(messages, ElementsAre("The single line printer cannot accept more that one line of text "));

    // A 1-bit bitmap 24 rows high: not for the single line (12 rows), fine for a virtual one.
    std::string bmp(62, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[22] = 24;
    bmp[28] = 1;
    const std::string path = folders.Root() + "/tall.bmp";
    ASSERT_TRUE(WriteFile(path, bmp));
    EXPECT_FALSE(page->ChooseBitmap(path));
    EXPECT_EQ(messages.back(), "The selected image cannot be printed on this device");
    EXPECT_EQ(page->PrintingGroup().bitmapPath, "");
    page->ClickEnablePrinting(true);
    page->ClickVirtual(true);
    EXPECT_TRUE(page->ChooseBitmap(path));
    EXPECT_EQ(page->PrintingGroup().bitmapPath, path);
}

struct BitmapCase {
    const char* name;
    std::string bytes;
    demo::PrintBitmapRule rule;
    bool printable;
};

std::string Bmp(int height, int bits, size_t size = 62) {
    std::string b(size, '\0');
    b[0] = 'B';
    b[1] = 'M';
    if (size > 25) {
        const uint32_t h = static_cast<uint32_t>(height);
        for (int i = 0; i < 4; ++i) b[22 + static_cast<size_t>(i)] = static_cast<char>(h >> (8 * i));
    }
    if (size > 28) b[28] = static_cast<char>(bits);
    return b;
}

class PrintBitmapCheck : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(PrintBitmapCheck, LooksAtTheHeaderBeforeTakingAPath) {
    TestFolders folders;
    const std::string path = folders.Root() + "/b.bmp";
    ASSERT_TRUE(WriteFile(path, GetParam().bytes));
    EXPECT_EQ(demo::PrintableBitmap(path, GetParam().rule), GetParam().printable);
}

INSTANTIATE_TEST_SUITE_P(Files, PrintBitmapCheck,
                         ::testing::Values(BitmapCase{"Area100Rows", Bmp(100, 1), {false, 0, 100}, true},
                                           BitmapCase{"Area101Rows", Bmp(101, 1), {false, 0, 100}, false},
                                           BitmapCase{"Area24Bit", Bmp(50, 24), {false, 0, 100}, false},
                                           BitmapCase{"SingleLine12Rows", Bmp(12, 1), {false, 12, 0}, true},
                                           BitmapCase{"NotABmp", "GIF89a" + std::string(40, '\0'), {true, 0, 0}, false},
                                           // A short file beginning "BM" is refused, not taken unchecked.
                                           BitmapCase{"ShortHeader", Bmp(12, 1, 20), {false, 12, 0}, false},
                                           BitmapCase{"VirtualAnyBmp", Bmp(300, 24), {true, 0, 0}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Rigid Documents page ----

TEST_F(KindPage, CardListsWithoutColourAndTheNativePartnerKeepsTrueColour) {
    Features({{demo::FeatImageFront, 1},
              {demo::FeatImageRear, 1},
              {demo::FeatCardsFrontDpi, 300},
              {demo::FeatCardsRearDpi, 300}});
    Open(demo::kCardPolicy, 7);
    EXPECT_EQ(active, 1);
    for (int image = 0; image < 4; ++image)
        EXPECT_THAT(page->FormatNames(image),
                    ElementsAre("NONE", "GIV", "JPEG GRAY", "BMP GRAY", "NATIVE BMP", "PNG GRAY"));

    features[demo::FeatFrontTrueColour] = 1;
    Open(demo::kCardPolicy, 7);
    Choose(0, "NATIVE BMP");
    EXPECT_THAT(page->FormatNames(1), IsSupersetOf({"BMP  TRUE COLOR", "JPEG TRUE COLOR", "PNG TRUE COLOR",
                                                    "G4 D.O.RED", "G4 D.O.GREEN", "G4 D.O.BLUE"}));
}

TEST_F(KindPage, CardResolutionsComeFromTheCardWordsAndResetTheQualities) {
    Features({{demo::FeatImageFront, 1},
              {demo::FeatImageRear, 1},
              {demo::FeatCardsFrontDpi, 300},
              {demo::FeatFrontDpi, 600},
              {demo::FeatCardsRearDpi, 300}});
    record.ImgF1 = {1, 0, 600, 256, 7};
    record.ImgF2 = {2, 0, 300, 256, 50};
    record.ImgR1 = {23, 0, 300, 256, 3};
    Open(demo::kCardPolicy, 7);
    EXPECT_THAT(page->ImageGroup(0).resolutions, ElementsAre(100u, 200u, 300u));
    EXPECT_EQ(page->ImageGroup(0).resolution, -1);
    EXPECT_EQ(page->ImageGroup(0).quality.position, 7);
    EXPECT_EQ(page->ImageGroup(0).quality.label, "G4 Density");
    page->SetQualityPosition(1, 20);
    page->ChooseResolution(2, 1);
    EXPECT_EQ(page->ImageGroup(0).quality.position, 4) << "G4 starts at 4 on a Quirn card";
    EXPECT_EQ(page->ImageGroup(1).quality.position, 75);
    EXPECT_EQ(page->ImageGroup(2).quality.position, 6);
}

TEST_F(KindPage, CardAdjustmentsWriteTheChequeBlockAndActivationCopiesItsPrinting) {
    Features({{demo::FeatImageFront, 1}, {demo::FeatCardsFrontDpi, 200}});
    record.ImgF1 = {2, 0, 200, 256, 75};
    cheques.FRONTBrightness = 10;
    std::snprintf(cheques.QVTText, sizeof cheques.QVTText, "cheque text");
    cheques.TxtPos = 99;
    std::snprintf(block.QVTText, sizeof block.QVTText, "card file text");
    Open(demo::kCardPolicy, 7);
    EXPECT_STREQ(block.QVTText, "cheque text");
    EXPECT_EQ(block.TxtPos, 99);
    page->SetBrightness(0, -15);
    EXPECT_EQ(cheques.FRONTBrightness, -15) << "at once";
    Choose(0, "NONE");
    EXPECT_EQ(cheques.FRONTBrightness, 0) << "an inactive side writes 0";
    block.FRONTBrightness = 5;
    page->StoreParameters(record);
    EXPECT_EQ(block.FRONTBrightness, 5) << "the card block keeps its value";
}

// ---- Full Pages page ----

TEST_F(KindPage, PagesTakeTheImageResolutionsAndAChangeLeavesTheQualities) {
    Features({{demo::FeatImageFront, 1}, {demo::FeatFrontDpi, 200}, {demo::FeatPagesFrontDpi, 300}});
    record.ImgF1 = {2, 0, 200, 256, 40};
    Open(demo::kPagePolicy, 7);
    EXPECT_EQ(active, 2);
    EXPECT_THAT(page->ImageGroup(0).resolutions, ElementsAre(100u, 200u));
    page->ChooseResolution(0, 0);
    EXPECT_EQ(page->ImageGroup(0).quality.position, 40);
}

TEST_F(KindPage, PageFrankingWritesTheChequeBlock) {
    Features({{demo::FeatFranking, 1}, {demo::FeatImageFront, 1}, {demo::FeatFrontDpi, 200}});
    record.ImgF1 = {2, 0, 200, 256, 75};
    cheques.FirstImage = 1;
    cheques.Request = 1;
    Open(demo::kPagePolicy, 1);
    Choose(0, "NONE");
    EXPECT_EQ(cheques.FirstImage, 0);

    // A page file with Request 0 clears the cheque block's franking but gives its position.
    cheques = {};
    cheques.DeviceCode = 1;
    cheques.Request = 1;
    cheques.Vesk = cheques.FirstImage = cheques.SecondImage = cheques.SkipRejected = 1;
    block.Request = 0;
    block.FrankingPosition = 77;
    page->ShowParameters(record);
    EXPECT_EQ(cheques.Request, 0);
    EXPECT_EQ(cheques.Vesk + cheques.FirstImage + cheques.SecondImage + cheques.SkipRejected, 0);
    EXPECT_EQ(cheques.FrankingPosition, 77);

    block.FrankingPosition = 60;
    block.FrankingRotations = 4;
    page->ClickEnableFranking(true);
    page->ClickVesk(true);
    page->StoreParameters(record);
    EXPECT_EQ(block.Request, 1);
    EXPECT_EQ(block.Vesk, 1);
    EXPECT_EQ(block.FrankingPosition, 60) << "not stored by this page";
    EXPECT_EQ(block.FrankingRotations, 4);
}

// ---- Multi-area printing dialog ----

TEST(MultiArea, ShowsAndStoresTheFourAreas) {
    demo::DocKindSettings block{};
    block.Areas[0].quality = 7;
    std::snprintf(block.Areas[1].text, sizeof block.Areas[1].text, "first\nsecond");
    block.Areas[2].enable = 1;
    block.Areas[2].font.lfHeight = -16;
    std::snprintf(block.Areas[2].font.lfFaceName, sizeof block.Areas[2].font.lfFaceName, "Arial");
    demo::CMobileQvtDlg dialog;
    dialog.SetSettingsBlock(&block);
    dialog.OnInitDialog(96);
    EXPECT_EQ(dialog.AreaAt(0).quality, 0) << "7 shows HighQ";
    EXPECT_EQ(dialog.AreaAt(1).text, "first\r\nsecond");
    EXPECT_EQ(dialog.AreaAt(2).fontText, "Arial, 12");
    EXPECT_EQ(dialog.AreaAt(3).fontText, "API default");
    EXPECT_TRUE(dialog.ControlsEnabled(2));
    EXPECT_FALSE(dialog.ControlsEnabled(0));
    dialog.OnOK();
    EXPECT_EQ(block.Areas[0].quality, 1);
    EXPECT_STREQ(block.Areas[1].text, "first\nsecond");
}

TEST(MultiArea, CancelKeepsOnlyWhatWasWrittenAtOnce) {
    demo::DocKindSettings block{};
    demo::CMobileQvtDlg dialog;
    dialog.SetSettingsBlock(&block);
    dialog.OnInitDialog();
    dialog.ClickEnable(1, true);
    LOGFONTA font{};
    font.lfHeight = -20;
    dialog.ChooseFont(1, font, 0x0000FF);
    dialog.AreaAt(1).text = "dropped";
    dialog.AreaAt(1).alignment = 1;
    // Cancel: no OnOK.
    EXPECT_EQ(block.Areas[1].enable, 1);
    EXPECT_EQ(block.Areas[1].font.lfHeight, -20);
    EXPECT_EQ(block.PrinterFontColour, 0x0000FF);
    EXPECT_STREQ(block.Areas[1].text, "");
    EXPECT_EQ(block.Areas[1].trailingEdge, 0);
}

// ---- Snippet editor ----

class Snippets : public ::testing::Test {
protected:
    Snippets() {
        platform::SetPrompter([this](HWND, const std::string& text, const std::string&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        editor.SetSampleImages("front.jpg", "rear.jpg", 200, 200, 7, 2);
        editor.SetPreview(0, {400, 200, 4.0});
        editor.SetPreview(1, {400, 200, 4.0});
    }
    ~Snippets() override { platform::SetPrompter({}); }
    void Start(std::initializer_list<SnippetSpec> entries = {}) {
        SnippetSpec specs[demo::kSnippets] = {};
        size_t i = 0;
        for (const SnippetSpec& e : entries) specs[i++] = e;
        editor.SetEntries(specs, ocr, processPage);
        editor.OnInitDialog(registry);
    }
    SnippetSpec Entry(int n) {
        SnippetSpec specs[demo::kSnippets];
        editor.GetEntries(specs, ocr, processPage);
        return specs[n];
    }
    demo::CSettingsSnippetsPage editor;
    demo::CRegistryUtils registry;
    int32_t ocr[demo::kSnippets] = {};
    int32_t processPage[demo::kSnippets] = {};
    std::vector<std::string> messages;
};

TEST_F(Snippets, ADragBecomesMillimetresFromTheSidesCorner) {
    Start();
    editor.AddSnippet();
    editor.MouseSelection({100, 50, 300, 150}, true);
    EXPECT_THAT(editor.ZoneControls().xywh, ElementsAre("51", "26", "102", "51"));
    const SnippetSpec front = Entry(0);
    EXPECT_EQ(front.XPos, 51u);
    EXPECT_EQ(front.Width, 102u);
    EXPECT_TRUE(editor.RectangleShown());
    editor.ChooseSide(1);
    EXPECT_THAT(editor.ZoneControls().xywh, ElementsAre("0", "0", "0", "0")) << "a side change clears the zone";
    editor.MouseSelection({100, 50, 300, 150}, true);
    EXPECT_EQ(editor.ZoneControls().xywh[0], "51") << "the rear measures from its left edge";
    editor.MouseSelection({}, false);
    EXPECT_THAT(editor.ZoneControls().xywh, ElementsAre("0", "0", "0", "0")) << "a click has no extent";
}

TEST_F(Snippets, UnitsConvertBothWays) {
    Start();
    editor.AddSnippet();
    ASSERT_TRUE(editor.EditCoordinate(1, "26"));
    editor.ChooseUnit(1);
    EXPECT_EQ(editor.ZoneControls().xywh[1], "1023");
    editor.ChooseUnit(0);
    EXPECT_EQ(editor.ZoneControls().xywh[1], "26");
}

TEST_F(Snippets, AZoneOutsideTheSampleImageIsRefused) {
    Start();
    editor.AddSnippet();
    // The sample is 1600 x 800 pixels at 200 dpi: 203.2 x 101.6 mm.
    ASSERT_TRUE(editor.EditCoordinate(2, "150"));
    EXPECT_FALSE(editor.EditCoordinate(0, "60"));
    EXPECT_THAT(messages.back(), HasSubstr("does not fit the sample image"));
    EXPECT_EQ(editor.ZoneControls().xywh[0], "0");
    EXPECT_EQ(Entry(0).XPos, 0u) << "the old value stays";
    EXPECT_TRUE(editor.EditCoordinate(0, "53"));
    EXPECT_EQ(Entry(0).XPos, 53u);

    // Without a sample image nothing can be checked: the value is kept, the rectangle hidden.
    demo::CSettingsSnippetsPage blind;
    blind.SetSampleImages("", "", 200, 200, 7, 2);
    SnippetSpec none[demo::kSnippets] = {};
    blind.SetEntries(none, ocr, processPage);
    blind.OnInitDialog(registry);
    blind.AddSnippet();
    EXPECT_TRUE(blind.EditCoordinate(0, "500"));
    EXPECT_FALSE(blind.RectangleShown());
}

TEST_F(Snippets, TenAtMostDeleteKeepsTheProcessPageWords) {
    processPage[3] = 1;
    ocr[3] = 0x01000532;
    Start();
    for (int i = 0; i < 10; ++i) editor.AddSnippet();
    EXPECT_EQ(editor.Listed().size(), 10u);
    EXPECT_FALSE(editor.AddEnabled());
    editor.DeleteSnippets();
    EXPECT_TRUE(editor.Listed().empty());
    EXPECT_TRUE(editor.AddEnabled());
    EXPECT_FALSE(editor.DeleteEnabled());
    const SnippetSpec e = Entry(3);
    EXPECT_EQ(e.Front, 1u);
    EXPECT_EQ(e.mm, 1u);
    EXPECT_EQ(ocr[3], 0);
    EXPECT_EQ(processPage[3], 1);
}

TEST_F(Snippets, FontCodesAndColour) {
    const auto& fonts = demo::CSettingsSnippetsPage::Fonts();
    ASSERT_EQ(fonts.size(), 40u);
    int qr = -1;
    for (size_t i = 0; i < fonts.size(); ++i)
        if (std::string(fonts[i].name) == "BarCode QRCODE") qr = static_cast<int>(i);
    EXPECT_EQ(demo::CSettingsSnippetsPage::FontCode(qr), 0x01001D32);
    EXPECT_EQ(demo::CSettingsSnippetsPage::FontPosition(0x01000B32), -1) << "k 11 is no font";
    EXPECT_EQ(demo::CSettingsSnippetsPage::FontPosition(0), 0);
    Start();
    editor.AddSnippet();
    editor.ChooseFont(qr);
    EXPECT_EQ(editor.ZoneControls().color, 1) << "BW";
    SnippetSpec specs[demo::kSnippets];
    editor.GetEntries(specs, ocr, processPage);
    EXPECT_EQ(ocr[0], 0x01001D32);
}

TEST_F(Snippets, EntriesWithGapsAreEditedByTheirNumbers) {
    SnippetSpec first{}, third{};
    first.Enable = third.Enable = 1;
    third.XPos = 7;
    SnippetSpec specs[demo::kSnippets] = {};
    specs[0] = first;
    specs[2] = third;
    editor.SetEntries(specs, ocr, processPage);
    editor.OnInitDialog(registry);
    EXPECT_THAT(editor.ListNames(), ElementsAre("Snippet 0", "Snippet 2"));
    editor.Select(1);
    EXPECT_EQ(editor.ZoneControls().xywh[0], "7");
    editor.AddSnippet();
    EXPECT_THAT(editor.ListNames(), ElementsAre("Snippet 0", "Snippet 1", "Snippet 2"));
    EXPECT_EQ(Entry(2).XPos, 7u) << "adding never overwrites an entry in use";
}

TEST(SnippetEditorResolutions, ListsByDeviceAndKind) {
    struct Case {
        int32_t code;
        int kind;
        std::vector<std::string> entries;
        bool shown;
    };
    const Case cases[] = {{7, 1, {"100", "200", "300", "600"}, true},
                          {7, 2, {"100", "200", "300"}, true},
                          {0, 2, {"100", "200"}, false},
                          {1, 2, {"100", "200", "300"}, false},
                          {5, 0, {"100", "200", "300", "600"}, true}};
    demo::CRegistryUtils registry;
    for (const Case& c : cases) {
        demo::CSettingsSnippetsPage editor;
        editor.SetSampleImages("", "", 200, 200, c.code, c.kind);
        editor.OnInitDialog(registry);
        EXPECT_THAT(editor.FrontResolutions(), ElementsAreArray(c.entries)) << c.code;
        EXPECT_EQ(editor.ResolutionsShown(), c.shown) << c.code;
        EXPECT_EQ(editor.FrontResolution(), 1) << "no registry value: 200";
    }
}

}  // namespace
}  // namespace sorvel::test
