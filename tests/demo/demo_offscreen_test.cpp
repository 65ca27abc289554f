// The demo program on the offscreen platform over the real API library, the real Quirn engine
// and simulated scanners plugged in and out: a page per scanner, feeding, and every fed
// document's images, snippet, PDF and code line in its scanner's device folder, checked with
// libjpeg, libtiff, poppler and a bitmap reader; the previews' tips and their scaling with the
// page; the Checks tab the simulated scanner's features give, and every tab of its settings sheet.
#include <gmock/gmock.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <array>
#include <filesystem>
#include <map>

#include "support/images/ImageFixtures.h"
#include "QtTestApp.h"
#include "support/images/TiffFixtures.h"
#include "app/SorvelDeviceApi.h"
#include "support/settings/SettingsTestSupport.h"
#include "halvo/sim/HalvoScanner.h"
#include "halvo/sim/HalvoScannerState.h"
#include "page/sim/PageScanner.h"
#include "quirn/sim/QuirnScanner.h"
#include "sim/DocumentDeck.h"
#include "sim/Simulator.h"
#include "support/TestFolders.h"
#include "settings/DocumentKindPage.h"
#include "ui/MainSheet.h"
#include "ui/SettingsDialog.h"
#include "platform/user_prompt.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kFirst = 123456789;
constexpr uint32_t kSecond = 123456790;

// Front 1 grey JPEG, rear 1 G4, one document a start, a snippet of the front.
constexpr const char* kDefaults =
    "[CHEQUE_MICR]\r\nMICREnable=1\r\nMICRFont=1\r\n"
    "[CHEQUE_IMAGE_FRONT1]\r\nIMAGEFormat=2\r\nIMAGEResolution=200\r\nIMAGEThreshold=75\r\n"
    "[CHEQUE_IMAGE_REAR1]\r\nIMAGEFormat=1\r\nIMAGEResolution=200\r\nIMAGEThreshold=2\r\n"
    "[CHEQUE_WORKINGMODE]\r\nOneDoc=1\r\nFeedingMode=0\r\n"
    "[CHEQUE_SNIPPET0]\r\nEnable=1\r\nFront=1\r\nMillimeters=1\r\nXposition=10\r\nYposition=10\r\nWidth=60\r\n"
    "Height=20\r\n";

const std::vector<std::string> kFirstLines = {":021000021: 1234567890< 0123", ":011000015: 0004417293< 1047"};
const std::vector<std::string> kSecondLines = {":026009593: 3759281046< 2210", ":121000358: 0220381746< 0518"};

std::string WithoutSpaces(std::string line) {
    line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
    return line;
}

class DemoOffscreen : public ::testing::Test {
protected:
    DemoOffscreen() {
        setenv("SORVEL_USB", "sim", 1);
        QtTestApp();
        WriteMachineHive(folders, {{kEngineKey + "\\Micr+Ocr", {{"AllowMissingCorvanOCR", 1u}}}});
    }
    // The main sheet with the test's program switches; started.
    void StartSheet() {
        sheet = std::make_unique<demo::MainSheet>(api, options, SORVEL_DEMO_FOLDER, "test",
                                                  demo::SheetTimings{50, 300, 600});
        sheet->Start();
    }
    ~DemoOffscreen() override {
        if (HasFailure() && getenv("SORVEL_KEEP_DEMO_FILES")) {
            std::error_code ignored;
            std::filesystem::copy(folders.Data(), getenv("SORVEL_KEEP_DEMO_FILES"),
                                  std::filesystem::copy_options::recursive, ignored);
        }
        if (sheet && !sheet->IsClosed()) {
            sheet->close();
            Until([&] { return sheet->IsClosed(); }, 60000);
        }
        sheet.reset();
        api.SrApiUnload();
        sim::Simulator::Instance().DetachAll();
    }

    // Handles the window thread's events until `ready` holds.
    static bool Until(const std::function<bool()>& ready, int limitMs = 60000) {
        QElapsedTimer timer;
        timer.start();
        while (!ready()) {
            if (timer.elapsed() > limitMs) return false;
            ProcessEvents(10);
        }
        return true;
    }

    // The device folder of a scanner of the family whose folders start with `family`.
    std::string DeviceFolder(uint32_t serial, const std::string& family = "QE") const {
        return folders.Data() + "/Corvan/" + family + std::to_string(serial) + "/";
    }

    void Plug(uint32_t serial, const std::vector<std::string>& lines) {
        std::string deck;
        for (const std::string& line : lines) deck += "cheque font=e13b codeline=\"" + line + "\"\n";
        PlugDeck(serial, deck);
    }
    // A scanner whose feeder holds the deck (one cheque a line, as the deck files write them),
    // its page's cheque parameters `defaults`.
    void PlugDeck(uint32_t serial, const std::string& deck,
                  const sim::ScannerDescription& description = sim::kQuirnScanner, const std::string& family = "QE",
                  const char* defaults = kDefaults) {
        ASSERT_TRUE(WriteFile(DeviceFolder(serial, family) + "CHEQUEdefParameters.dfs", defaults));
        std::string error;
        auto parsed = sim::DocumentDeck::Parse(deck, serial, &error);
        ASSERT_TRUE(parsed) << error;
        sim::Simulator::Instance().Attach(description, serial);
        sim::Simulator::Instance().FindSerial(serial)->Inspect([&](sim::CommonState& s) {
            s.deck = std::move(*parsed);
            return 0;
        });
    }

    static uint32_t State(uint32_t deviceId) {
        uint32_t state = 0xFFFFFFFF;
        GetDeviceState(deviceId, &state);
        return state;
    }

    demo::CDemoPage* PageOf(uint32_t serial) {
        for (demo::CDemoPage* page : sheet->Sheet().Pages())
            if (page->Serial() == std::to_string(serial)) return page;
        return nullptr;
    }

    // Waits for the scanner's page to be on line, then feeds its documents one start each.
    void FeedAll(uint32_t serial, size_t documents) {
        ASSERT_TRUE(Until([&] { return PageOf(serial) && PageOf(serial)->Buttons().startEnabled; }))
            << "no page on line for " << serial;
        demo::CDemoPage* page = PageOf(serial);
        demo::DocKindSettings& cheques = page->Block(demo::KindCheque);
        cheques.PdfFront = cheques.PdfCodeline = 1;
        for (size_t fed = 1; fed <= documents; ++fed) {
            // The scanner is back on line a moment after the document completed.
            ASSERT_TRUE(Until([&] { return State(page->DeviceId()) == DeviceStateOnLine; }));
            page->OnStartStop();
            ASSERT_TRUE(page->Busy()) << "feeding did not start";
            ASSERT_TRUE(Until([&] { return !page->Busy(); })) << "document " << fed << " did not complete";
            ASSERT_EQ(page->Tree().Children(demo::CDocumentTree::kNone).size(), fed);
        }
    }

    // Every file of every document fed, decoded by the independent libraries.
    void CheckDocuments(uint32_t serial, const std::vector<std::string>& lines, const std::string& family = "QE") {
        const std::string folder = DeviceFolder(serial, family);
        for (size_t i = 0; i < lines.size(); ++i) {
            char base[32];
            std::snprintf(base, sizeof base, "Doc%06zu", i + 1);
            SCOPED_TRACE(folder + base);
            const std::string front = ReadFile(folder + "Images/" + base + "_Front1.jpg");
            const auto decoded = fixtures::DecodeJpeg(reinterpret_cast<const uint8_t*>(front.data()), front.size());
            ASSERT_TRUE(decoded.ok);
            EXPECT_EQ(decoded.components, 1);
            EXPECT_GT(decoded.width, decoded.height) << "a cheque lies on its side";
            const std::string rear = ReadFile(folder + "Images/" + base + "_Rear1.tif");
            const auto tiff = fixtures::ReadTiff(reinterpret_cast<const uint8_t*>(rear.data()), rear.size());
            ASSERT_TRUE(tiff.ok) << tiff.messages;
            ASSERT_EQ(tiff.pages.size(), 1u);
            EXPECT_EQ(tiff.pages[0].compression, 4) << "G4";
            // The parameter files keep no snippet compression: the snippet is a bitmap.
            const std::string snippet = ReadFile(folder + "Snippets/" + base + "_Snippet0Front.bmp");
            const auto cut = fixtures::DecodeBmp(reinterpret_cast<const uint8_t*>(snippet.data()), snippet.size());
            EXPECT_TRUE(cut.ok);
            EXPECT_LT(cut.width, decoded.width);
            const std::string pdf = folder + "Images/" + base + ".pdf";
            int status = -1;
            const std::string info = fixtures::RunCommand("pdfinfo '" + pdf + "' 2>&1", &status);
            EXPECT_EQ(status, 0) << info;
            EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +1\n"));
            const std::string text = fixtures::RunCommand("pdftotext '" + pdf + "' - 2>/dev/null");
            EXPECT_THAT(text, ::testing::HasSubstr(WithoutSpaces(lines[i])));
        }
        // The code lines, as the page's saved document log lists them.
        demo::CDemoPage* page = PageOf(serial);
        ASSERT_NE(page, nullptr);
        page->SaveLog();
        std::string log;
        for (const auto& entry : std::filesystem::directory_iterator(folder + "Log")) log += ReadFile(entry.path());
        for (size_t i = 0; i < lines.size(); ++i) {
            char item[64];
            std::snprintf(item, sizeof item, "- Doc%06zu - ", i + 1);
            EXPECT_THAT(log, ::testing::HasSubstr(item + WithoutSpaces(lines[i]))) << log;
        }
    }

    TestFolders folders;
    demo::SorvelDeviceApi api;
    demo::DemoOptions options;
    std::unique_ptr<demo::MainSheet> sheet;
};

TEST_F(DemoOffscreen, APagePerScannerFeedsAndSavesEveryDocumentAndGoesWithItsScanner) {
    Plug(kFirst, kFirstLines);
    StartSheet();
    FeedAll(kFirst, kFirstLines.size());
    EXPECT_EQ(sheet->Tabs()->count(), 2) << "the introduction page and one device page";
    // The title and the About box tell one version.
    EXPECT_EQ(sheet->windowTitle().toStdString(), "Corvan OmnelDemo v.test");
    EXPECT_EQ(sheet->AboutText().toStdString(), "Corvan OmnelDemo version test");

    Plug(kSecond, kSecondLines);
    FeedAll(kSecond, kSecondLines.size());
    ASSERT_EQ(sheet->Tabs()->count(), 3);
    EXPECT_EQ(sheet->Tabs()->tabText(2).toStdString(), "Quirn\n" + std::to_string(kSecond));

    CheckDocuments(kFirst, kFirstLines);
    CheckDocuments(kSecond, kSecondLines);

    // The first scanner is unplugged: its page goes, the second stays.
    sim::Simulator::Instance().Detach(sim::Simulator::Instance().FindSerial(kFirst)->Id());
    ASSERT_TRUE(Until([&] { return PageOf(kFirst) == nullptr; }));
    EXPECT_EQ(sheet->Tabs()->count(), 2);
    ASSERT_NE(PageOf(kSecond), nullptr);
    EXPECT_EQ(sheet->Tabs()->tabText(1).toStdString(), "Quirn\n" + std::to_string(kSecond));

    sheet->close();
    ASSERT_TRUE(Until([&] { return sheet->IsClosed(); }));
    EXPECT_TRUE(sheet->Sheet().Pages().empty());
}

// A Halvo scanner's page, the Halvo variant: fed by hand one cheque a start, it shows each
// document in its tree and saves its images, snippet, PDF and code line in the scanner's device
// folder.
TEST_F(DemoOffscreen, AHalvoScannersPageFeedsItsChequesByHandAndSavesEveryDocument) {
    std::string defaults = kDefaults;
    defaults.replace(defaults.find("FeedingMode=0"), 13, "FeedingMode=1");
    std::string deck;
    for (const std::string& line : kFirstLines) deck += "cheque font=e13b codeline=\"" + line + "\"\n";
    PlugDeck(kFirst, deck, sim::kHalvoScanner, "HV", defaults.c_str());
    ASSERT_FALSE(HasFatalFailure());
    StartSheet();
    FeedAll(kFirst, kFirstLines.size());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(sheet->Tabs()->count(), 2);
    EXPECT_EQ(sheet->Tabs()->tabText(1).toStdString(), "Halvo\n" + std::to_string(kFirst));
    CheckDocuments(kFirst, kFirstLines, "HV");
}

// A page scanner's page, the page-scanner variant: fed by hand one document a start, cheques
// and a page, each with the images the page record (the only one its device is given) asks for
// and the cheques' code lines read; the page's own pocketing mode sends the page to pocket 2,
// the cheques' mode sends them to pocket 1.
TEST_F(DemoOffscreen, APageScannersPageFeedsChequesAndAPageAndPocketsEachByItsType) {
    // The page file asks for the magnetic code line (the record loaded from it keeps a reject
    // symbol); the cheque file keeps the page's working settings and a front G4 image the device
    // is never asked for.
    std::string cheques = kDefaults;
    cheques.replace(cheques.find("FeedingMode=0"), 13, "FeedingMode=1");
    std::string pages = cheques;
    cheques.replace(cheques.find("IMAGEFormat=2"), 13, "IMAGEFormat=1");
    for (size_t at; (at = pages.find("CHEQUE_")) != std::string::npos;) pages.replace(at, 7, "PAGE_");
    const std::string family = "LX-A4Pg";
    ASSERT_TRUE(WriteFile(DeviceFolder(kFirst, family) + "PAGEdefParameters.dfs", pages));
    std::string deck;
    for (const std::string& line : kFirstLines) deck += "cheque font=e13b codeline=\"" + line + "\"\n";
    PlugDeck(kFirst, deck + "page\n", sim::kPageScanner, family, cheques.c_str());
    ASSERT_FALSE(HasFatalFailure());
    StartSheet();
    ASSERT_TRUE(Until([&] { return PageOf(kFirst) && PageOf(kFirst)->Buttons().startEnabled; }));
    PageOf(kFirst)->Block(demo::KindPage).PocketingMode = 1;
    FeedAll(kFirst, 3);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(sheet->Tabs()->tabText(1).toStdString(), "LX-A4Pg\n" + std::to_string(kFirst));
    EXPECT_THAT(PageOf(kFirst)->Messages(), ::testing::Contains(::testing::EndsWith("Doc Type 2 (Ret 1)")));
    // Every document's front a grey JPEG and its rear a G4 TIFF, each standing as its face: the
    // page 210 mm wide (wider than a cheque) and 101.6 mm high.
    const std::string folder = DeviceFolder(kFirst, family) + "Images/";
    std::vector<fixtures::Decoded> fronts;
    for (const char* base : {"Doc000001", "Doc000002", "Doc000003"}) {
        SCOPED_TRACE(base);
        const std::string front = ReadFile(folder + base + "_Front1.jpg");
        fronts.push_back(fixtures::DecodeJpeg(reinterpret_cast<const uint8_t*>(front.data()), front.size()));
        ASSERT_TRUE(fronts.back().ok);
        EXPECT_EQ(fronts.back().components, 1);
        const std::string rear = ReadFile(folder + base + "_Rear1.tif");
        const auto tiff = fixtures::ReadTiff(reinterpret_cast<const uint8_t*>(rear.data()), rear.size());
        ASSERT_TRUE(tiff.ok) << tiff.messages;
        ASSERT_EQ(tiff.pages.size(), 1u);
        EXPECT_EQ(tiff.pages[0].compression, 4) << "G4";
    }
    EXPECT_GT(fronts[0].width, fronts[0].height) << "a cheque lies along the track";
    EXPECT_GT(fronts[2].width, fronts[0].width) << "a page is wider than a cheque";
    EXPECT_NEAR(double(fronts[2].width), 210 * 200 / 25.4, 16);
    EXPECT_NEAR(double(fronts[2].height), 101.6 * 200 / 25.4, 16);
    // The cheques' code lines, as the page's saved document log lists them.
    PageOf(kFirst)->SaveLog();
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(DeviceFolder(kFirst, family) + "Log"))
        log += ReadFile(entry.path());
    for (size_t i = 0; i < kFirstLines.size(); ++i)
        EXPECT_THAT(log,
                    ::testing::HasSubstr("- Doc00000" + std::to_string(i + 1) + " - " + WithoutSpaces(kFirstLines[i])))
            << log;
    const auto pocketed = sim::Simulator::Instance().FindSerial(kFirst)->Inspect(
        [](sim::HalvoScannerState& s) { return s.track.Pocketed(); });
    std::vector<int> pockets;
    for (const sim::PocketedDocument& d : pocketed) pockets.push_back(d.pocket);
    EXPECT_THAT(pockets, ::testing::ElementsAre(1, 1, 2));
}

// The settings of the simulated scanner's page, as its features read through the API say: the
// Checks tab offers both sides' images (the rear has its camera) and pocketing over two pockets.
TEST_F(DemoOffscreen, TheChecksTabOfTheSimulatedScannerOffersRearImagesAndTwoPockets) {
    Plug(kFirst, {});
    StartSheet();
    ASSERT_TRUE(Until([&] { return PageOf(kFirst) && PageOf(kFirst)->Buttons().startEnabled; }));
    demo::CDemoPage* page = PageOf(kFirst);
    EXPECT_EQ(page->Features()[demo::FeatImageRear], 1u);
    EXPECT_EQ(page->Features()[demo::FeatPockets], 2u);
    bool shown = false;
    page->Settings().SetWindow(
        [&](demo::CSettingsSheet& settings) {
            settings.InitPages();
            EXPECT_TRUE(settings.HasTab(demo::SettingsTab::Cheques));
            demo::CDocumentKindPage& checks = settings.KindPageModel(demo::KindCheque);
            checks.OnSetActive();
            for (int image = 0; image < demo::CDocumentKindPage::kImages; ++image)
                EXPECT_TRUE(checks.ImageGroup(image).groupEnabled) << "image " << image;
            EXPECT_THAT(checks.ImageGroup(2).resolutions, ::testing::ElementsAre(100, 200, 300));
            EXPECT_TRUE(checks.PocketingShown());
            EXPECT_THAT(checks.PocketingList(),
                        ::testing::ElementsAre("All Default", "All Reject", "Switch", "MICR Reject"));
            shown = true;
            return IDCANCEL;
        },
        [] {});
    page->OnSettings();
    EXPECT_TRUE(shown);
}

// The settings sheet's window of the simulated scanner's page, opened as the Settings button
// does: each tab its features give shows its controls, the image-quality tests with their list
// and the rigid documents' page with its images; the scanner reads no full pages.
TEST_F(DemoOffscreen, EveryTabOfTheSimulatedScannersSheetOpensWithItsControls) {
    Plug(kFirst, {});
    StartSheet();
    ASSERT_TRUE(Until([&] { return PageOf(kFirst) && PageOf(kFirst)->Buttons().startEnabled; }));
    demo::CDemoPage* page = PageOf(kFirst);
    std::map<std::string, std::vector<std::string>> shown;  // tab -> texts of its visible controls
    QTimer::singleShot(0, [&] {
        demo::SettingsDialog* dialog = nullptr;
        ASSERT_TRUE(Until([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<demo::SettingsDialog*>(widget); d && d->isVisible()) dialog = d;
            return dialog != nullptr;
        }));
        for (int tab = 0; tab < dialog->Tabs()->count(); ++tab) {
            dialog->Tabs()->setCurrentIndex(tab);
            ProcessEvents(20);
            std::vector<std::string>& texts = shown[dialog->Tabs()->tabText(tab).toStdString()];
            QWidget* content = dialog->Tabs()->currentWidget();
            for (QGroupBox* group : content->findChildren<QGroupBox*>())
                if (group->isVisible() && group->isEnabled()) texts.push_back(group->title().trimmed().toStdString());
            for (QComboBox* list : content->findChildren<QComboBox*>())
                if (list->isVisible() && list->count() > 0) texts.push_back(list->itemText(0).toStdString());
        }
        dialog->reject();
    });
    page->OnSettings();
    std::vector<std::string> tabs;
    for (const auto& [tab, texts] : shown) tabs.push_back(tab);
    EXPECT_THAT(tabs, ::testing::UnorderedElementsAre("Machine", "Checks", "Rigid Documents", "IQA", "Extras",
                                                      "Extended parameters"));
    EXPECT_THAT(shown["IQA"], ::testing::IsSupersetOf({"Front 1", "Undersize Image"}));
    EXPECT_THAT(shown["Rigid Documents"], ::testing::IsSupersetOf({"1st Front Image", "1st Rear Image"}));
    EXPECT_THAT(shown["Checks"], ::testing::IsSupersetOf({"MICR", "1st Front Image", "1st Rear Image", "Printing"}));
}

TEST_F(DemoOffscreen, TheMicrTestReportsTheMatchesRejectsAndMisreadsOfAFedDeck) {
    // The reference deck: the first three cheques and a line too short to hold one.
    const std::string references = folders.Data() + "/references.txt";
    ASSERT_TRUE(WriteFile(references,
                          "Ref000001 - :021000021:1234567890<0123\n"
                          "Ref000002 - :011000015:0004417293<1047\n"
                          "Ref000003 - :053000196:0007731590<4412\n"
                          "Ref000004\n"));
    options.micrTest = true;
    options.micrReferenceFile = references;
    // Cheque 2's magnetic ink is smeared over its account number and its print faded away from the
    // images, so that the optical reading fills no reject; cheque 4 is not in the reference deck.
    PlugDeck(kFirst,
             "cheque font=e13b codeline=\":021000021: 1234567890< 0123\"\n"
             "cheque font=e13b codeline=\":011000015: 0004417293< 1047\" damage=12,13,14,15,16 fade=1\n"
             "cheque font=e13b codeline=\":053000196: 0007731590< 4412\"\n"
             "cheque font=e13b codeline=\":026009593: 3759281046< 2210\"\n");
    StartSheet();
    FeedAll(kFirst, 4);
    demo::CDemoPage* page = PageOf(kFirst);
    ASSERT_NE(page->MicrTest(), nullptr);
    const std::string rejects = page->MicrTest()->RejectReport();
    const std::string misreads = page->MicrTest()->MisreadReport();
    const std::string summary = page->MicrTest()->SummaryReport();
    EXPECT_THAT(
        page->Messages(),
        ::testing::Contains(::testing::HasSubstr("MICR reference line 4 is shorter than 13 characters: skipped")));
    // The summary is written when the scanner goes.
    sim::Simulator::Instance().Detach(sim::Simulator::Instance().FindSerial(kFirst)->Id());
    ASSERT_TRUE(Until([&] { return PageOf(kFirst) == nullptr; }));
    EXPECT_THAT(summary, ::testing::HasSubstr(DeviceFolder(kFirst) + "MICRTest/"));
    EXPECT_EQ(ReadFile(summary), "Total Documents : 4\nTotal Rejects : 1(25.0%)\nTotal Misread : 1(25.0%)");
    EXPECT_THAT(ReadFile(rejects), ::testing::MatchesRegex("Doc000002 - :011000015:[0-9?]*\\?[0-9?]*<1047\n"
                                                           "Ref000002 - :011000015:0004417293<1047\n\n"));
    // Its closest reference shares the most character positions with it.
    EXPECT_EQ(ReadFile(misreads), "Doc000004 - :026009593:3759281046<2210\nRef000003 - :053000196:0007731590<4412\n\n");
}

TEST_F(DemoOffscreen, TheDoubleFeedTestRecordsTheDetectorsFiguresOfEachDocument) {
    options.doubleFeedTest = true;
    PlugDeck(kFirst, "cheque font=e13b\ncheque font=e13b fault=doublefeed\ncheque font=e13b\n");
    StartSheet();
    ASSERT_TRUE(Until([&] { return PageOf(kFirst) && PageOf(kFirst)->Buttons().startEnabled; }));
    demo::CDemoPage* page = PageOf(kFirst);
    const std::string results = folders.Data() + "/Corvan/DFDResults_" + std::to_string(kFirst) + ".txt";
    const auto lines = [&] {
        const std::string text = ReadFile(results);
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    // One start a document. The double feed stops the scanner, its document may stay in the
    // track: then Eject clears it, as a user would.
    for (int start = 0; start < 8 && lines() < 3; ++start) {
        ASSERT_TRUE(Until([&] { return State(page->DeviceId()) == DeviceStateOnLine; }));
        page->OnStart();
        if (!page->Busy()) {
            page->OnEject();
            continue;
        }
        ASSERT_TRUE(Until([&] { return !page->Busy(); })) << "start " << start;
    }
    // Per document: its id, the sheets sensed, 8 pulses, 4 amplitudes and the margin.
    const std::string text = ReadFile(results);
    EXPECT_THAT(text, ::testing::ContainsRegex("^    1\t    1\t    8\t    4\t( +[0-9]+\t){4}[0-9]+\n")) << text;
    EXPECT_THAT(text, ::testing::ContainsRegex("\n    2\t    2\t    8\t    4\t( +[0-9]+\t){4}-[0-9]+\n")) << text;
    EXPECT_THAT(text, ::testing::ContainsRegex("\n    3\t    1\t")) << text;
}

TEST_F(DemoOffscreen, ThePreviewsTellTheirImagesInTipsAndAreScaledAgainWithThePage) {
    Plug(kFirst, {kFirstLines[0]});
    StartSheet();
    FeedAll(kFirst, 1);
    demo::CDemoPage* page = PageOf(kFirst);
    demo::DemoPageView* view = sheet->ViewOf(page);
    ASSERT_NE(view, nullptr);
    sheet->Tabs()->setCurrentWidget(view);
    ProcessEvents(50);

    // The main preview tells the main text, small preview k its own; the front and the rear.
    const auto& previews = page->Previews();
    EXPECT_THAT(previews[1].text, ::testing::StartsWith("Front 1\nRes: 200 DPI\n"));
    EXPECT_THAT(previews[2].text, ::testing::StartsWith("Rear 1\n"));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(view->PreviewAt(i)->toolTip().toStdString(), previews[i].text) << "preview " << i;
    // A click on small preview 2 shows the rear in the main preview, with its text.
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view->PreviewAt(2), &click);
    EXPECT_EQ(view->PreviewAt(0)->toolTip().toStdString(), previews[2].text);
    // The tip comes a moment after the mouse does, and goes once the mouse left: both on timers,
    // which a loaded machine runs late, so the test waits for each by the order of the timers
    // rather than for a fixed time. Qt hides a tip a moment after it is told to; it hides it on
    // its own only once its shown time has run out, after the test's own timer.
    const QPointF centre(view->PreviewAt(1)->width() / 2.0, view->PreviewAt(1)->height() / 2.0);
    QEnterEvent enter(centre, view->PreviewAt(1)->mapToGlobal(centre), view->PreviewAt(1)->mapToGlobal(centre));
    QApplication::sendEvent(view->PreviewAt(1), &enter);
    EXPECT_FALSE(QToolTip::isVisible()) << "not before its delay";
    EXPECT_TRUE(Until([] { return QToolTip::isVisible(); }, 10000));
    EXPECT_EQ(QToolTip::text().toStdString(), previews[1].text);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view->PreviewAt(1), &leave);
    QTimer hidden;
    hidden.setSingleShot(true);
    hidden.start(demo::PreviewControl::kTipShownMs / 2);
    ASSERT_TRUE(Until([&] { return !QToolTip::isVisible() || !hidden.isActive(); }));
    EXPECT_FALSE(QToolTip::isVisible()) << "still shown after the mouse left";

    // A larger page: each box is its control less 4 pixels and holds its image at the new size.
    std::array<QSize, 3> before;
    for (size_t i = 0; i < 3; ++i) before[i] = view->PreviewAt(i)->Box().Scaled().size();
    sheet->resize(sheet->width() + 300, sheet->height() + 200);
    ProcessEvents(50);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        demo::PreviewControl& preview = *view->PreviewAt(i);
        EXPECT_EQ(preview.Box().Box(), QRect(2, 2, preview.width() - 4, preview.height() - 4));
        const QSize scaled = preview.Box().Scaled().size();
        EXPECT_GT(scaled.width(), before[i].width()) << "scaled again";
        EXPECT_LE(scaled.width(), preview.width() - 4);
        EXPECT_LE(scaled.height(), preview.height() - 4);
    }
}

}  // namespace
}  // namespace sorvel::test
