// A scripted settings session on the offscreen platform: a cheque parameter file loaded on the
// Checks tab, stored by leaving it and saved again gives the same keys and values; pictures of
// the Checks tab and of the snippet editor over a simulated cheque; the printing controls by
// printer and mode, the printer font dialog and the MICR tips of a Tavik's front lists.
#include <gmock/gmock.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <map>
#include <sstream>

#include "FakeDeviceApi.h"
#include "PictureShares.h"
#include "QtTestApp.h"
#include "documents/DocumentMaker.h"
#include "documents/FrontImage.h"
#include "model/DeviceFeatures.h"
#include "platform/user_prompt.h"
#include "settings/DocumentKindPage.h"
#include "settings/ExtendedParmsPage.h"
#include "settings/SnippetsPage.h"
#include "settings/StandardDefaults.h"
#include "support/TestFolders.h"
#include "settings/PrinterFont.h"
#include "ui/KindPageView.h"
#include "ui/PrinterFontDialog.h"
#include "ui/SettingsDialog.h"
#include "ui/SnippetsDialog.h"

namespace sorvel::test {
namespace {

// "section/key" -> value of every key line of a profile file.
std::map<std::string, std::string> KeyValues(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.front() == '[') section = line.substr(1, line.find(']') - 1);
        else if (const size_t eq = line.find('='); eq != std::string::npos)
            values[section + "/" + line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

class ChecksSession : public ::testing::Test {
protected:
    ChecksSession() {
        QtTestApp();
        platform::SetPrompter([this](HWND, const std::string& text, const std::string&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        api.features[0] = 7;
        demo::DocKindSettings& cheques = sheet->Block(demo::KindCheque);
        cheques.DeviceCode = 7;
        std::snprintf(cheques.DeviceFolder, sizeof cheques.DeviceFolder, "%s/", folders.Root().c_str());
        auto& f = sheet->Features();
        for (int i : {demo::FeatCheques, demo::FeatImageFront, demo::FeatImageRear, demo::FeatMicrE13b,
                      demo::FeatGlyptorE13b, demo::FeatFrontFastColour})
            f[static_cast<size_t>(i)] = 1;
        f[demo::FeatPrinterType] = 2;
        f[demo::FeatPrinterLines] = 4;
        f[demo::FeatFrontDpi] = 300;
        f[demo::FeatRearDpi] = 300;
        f[demo::FeatPockets] = 2;
        sheet->SetRecognitionEngine(true);
        sheet->Extended() = demo::PageDefaultExtendedParms();
        sheet->SetDeviceLinks(&api, &tree);
        sheet->AddPage(demo::SettingsTab::Machine);
        sheet->AddPages(0);
    }
    ~ChecksSession() override { platform::SetPrompter({}); }
    void Press(demo::SettingsDialog& dialog, const char* text) {
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == text) {
                button->click();
                return;
            }
        FAIL() << "no button " << text;
    }

    TestFolders folders;
    FakeDeviceApi api;
    demo::CDocumentTree tree;
    std::unique_ptr<demo::CSettingsSheet> sheet = std::make_unique<demo::CSettingsSheet>();
    std::vector<std::string> messages;
};

TEST_F(ChecksSession, ALoadedChequeFileIsShownStoredAndSavedWithTheSameKeysAndValues) {
    // A cheque file as a device page of this scanner would have saved it.
    _DeviceParameters written{};
    demo::DocKindSettings block{};
    block.DeviceCode = 7;
    demo::ExtendedParmsRecord extended = demo::PageDefaultExtendedParms();
    demo::SetStandardDefaults(demo::KindCheque, {written, block, extended}, 7, true);
    written.ImgF2 = {6, 2, 300, 256, 75};
    written.ImgR1.Resolution = 100;
    written.PrtEnable = 0x103;
    written.Snippets[0] = {1, 1, 10, 20, 30, 40, 0, 1, 0, 1};
    block.FRONTBrightness = -30;
    block.REARContrast = 12;
    std::snprintf(block.QVTText, sizeof block.QVTText, "LINE ONE\r\nLINE TWO");
    block.TxtPos = 40;
    block.OCRSettings[0] = 0x01000532;
    const std::string loaded = folders.Root() + "/cheques.rvini";
    ASSERT_TRUE(demo::CParameterFile::Save(demo::KindCheque, {written, block, extended}, 2, loaded));

    std::string answer = loaded;
    auto dialog = std::make_unique<demo::SettingsDialog>(
        *sheet, [&](const demo::FileDialogRequest&) -> std::optional<std::string> { return answer; }, nullptr);
    dialog->show();
    ProcessEvents(20);
    QTabWidget* tabs = dialog->Tabs();
    ASSERT_EQ(tabs->tabText(1), "Checks");
    tabs->setCurrentIndex(1);
    ProcessEvents(20);
    EXPECT_EQ(sheet->ActiveKindCell(), demo::ActiveCheques);
    Press(*dialog, "Load...");
    EXPECT_TRUE(messages.empty()) << messages.front();
    const demo::CDocumentKindPage& page = sheet->KindPageModel(demo::KindCheque);
    EXPECT_EQ(page.ImageGroup(1).format, 6u) << "the file's front 2 is shown";
    EXPECT_EQ(page.ImageGroup(2).resolutions[static_cast<size_t>(page.ImageGroup(2).resolution)], 100u);
    EXPECT_EQ(page.PrintingGroup().quality, 0) << "HighQ";

    // The picture of the Checks tab as it shows the file.
    const QImage checks = tabs->currentWidget()->grab().toImage();
    ASSERT_FALSE(checks.isNull());
    if (const char* keep = getenv("SORVEL_KEEP_DEMO_FILES")) checks.save(QString(keep) + "/checks-page.png");
    EXPECT_GT(Share(checks, [](QRgb p) { return qGray(p) < 100; }), 0.005) << "labels and lists drawn";

    // Leaving the tab stores it; the file saved from it holds the same keys and values.
    tabs->setCurrentIndex(0);
    ProcessEvents(20);
    tabs->setCurrentIndex(1);
    ProcessEvents(20);
    answer = folders.Root() + "/again.rvini";
    Press(*dialog, "Save...");
    EXPECT_EQ(KeyValues(ReadFile(answer)), KeyValues(ReadFile(loaded)));
    dialog->reject();
}

TEST_F(ChecksSession, TheSnippetEditorDrawsItsZoneOverASimulatedCheque) {
    const documents::GreyImage front = documents::FrontImage(documents::MakeCheque(codeline::Font::E13B, 3), 200);
    const std::vector<uint8_t> bmp = documents::GreyBmpFile(front);
    const std::string path = folders.Root() + "/Doc000001_Front1.bmp";
    ASSERT_TRUE(WriteFile(path, std::string(bmp.begin(), bmp.end())));
    demo::CSettingsSnippetsPage editor;
    editor.SetSampleImages(path, "", front.dpi, 200, 7, 2);
    SnippetSpec none[demo::kSnippets] = {};
    int32_t ocr[demo::kSnippets] = {}, processPage[demo::kSnippets] = {};
    editor.SetEntries(none, ocr, processPage);
    demo::SnippetsDialog dialog(editor, nullptr);
    dialog.show();
    ProcessEvents(20);
    editor.AddSnippet();
    editor.MouseSelection({120, 60, 300, 150}, true);
    dialog.Refresh();
    ProcessEvents(20);
    EXPECT_TRUE(editor.RectangleShown());
    EXPECT_NE(editor.ZoneControls().xywh[2], "0") << "a zone in millimetres";

    const QImage picture = dialog.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    if (const char* keep = getenv("SORVEL_KEEP_DEMO_FILES")) picture.save(QString(keep) + "/snippet-editor.png");
    EXPECT_GT(Share(picture, ZoneFrame), 0.0005) << "the zone's frame";
    EXPECT_GT(Share(picture, GreyPaper), 0.05) << "the cheque's grey paper";
}

// A widget of a kind among `parent`'s children by its text.
template <typename Widget>
Widget* Named(QWidget& parent, const QString& text) {
    for (Widget* widget : parent.findChildren<Widget*>())
        if (widget->text() == text) return widget;
    return nullptr;
}

TEST_F(ChecksSession, TheChecksTabShowsItsPrintersControlsFontAndCleansTheHead) {
    sheet->Features()[demo::FeatPrinterMultiArea] = 1;
    demo::DocKindSettings& cheques = sheet->Block(demo::KindCheque);
    cheques.DeviceId = 5;
    cheques.PrinterFont = demo::MakePrinterFont({"Arial", 12}, 96);
    sheet->Record(demo::KindCheque).PrtEnable = 0x1;
    demo::SettingsDialog dialog(*sheet, {}, nullptr);
    dialog.show();
    dialog.Tabs()->setCurrentIndex(1);
    ProcessEvents(20);
    QWidget& tab = *dialog.Tabs()->currentWidget();

    QPushButton* clean = Named<QPushButton>(tab, "Clean");
    ASSERT_NE(clean, nullptr);
    EXPECT_TRUE(clean->isVisible() && clean->isEnabled());
    clean->click();
    EXPECT_THAT(api.CallsOf("ServicePrinterHead"), ::testing::ElementsAre("ServicePrinterHead(5,1)"));
    const int dpi = tab.logicalDpiY();
    EXPECT_NE(Named<QLabel>(tab, QString::fromStdString(demo::PrinterFontText(cheques.PrinterFont, dpi))), nullptr)
        << "the font text";
    ASSERT_NE(Named<QLabel>(tab, "Text Position"), nullptr);
    EXPECT_TRUE(Named<QLabel>(tab, "Text Position")->isVisible());
    EXPECT_FALSE(Named<QLabel>(tab, "Text Area")->isVisible());

    // The virtual endorsement: its areas in place of the positions, no alignment, no cleaning.
    Named<QCheckBox>(tab, "Virtual")->click();
    ProcessEvents(20);
    EXPECT_THAT(messages, ::testing::Contains(::testing::HasSubstr("Be sure to enable the Rear image")));
    EXPECT_TRUE(Named<QLabel>(tab, "Text Area")->isVisible());
    EXPECT_FALSE(Named<QLabel>(tab, "Text Position")->isVisible());
    QGroupBox* printing = nullptr;
    for (QGroupBox* group : tab.findChildren<QGroupBox*>())
        if (group->title() == "Printing") printing = group;
    ASSERT_NE(printing, nullptr);
    EXPECT_FALSE(Named<QLabel>(*printing, "Alignment")->isVisible());
    EXPECT_FALSE(clean->isEnabled());
    dialog.reject();
}

TEST(PrinterFontDialog, OffersTheSizesAndEffectsThePrinterTakes) {
    QtTestApp();
    struct Case {
        demo::PrinterFontLimits limits;
        QStringList sizes;
        const char* refused;  // a typed size the dialog does not take, or null
        bool effects;
    };
    const Case cases[] = {
        {{8, 12, true, false}, {"8", "9", "10", "11", "12"}, "14", false},
        {{8, 80, false, true},
         {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72", "80"},
         nullptr,
         true},
    };
    for (const Case& c : cases) {
        demo::PrinterFontDialog dialog({"", 10, false, false, true, false, 0x00FF00}, c.limits, nullptr);
        dialog.show();
        ProcessEvents(10);
        QStringList sizes;
        for (int i = 0; i < dialog.Size()->count(); ++i) sizes << dialog.Size()->itemText(i);
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(dialog.Underline()->isVisible(), c.effects);
        EXPECT_EQ(dialog.Colour()->isVisible(), c.effects);
        if (c.refused) {
            dialog.Size()->setEditText(c.refused);
            EXPECT_FALSE(dialog.Choice()) << c.refused;
        } else {
            dialog.Size()->setEditText("100");
            ASSERT_TRUE(dialog.Choice()) << "any size is taken";
            EXPECT_EQ(dialog.Choice()->points, 100);
        }
        dialog.Size()->setEditText("11");
        const auto choice = dialog.Choice();
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->points, 11);
        EXPECT_EQ(choice->underline, c.effects) << "no effects without them";
        EXPECT_EQ(choice->colour, 0x00FF00) << "the colour is kept";
    }
}

TEST(KindPageTips, ATaviksFrontListsSayWhyTheyHaveNoTrueColour) {
    QtTestApp();
    demo::DeviceFeatureRecord features{};
    for (int f : {demo::FeatImageFront, demo::FeatFrontTrueColour, demo::FeatMicrE13b})
        features[static_cast<size_t>(f)] = 1;
    features[demo::FeatFrontDpi] = 600;
    _DeviceParameters record{};
    record.MicrEnable = 1;
    demo::DocKindSettings cheques{};
    cheques.DeviceCode = 4;
    demo::CDocumentKindPage page(demo::kChequePolicy);
    page.TakeFeatureRecord(features);
    page.SetParameterRecord(&record);
    page.SetSettingsBlock(&cheques);
    page.SetChequeBlock(&cheques);
    page.OnInitDialog();
    demo::CSettingsSnippetsPage snippets;
    demo::KindPageView view(page, snippets, cheques, {}, nullptr);
    view.show();
    view.OnSetActive();
    ProcessEvents(10);
    int tips = 0;
    for (QComboBox* list : view.findChildren<QComboBox*>())
        if (list->toolTip() == demo::CDocumentKindPage::kTrueColourTip) ++tips;
    EXPECT_EQ(tips, 4) << "the format and resolution lists of both front images";
}

}  // namespace
}  // namespace sorvel::test
