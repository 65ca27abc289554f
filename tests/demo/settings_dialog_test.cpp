// The settings sheet's window on the offscreen platform, and the Extras page's PDF of a
// two-document tree read back with poppler's pdfinfo.
#include <gmock/gmock.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTabWidget>

#include "FakeDeviceApi.h"
#include "QtTestApp.h"
#include "model/DeviceFeatures.h"
#include "platform/user_prompt.h"
#include "settings/ExtendedParmsPage.h"
#include "settings/ExtrasPdf.h"
#include "settings/MachinePage.h"
#include "support/TestFolders.h"
#include "support/images/ImageFixtures.h"
#include "ui/SettingsDialog.h"

namespace sorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ExtrasPdf : public ::testing::Test {
protected:
    ExtrasPdf() { QtTestApp(); }
    std::string Image(const std::string& name, int width, int height, const char* format = "JPG") {
        QImage image(width, height, QImage::Format_Grayscale8);
        image.fill(200);
        const std::string path = folders.Root() + "/" + name;
        EXPECT_TRUE(image.save(QString::fromStdString(path), format));
        return path;
    }
    // A document of the tree: its image lines and the paths below "Path".
    void Document(const std::string& id, const std::vector<std::string>& lines, const std::vector<std::string>& paths) {
        const auto root = tree.Insert(demo::CDocumentTree::kNone, id);
        tree.Insert(root, "Codeline");
        const auto images = tree.Insert(root, "Image");
        for (const std::string& line : lines) tree.Insert(images, line);
        const auto path = tree.Insert(images, "Path");
        for (const std::string& p : paths) tree.Insert(path, p);
    }
    int Pages(const std::string& pdf) {
        int status = 0;
        const std::string info = fixtures::RunCommand("pdfinfo '" + pdf + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << info;
        const size_t at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }
    TestFolders folders;
    demo::CDocumentTree tree;
};

TEST_F(ExtrasPdf, TwoDocumentsAtTheirOwnResolutionsRunOnToASecondPage) {
    const std::string front1 = Image("Doc1F1.jpg", 1600, 700), rear1 = Image("Doc1R1.jpg", 1600, 700);
    const std::string front2 = Image("Doc2F1.jpg", 1600, 700), rear2 = Image("Doc2R1.jpg", 1600, 700);
    const std::string png = Image("Doc2F2.png", 400, 200, "PNG");
    Document("Doc000001", {"F1 200 DPI, 256 Gray Levels", "R1 300 DPI, 256 Gray Levels"}, {front1, rear1});
    Document("Doc000002", {"F1 200 DPI, 256 Gray Levels", "R1 300 DPI, 256 Gray Levels", "F2 200 DPI, 256 Gray Levels"},
             {front2, rear2, png});
    const std::vector<demo::TreeImage> images = demo::CollectTreeImages(tree);
    ASSERT_EQ(images.size(), 5u);
    EXPECT_EQ(images[1].resolution, 300);
    EXPECT_EQ(images[4].resolution, 200);

    // 1600 pixels at 200 dpi are about 472 points: two fronts and two rears do not fit one A4 page.
    const std::string pdf = folders.Root() + "/Corvan.pdf";
    const demo::ExtrasPdfResult result = demo::MakeExtrasPdf(images, pdf, false);
    EXPECT_TRUE(result.created);
    EXPECT_EQ(result.imagesAdded, 4);
    ASSERT_EQ(result.messages.size(), 2u);
    EXPECT_EQ(result.messages[0].text, "Some image format is not supported. No doc will be saved for this format.");
    EXPECT_EQ(result.messages[1].text, "PDF created.");
    EXPECT_EQ(Pages(pdf), 2);

    const std::string fitted = folders.Root() + "/Fitted.pdf";
    EXPECT_TRUE(demo::MakeExtrasPdf(images, fitted, true).created);
    EXPECT_EQ(Pages(fitted), 4) << "a page per image at its own size";
}

TEST_F(ExtrasPdf, ATreeWithoutJpegImagesLeavesNoFile) {
    Document("Doc000001", {"F1 200 DPI, 256 Gray Levels"}, {Image("Doc1F1.png", 100, 50, "PNG")});
    const std::string pdf = folders.Root() + "/Corvan.pdf";
    const demo::ExtrasPdfResult result = demo::MakeExtrasPdf(demo::CollectTreeImages(tree), pdf, false);
    EXPECT_FALSE(result.created);
    ASSERT_FALSE(result.messages.empty());
    EXPECT_EQ(result.messages.back().text, "No PDF file created");
    EXPECT_EQ(ReadFile(pdf), "");
    EXPECT_EQ(demo::MakeExtrasPdf({}, pdf, false).messages.back().text, "No PDF file created");
}

TEST_F(ExtrasPdf, AResolutionIsTheWholeNumberBeforeDpi) {
    Document("Doc000001", {"F1 75 DPI, 256 Gray Levels", "R1 1200 DPI, 256 Gray Levels", "F2 DPI"},
             {"a", "b", "c", "d"});
    const std::vector<demo::TreeImage> images = demo::CollectTreeImages(tree);
    ASSERT_EQ(images.size(), 4u);
    EXPECT_EQ(images[0].resolution, 75);
    EXPECT_EQ(images[1].resolution, 1200);
    EXPECT_EQ(images[2].resolution, 0);
    EXPECT_EQ(images[3].resolution, 0) << "a path without its line has no resolution";
}

// The window of a Quirn device with every page.
class SettingsWindow : public ::testing::Test {
protected:
    SettingsWindow() {
        QtTestApp();
        platform::SetPrompter([this](HWND, const std::string& text, const std::string&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        api.features[0] = 7;
        sheet->Block(demo::KindCheque).DeviceCode = 7;
        for (int f : {demo::FeatCheques, demo::FeatCards, demo::FeatPages, demo::FeatIqa, demo::FeatImageFront,
                      demo::FeatImageRear, demo::FeatFranking})
            sheet->Features()[static_cast<size_t>(f)] = 1;
        sheet->SetRecognitionEngine(true);
        sheet->Extended() = demo::PageDefaultExtendedParms();
        sheet->SetDeviceLinks(&api, &tree);
        sheet->AddPage(demo::SettingsTab::Machine);
        sheet->AddPages(0);
    }
    ~SettingsWindow() override { platform::SetPrompter({}); }
    FakeDeviceApi api;
    demo::CDocumentTree tree;
    std::unique_ptr<demo::CSettingsSheet> sheet = std::make_unique<demo::CSettingsSheet>();
    std::vector<std::string> messages;
};

TEST_F(SettingsWindow, ShowsATabPerPageAndKeepsAnExtendedPageWithABadValue) {
    auto dialog = std::make_unique<demo::SettingsDialog>(*sheet, demo::FileDialog{}, nullptr);
    dialog->show();
    ProcessEvents(50);
    QTabWidget* tabs = dialog->Tabs();
    std::vector<std::string> titles;
    for (int i = 0; i < tabs->count(); ++i) titles.push_back(tabs->tabText(i).toStdString());
    EXPECT_THAT(titles, ElementsAre("Machine", "Checks", "Full Pages", "Rigid Documents", "IQA", "Extras",
                                    "Extended parameters"));
    EXPECT_EQ(sheet->ActiveKindCell(), demo::ActiveMachine);
    EXPECT_EQ(sheet->Machine().Model(), "Quirn");
    EXPECT_THAT(sheet->Machine().OptionsText(), "Franking");

    tabs->setCurrentIndex(6);
    ProcessEvents(20);
    EXPECT_EQ(sheet->ActiveKindCell(), demo::ActiveExtended);
    sheet->ExtendedPage().SetEdit(5, "51");
    tabs->setCurrentIndex(5);
    ProcessEvents(20);
    EXPECT_EQ(tabs->currentIndex(), 6) << "the page is not left";
    EXPECT_THAT(messages, ElementsAre("Enter an integer between 10 and 50."));
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible()) << "nor is the sheet closed";
    sheet->ExtendedPage().SetEdit(5, "25");
    tabs->setCurrentIndex(5);
    ProcessEvents(20);
    EXPECT_EQ(sheet->ActiveKindCell(), demo::ActiveExtras);
    dialog->accept();
    EXPECT_FALSE(dialog->isVisible());
    dialog.reset();
    EXPECT_EQ(sheet->Extended().words[5], 25u) << "given back when the window goes";
}

}  // namespace
}  // namespace sorvel::test
