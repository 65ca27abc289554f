// A scripted settings session on the offscreen platform: a cheque parameter file loaded on the
// Checks tab, stored by leaving it and saved again gives the same keys and values; pictures of
// the Checks tab and of the snippet editor over a simulated cheque.
#include <gmock/gmock.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <map>
#include <sstream>

#include "FakeDeviceApi.h"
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

double Share(const QImage& image, const std::function<bool(QRgb)>& test) {
    long hits = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y))) ++hits;
    return static_cast<double>(hits) / (image.width() * image.height());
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
    EXPECT_GT(Share(picture, [](QRgb p) { return qBlue(p) > 150 && qRed(p) < 60 && qGreen(p) < 60; }), 0.0005)
        << "the zone's frame";
    EXPECT_GT(Share(picture, [](QRgb p) { return qGray(p) > 90 && qGray(p) < 230 && qRed(p) == qBlue(p); }), 0.05)
        << "the cheque's grey paper";
}

}  // namespace
}  // namespace sorvel::test
