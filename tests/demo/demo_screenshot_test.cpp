// The demo program as a user starts it without a display: its main job (scripts/demo) on the
// programs built, which feeds the shipped deck and leaves a picture of its page, whose texts
// tesseract reads with the summary it prints; opened on each tab of its settings sheet, it
// leaves a picture of that tab, whose texts tesseract reads; after one fed cheque, a picture of
// the snippet editor over that cheque.
#include <gmock/gmock.h>

#include <omp.h>
#include <tesseract/baseapi.h>

#include <QImage>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "PictureShares.h"
#include "settings/ExtendedParms.h"
#include "settings/ParameterFile.h"
#include "settings/StandardDefaults.h"
#include "support/images/ImageFixtures.h"
#include "support/settings/SettingsTestSupport.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

// How the demo is started under a virtual display. Its processes there run without the leak
// check of a sanitizer build: Qt's D-Bus connection, which the X11 platform opens, leaves
// blocks behind at exit or not as its thread's timing goes (the offscreen tests check the
// demo's own leaks in their process).
const std::string kUnderXvfb = "ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1280x900x24' ";
// The same on a screen of 1280 x 800, as many laptops have.
const std::string kUnderSmallXvfb = "ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1280x800x24' ";

// Dark pixels (grey level below 100) in a part of the picture, as a share of it.
double DarkShare(const QImage& image, const QRect& part) {
    return Share(
        image, [](QRgb p) { return qGray(p) < 100; }, part);
}

// The texts tesseract reads in a picture, in one string.
std::string TextIn(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    tesseract::TessBaseAPI reader;
    if (reader.Init("/usr/share/tesseract-ocr/5/tessdata", "eng", tesseract::OEM_LSTM_ONLY) != 0) return {};
    reader.SetVariable("debug_file", "/dev/null");
    reader.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    reader.SetImage(grey.constBits(), grey.width(), grey.height(), 1, static_cast<int>(grey.bytesPerLine()));
    // Tesseract's networks ask for many threads; on a busy machine the runtime gives fewer.
    omp_set_dynamic(1);
    const std::unique_ptr<char[]> text(reader.GetUTF8Text());
    reader.End();
    return text ? std::string(text.get()) : std::string();
}

// The share of a picture's pixels that are not of its most common colour.
double NotBackground(const QImage& image) {
    std::map<QRgb, long> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    long most = 0;
    for (const auto& entry : counts) most = std::max(most, entry.second);
    return 1.0 - static_cast<double>(most) / (static_cast<double>(image.width()) * image.height());
}

// Saves a Quirn scanner's default cheque file into its device folder: the standard defaults,
// as `change` alters them.
bool SaveChequeDefaults(const std::string& device, const std::function<void(_DeviceParameters&)>& change) {
    _DeviceParameters record{};
    demo::DocKindSettings block{};
    block.DeviceCode = 7;
    demo::ExtendedParmsRecord extended = demo::PageDefaultExtendedParms();
    demo::SetStandardDefaults(demo::KindCheque, {record, block, extended}, 7, false);
    change(record);
    std::filesystem::create_directories(device);
    return demo::CParameterFile::Save(demo::KindCheque, {record, block, extended}, 2,
                                      device + "/CHEQUEdefParameters.dfs");
}

TEST(DemoScreenshot, EachSettingsTabOpenedFromTheCommandLineShowsItsControlsAndFitsTheScreen) {
    struct Tab {
        const char* argument;            // the tab as the command line names it
        std::vector<std::string> words;  // texts of the tab's own controls
    };
    // Tabs of a Quirn scanner's sheet (it reads cheques and cards, no full pages; without the
    // recognition library, no image-quality tests).
    const Tab tabs[] = {
        {"Machine", {"Serial Number", "Historical Data"}},
        {"checks", {"Enable MICR", "Manage Snippets", "Enable Printing"}},
        {"Extras", {"Create PDF", "Receipt Printer", "Reset drops"}},
        {"'Extended parameters'", {"Auto deskew", "Auto orientation"}},
    };
    TestFolders folders;
    WriteMachineHive(folders, {{kEngineKey + "\\Micr+Ocr", {{"AllowMissingCorvanOCR", 1u}}}});
    const std::string bin = SORVEL_DEMO_FOLDER;
    // One X server; the program started once per tab, on a scanner without documents.
    std::string script = "export SORVEL_USB=sim SORVEL_SIM_SCANNERS=QN:123456789\n";
    for (size_t i = 0; i < std::size(tabs); ++i)
        script += "'" + bin + "/CorvanOmnelDemo' /settings=" + tabs[i].argument + " '/screenshot=" + folders.Root() +
                  "/settings-" + std::to_string(i) + ".png' || echo 'run " + std::to_string(i) + " failed'\n";
    // A tab this scanner's sheet does not have is said so, and the run fails.
    script += "'" + bin + "/CorvanOmnelDemo' /settings=fullpages '/screenshot=" + folders.Root() +
              "/none.png' || echo 'absent tab refused'\n";
    ASSERT_TRUE(WriteFile(folders.Root() + "/pictures.sh", script));
    int status = -1;
    const std::string output =
        fixtures::RunCommand(kUnderSmallXvfb + "sh '" + folders.Root() + "/pictures.sh' 2>&1", &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_THAT(output, ::testing::Not(::testing::HasSubstr("failed"))) << output;
    EXPECT_THAT(output, ::testing::HasSubstr("The settings sheet of this scanner has no tab \"Full Pages\"."));
    EXPECT_THAT(output, ::testing::HasSubstr("absent tab refused"));
    EXPECT_FALSE(std::filesystem::exists(folders.Root() + "/none.png"));

    std::vector<std::string> texts;
    for (size_t i = 0; i < std::size(tabs); ++i) {
        SCOPED_TRACE(tabs[i].argument);
        const std::string file = folders.Root() + "/settings-" + std::to_string(i) + ".png";
        EXPECT_THAT(output, ::testing::HasSubstr("Screenshot: " + file));
        if (const char* keep = getenv("SORVEL_KEEP_DEMO_FILES")) {
            std::error_code ignored;
            std::filesystem::copy_file(file, std::string(keep) + "/settings-" + std::to_string(i) + ".png",
                                       std::filesystem::copy_options::overwrite_existing, ignored);
        }
        const QImage picture(QString::fromStdString(file));
        ASSERT_FALSE(picture.isNull());
        EXPECT_GE(picture.width(), 700);
        // The whole sheet, its OK and Cancel buttons at the bottom, fits the screen with room for a
        // window frame.
        EXPECT_LE(picture.width(), 1280);
        EXPECT_LE(picture.height(), 760);
        EXPECT_GT(NotBackground(picture), 0.03) << "a blank picture";
        texts.push_back(TextIn(picture));
        for (const std::string& word : tabs[i].words) EXPECT_THAT(texts.back(), ::testing::HasSubstr(word));
    }
    // Each picture shows its own tab: the cheque page's MICR group is on the Checks tab only.
    for (size_t i = 0; i < texts.size(); ++i)
        if (i != 1) {
            EXPECT_THAT(texts[i], ::testing::Not(::testing::HasSubstr("Enable MICR"))) << tabs[i].argument;
        }
}

TEST(DemoScreenshot, TheSnippetEditorOpenedFromTheCommandLineDrawsItsZoneOverAFedCheque) {
    TestFolders folders;
    WriteMachineHive(folders, {{kEngineKey + "\\Micr+Ocr", {{"AllowMissingCorvanOCR", 1u}}}});
    const std::string bin = SORVEL_DEMO_FOLDER;
    // The scanner's default cheque file: no code line (MICR off, so that no recognition library
    // is needed), a grey JPEG front at 200 dpi, one front snippet in millimetres (from the right
    // and bottom edges: the amount box), and the hopper, so that the run ends as soon as the
    // feeder is empty.
    const std::string device = folders.Data() + "/Corvan/QE123456789";
    ASSERT_TRUE(SaveChequeDefaults(device, [](_DeviceParameters& record) {
        record.MicrEnable = 0;
        record.ImgF1 = {2, 0, 200, 256, 75};
        record.FeedingMode = 0;
        record.Snippets[0] = {1, 1, 7, 37, 36, 12, 0, 0, 0, 1};
    }));
    ASSERT_TRUE(
        WriteFile(folders.Root() + "/one.deck", "cheque font=e13b codeline=\":021000021: 1234567890< 0123\"\n"));

    const std::string picture = folders.Root() + "/snippets.png";
    const std::string demo = "'" + bin + "/CorvanOmnelDemo' ";
    const std::string script =
        "export SORVEL_USB=sim SORVEL_SIM_SCANNERS='QN:123456789:deck=" + folders.Root() + "/one.deck'\n" + demo +
        "/feed /snippets '/screenshot=" + picture + "' || echo 'snippet run failed'\n" +
        // A tab without snippets says so, and the run fails (on another scanner, whose connection
        // leaves the first one's images).
        "SORVEL_SIM_SCANNERS=QN:123456780 " + demo + "/settings=machine /snippets '/screenshot=" + folders.Root() +
        "/none.png' || echo 'no editor refused'\n";
    ASSERT_TRUE(WriteFile(folders.Root() + "/snippets.sh", script));
    int status = -1;
    const std::string output =
        fixtures::RunCommand(kUnderXvfb + "sh '" + folders.Root() + "/snippets.sh' 2>&1", &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_THAT(output, ::testing::Not(::testing::HasSubstr("snippet run failed"))) << output;
    EXPECT_THAT(output, ::testing::HasSubstr("Screenshot: " + picture));
    EXPECT_THAT(output, ::testing::HasSubstr("The tab \"Machine\" has no snippet editor."));
    EXPECT_THAT(output, ::testing::HasSubstr("no editor refused"));
    EXPECT_FALSE(std::filesystem::exists(folders.Root() + "/none.png"));
    std::string images;
    for (const auto& entry : std::filesystem::directory_iterator(device + "/Images"))
        images += entry.path().filename().string() + " ";
    EXPECT_THAT(images, ::testing::HasSubstr("Doc000001_Front1.jpg")) << "the cheque the editor shows";

    if (const char* keep = getenv("SORVEL_KEEP_DEMO_FILES")) {
        std::error_code ignored;
        std::filesystem::copy_file(picture, std::string(keep) + "/snippet-editor-xvfb.png",
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
    const QImage image(QString::fromStdString(picture));
    ASSERT_FALSE(image.isNull());
    // The zone's blue frame over the cheque's grey paper.
    EXPECT_GT(Share(image, ZoneFrame), 0.0005) << "the zone's frame";
    EXPECT_GT(Share(image, GreyPaper), 0.05) << "the cheque's grey paper";
}

// The lines of the demo's deck that print a code line, without their blanks as the engine
// gives them, and their faults.
struct DeckLine {
    std::string codeline;
    std::string fault;  // the fault= setting, empty for none
    bool damaged;       // its magnetic ink is smeared: the line is a reject
};

std::vector<DeckLine> DemoDeck(const std::string& deck) {
    std::vector<DeckLine> lines;
    std::istringstream text(ReadFile(deck));
    for (std::string line; std::getline(text, line);) {
        const size_t at = line.find("codeline=\"");
        if (line.empty() || line[0] == '#' || at == std::string::npos) continue;
        DeckLine d;
        d.codeline = line.substr(at + 10, line.find('"', at + 10) - at - 10);
        d.codeline.erase(std::remove(d.codeline.begin(), d.codeline.end(), ' '), d.codeline.end());
        if (const size_t fault = line.find("fault="); fault != std::string::npos)
            d.fault = line.substr(fault + 6, line.find(' ', fault) - fault - 6);
        d.damaged = line.find("damage=") != std::string::npos;
        lines.push_back(d);
    }
    return lines;
}

// The newest file of a folder whose name begins with `prefix`.
std::string Newest(const std::string& folder, const std::string& prefix) {
    std::filesystem::path newest;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0 &&
            (newest.empty() || entry.last_write_time() > std::filesystem::last_write_time(newest)))
            newest = entry.path();
    return newest.string();
}

// The main job scripts/demo with `arguments`, as a user starts it without a display, on the
// programs already built, its files in `run`: what it printed.
std::string RunMainJob(const std::string& run, const std::string& arguments, int* status) {
    return fixtures::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 SORVEL_DEMO_FOLDER='" +
                                    run + "' '" SORVEL_SOURCE_DIR "/scripts/demo' " + arguments +
                                    " --use-build '" SORVEL_BUILD_DIR "' 2>&1",
                                status);
}

// The main job as a user starts it without a display, on the programs already built: it feeds
// the shipped deck in hopper mode, recovers from the faults the deck plans, prints what the page
// saw and leaves a picture of the page whose texts (the tree's code lines and the jam, the
// counters, the status) tesseract reads.
TEST(DemoScript, TheMainJobFeedsItsDeckAndTellsWhatThePageSaw) {
    TestFolders folders;
    const std::string run = folders.Root() + "/run";
    int status = -1;
    const std::string output = RunMainJob(run, "", &status);
    ASSERT_EQ(status, 0) << output;
    const std::vector<DeckLine> deck = DemoDeck(SORVEL_SOURCE_DIR "/demo/cheques.deck");
    ASSERT_GE(deck.size(), 8u);

    // The summary: every document fed ended, the reject, each planned fault with its text, the
    // hopper's end, no fault; then where the picture and the files are.
    EXPECT_THAT(output, ::testing::Not(::testing::HasSubstr("Fault: "))) << output;
    std::smatch documents;
    ASSERT_TRUE(std::regex_search(output, documents, std::regex(R"(Documents: (\d+) fed[^,]*, (\d+) ended)")));
    EXPECT_EQ(documents[1], documents[2]) << "every document fed ended";
    EXPECT_THAT(output, ::testing::HasSubstr(" read, 1 rejected")) << output;
    EXPECT_THAT(output, ::testing::HasSubstr("ERR: TRANSPORT ERR - DOC LOST - Pass 04 - Sensor 01 (device error 7, "
                                             "planned: jam@fed)"));
    EXPECT_THAT(output,
                ::testing::HasSubstr("ERR: TRANSPORT ERR - MULTIPLE FEED DETECTED - Pass 19 - Sensor 01 (device "
                                     "error 7, planned: doublefeed)"));
    for (const DeckLine& line : deck) {
        if (!line.fault.empty()) {
            EXPECT_THAT(output, ::testing::HasSubstr("planned: " + line.fault + ")"));
        }
    }
    EXPECT_THAT(output, ::testing::HasSubstr("Device Error: Feeder Empty (device error 30, the end of a hopper run)"));
    const std::string picture = run + "/demo-page.png";
    const std::string device = run + "/data/Corvan/QE123456789/";
    EXPECT_THAT(output, ::testing::HasSubstr("Screenshot: " + picture));
    EXPECT_THAT(output, ::testing::HasSubstr("Output folder: " + device));

    // The tree as the run saved it: each cheque the deck lets through with its code line, and
    // those that completed with their front and rear images; the reject's line with the reject
    // symbol; the jam's text in the line of each cheque it stopped (a double feed names its
    // cheques only when they were on their way: on a slow machine it names none).
    const std::string log = ReadFile(Newest(device + "Log", "DOCLog_"));
    for (const DeckLine& line : deck) {
        SCOPED_TRACE(line.codeline);
        const size_t at = log.find(" - " + line.codeline);
        if (line.damaged) {
            EXPECT_EQ(at, std::string::npos) << "read as printed";
            continue;
        }
        // A cheque stopped as it was fed has no code line; a double-fed one may have had it read.
        if (!line.fault.empty()) continue;
        ASSERT_NE(at, std::string::npos) << log;
        const std::string document = log.substr(at, log.find("\n\n", at) - at);
        if (document.substr(0, document.find('\n')).find("EXCEPTION") != std::string::npos) continue;
        EXPECT_THAT(document, ::testing::HasSubstr("F1:"));
        EXPECT_THAT(document, ::testing::HasSubstr("R1:"));
    }
    EXPECT_THAT(log, ::testing::ContainsRegex("- Doc[0-9]{6} - [^\n]*\\?[^\n]*\n  DocType : CHEQUE"));
    EXPECT_THAT(log, ::testing::ContainsRegex("- Doc[0-9]{6}[^\n]* - EXCEPTION: ERR: TRANSPORT ERR - DOC LOST"));

    // The scanner's features as the page read them when it connected (its message list): the
    // rear camera, the two pockets, the image-quality tests and the card feeder.
    const std::string messages = ReadFile(Newest(device + "Log", "APILog_"));
    for (const char* feature : {"DEVICE_FEATURE_IMAGE_REAR : 1", "DEVICE_FEATURE_POCKETS : 2", "DEVICE_FEATURE_IQA : 1",
                                "DEVICE_FEATURE_CARDS : 1"})
        EXPECT_THAT(messages, ::testing::HasSubstr(feature));

    if (const char* keep = getenv("SORVEL_KEEP_DEMO_FILES")) {
        std::error_code ignored;
        std::filesystem::copy_file(picture, std::string(keep) + "/demo-page.png",
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
    const QImage image(QString::fromStdString(picture));
    ASSERT_FALSE(image.isNull());
    ASSERT_GE(image.width(), 800);
    // The page's texts: the last cheques' code lines in the tree, the jam in its cheque's line,
    // the reject counter and the state of a scanner on line again.
    const std::string text = TextIn(image);
    // (their account numbers: tesseract can take the symbol before the routing number for a digit).
    for (size_t i = deck.size() - 2; i < deck.size(); ++i) {
        const std::string& line = deck[i].codeline;
        const size_t account = line.find(':', 1) + 1;
        EXPECT_THAT(text, ::testing::HasSubstr(line.substr(account, line.find('<') - account))) << text;
    }
    EXPECT_THAT(text, ::testing::HasSubstr("TRANSPORT ERR - DOC LOST")) << text;
    EXPECT_THAT(text, ::testing::HasSubstr("Rejects: 1")) << text;
    EXPECT_THAT(text, ::testing::HasSubstr("ONLINE")) << text;
    // The main preview across the top holds a cheque: printing on a light paper.
    const int w = image.width(), h = image.height();
    const double preview = DarkShare(image, QRect(w / 10, h / 10, w * 8 / 10, h * 4 / 10));
    EXPECT_GT(preview, 0.01);
    EXPECT_LT(preview, 0.5);
}

// The main job pointed at a scanner fed by hand (a Halvo scanner, a page scanner): its page
// cannot free the track, so the run ends at the deck's first planned fault, the jam as a cheque
// is fed: the cheques before it are kept, the jammed one ends with the jam's exception, those
// from it on are left in the scanner, and the run has no fault of its own.
struct HandFedRun {
    const char* family;        // the code of scripts/demo --scanner
    const char* deviceFolder;  // the scanner's folder under the data folder's Corvan/
    bool readsCodeLines;       // the standard record of the page the device is given reads them
};
std::ostream& operator<<(std::ostream& out, const HandFedRun& r) { return out << r.family; }

class DemoScriptByHand : public ::testing::TestWithParam<HandFedRun> {};

TEST_P(DemoScriptByHand, ARunEndsAtTheDecksJamWithTheChequesBeforeItKept) {
    const HandFedRun r = GetParam();
    TestFolders folders;
    const std::string run = folders.Root() + "/run";
    int status = -1;
    const std::string output = RunMainJob(run, std::string("--scanner ") + r.family, &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_THAT(output, ::testing::Not(::testing::HasSubstr("Fault: "))) << output;
    const std::vector<DeckLine> deck = DemoDeck(SORVEL_SOURCE_DIR "/demo/cheques.deck");
    size_t jam = 0;
    while (jam < deck.size() && deck[jam].fault != "jam@fed") ++jam;
    ASSERT_LT(jam, deck.size());
    const std::string taken = std::to_string(jam + 1);
    EXPECT_THAT(output,
                ::testing::HasSubstr("Documents: " + taken + " fed (1 of them named by an exception only), " + taken +
                                     " ended (" + std::to_string(jam) + " completed, 1 in exceptions)"));
    EXPECT_THAT(output, ::testing::HasSubstr("Doc " + taken + ": ERR: DOC LOST"));
    EXPECT_THAT(output, ::testing::HasSubstr("planned: jam@fed)"));
    EXPECT_THAT(output, ::testing::HasSubstr("Left in the scanner: the deck's documents from its row " +
                                             std::to_string(jam + 1) + " on"));
    const std::string folder = run + "/data/Corvan/" + r.deviceFolder;
    const std::string log = ReadFile(Newest(folder + "/Log", "DOCLog_"));
    for (size_t i = 0; i < jam; ++i) {
        char item[32];
        std::snprintf(item, sizeof item, "- Doc%06zu", i + 1);
        EXPECT_THAT(log, ::testing::HasSubstr(item)) << log;
        if (r.readsCodeLines && !deck[i].damaged) {
            EXPECT_THAT(log, ::testing::HasSubstr(" - " + deck[i].codeline)) << log;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, DemoScriptByHand,
                         ::testing::Values(HandFedRun{"HV", "HV123456789", true},
                                           HandFedRun{"A4", "LX-A4Pg123456789", false}),
                         [](const ::testing::TestParamInfo<HandFedRun>& info) { return info.param.family; });

// The automatic run of the main job on a scanner whose deck jams where the deck the run was told
// of plans nothing: the run ends with 1, naming the exception it did not expect with its text,
// and still leaves its picture.
TEST(DemoScript, AnExceptionTheDeckDoesNotPlanFailsTheRunAndIsNamed) {
    TestFolders folders;
    WriteMachineHive(folders, {{kEngineKey + "\\Micr+Ocr", {{"AllowMissingCorvanOCR", 1u}}}});
    const std::string cheques =
        "cheque font=e13b codeline=\":021000021: 1234567890< 0123\"\n"
        "cheque font=e13b codeline=\":011000015: 0004417293< 1047\"";
    ASSERT_TRUE(WriteFile(folders.Root() + "/planned.deck", cheques + "\n"));
    ASSERT_TRUE(WriteFile(folders.Root() + "/jams.deck", cheques + " fault=jam@fed\n"));
    const std::string picture = folders.Root() + "/page.png";
    int status = -1;
    const std::string output = fixtures::RunCommand(
        kUnderXvfb + "env SORVEL_USB=sim SORVEL_SIM_SCANNERS='QN:123456789:deck=" + folders.Root() +
            "/jams.deck' '" SORVEL_DEMO_FOLDER "/CorvanOmnelDemo' /feed /hopper '/deck=" + folders.Root() +
            "/planned.deck' '/screenshot=" + picture + "' 2>&1",
        &status);
    EXPECT_NE(status, 0) << output;
    EXPECT_THAT(output, ::testing::HasSubstr("ERR: TRANSPORT ERR - DOC LOST - Pass 04 - Sensor 01 (device error 7, "
                                             "not planned)"));
    EXPECT_THAT(output, ::testing::ContainsRegex("Fault: an exception the deck does not plan: ERR: TRANSPORT ERR - "
                                                 "DOC LOST - Pass 04 - Sensor 01 \\(device error 7, Doc [0-9, ]*2"));
    EXPECT_THAT(output, ::testing::HasSubstr("Fault: the feeding ended in an exception it did not recover from: ERR: "
                                             "TRANSPORT ERR - DOC LOST"));
    EXPECT_THAT(output, ::testing::HasSubstr("Screenshot: " + picture));
}

TEST(DemoScript, AFamilyWithoutItsEngineIsToldSo) {
    int status = -1;
    const std::string script = "'" SORVEL_SOURCE_DIR "/scripts/demo' --use-build '" SORVEL_BUILD_DIR "'";
    std::string output = fixtures::RunCommand(script + " --scanner tk 2>&1", &status);
    EXPECT_EQ(status, 2 << 8) << output;
    EXPECT_THAT(output, ::testing::HasSubstr("the Tavik engine is not built yet"));
    output = fixtures::RunCommand(script + " --scanner XY 2>&1", &status);
    EXPECT_EQ(status, 2 << 8) << output;
    EXPECT_THAT(output, ::testing::HasSubstr("no scanner family \"XY\"; families: QN (Quirn)"));
}

}  // namespace
}  // namespace sorvel::test
