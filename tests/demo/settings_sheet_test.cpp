// The settings sheet: the tabs of six device profiles and their names, the parameter-file
// buttons on each kind of tab, the default files and the family's file dialog.
#include <gmock/gmock.h>

#include "model/DeviceFeatures.h"
#include "platform/user_prompt.h"
#include "settings/SettingsSheet.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

using demo::SettingsTab;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// One row of the tab test: what is written into a fresh sheet, and the tabs expected from it, left
// to right. A feature that the row leaves out keeps the value a new sheet gives it.
struct Profile {
    const char* name;
    int32_t deviceCode;
    std::vector<int> features;  // FeatureIndex values that are present
    bool recognitionEngine;
    std::vector<SettingsTab> tabs;
};

class TabList : public ::testing::TestWithParam<Profile> {};

// Device code, features and engine flag are set before AddPages, which chooses the tabs from them.
// The Machine tab is added separately and comes first.
TEST_P(TabList, ShowsTheTabsTheDeviceSupportsInOrder) {
    const Profile& p = GetParam();
    auto sheet = std::make_unique<demo::CSettingsSheet>();
    sheet->Block(demo::KindCheque).DeviceCode = p.deviceCode;
    for (int f : p.features) sheet->Features()[static_cast<size_t>(f)] = 1;
    sheet->SetRecognitionEngine(p.recognitionEngine);
    sheet->AddPage(SettingsTab::Machine);
    // The result counts the Machine page that was already there: for the Lorix row it is 4 (M, C,
    // X, E), although this call adds three tabs.
    EXPECT_EQ(sheet->AddPages(0), static_cast<int>(p.tabs.size()));
    EXPECT_THAT(sheet->Tabs(), ElementsAreArray(p.tabs));
    // Showing the sheet again gives the same tabs, not a second set.
    sheet->RemovePages(0);
    // RemovePages leaves the Machine page in place, so AddPages can be repeated below without
    // another AddPage.
    EXPECT_THAT(sheet->Tabs(), ElementsAreArray({SettingsTab::Machine}));
    sheet->AddPages(0);
    EXPECT_THAT(sheet->Tabs(), ElementsAreArray(p.tabs));
}

using demo::FeatCards;
using demo::FeatCheques;
using demo::FeatImageFront;
using demo::FeatImageRear;
using demo::FeatIqa;
using demo::FeatPages;
constexpr SettingsTab M = SettingsTab::Machine, C = SettingsTab::Cheques, P = SettingsTab::FullPages,
                      R = SettingsTab::RigidCards, Q = SettingsTab::Iqa, X = SettingsTab::Extras,
                      E = SettingsTab::Extended;

// The rows separate the conditions for a tab. Q needs the IQA feature, an image side and the
// recognition engine together: Tavik has the first two but no engine and gets no Q, while Sorvel1
// gets it with a rear image alone. E is absent for codes 4 and 5. The row's name becomes part of
// the test's name, so it must be unique and hold nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Devices, TabList,
    ::testing::Values(
        Profile{"Lorix", 0, {FeatCheques, FeatImageFront}, false, {M, C, X, E}},
        Profile{"Sorvel1", 1, {FeatCheques, FeatIqa, FeatImageRear}, true, {M, C, Q, X, E}},
        Profile{"Halvo", 3, {FeatCheques, FeatCards, FeatImageFront}, false, {M, C, R, X, E}},
        Profile{"Tavik", 4, {FeatCheques, FeatCards, FeatPages, FeatIqa, FeatImageFront}, false, {M, C, P, R, X}},
        Profile{"LxA4Pg", 5, {FeatPages, FeatImageFront}, true, {M, P, X}},
        Profile{"Quirn", 7, {FeatCheques, FeatCards, FeatPages, FeatIqa, FeatImageFront}, true, {M, C, P, R, Q, X, E}},
        // Image-quality tests need an image side as well.
        Profile{"QuirnWithoutImages", 7, {FeatCheques, FeatIqa}, true, {M, C, X, E}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FilterCase {
    int32_t code;
    const char* folder;
    const char* filter;
    const char* extension;
};

// Case and blanks are ignored in the match, so "Rigid Documents" and "RIGIDDOCUMENTS" both give
// RigidCards. An empty or unknown title gives nullopt, not some fallback tab.
TEST(TabNames, AreFoundInAnyCaseWithOrWithoutTheirBlanks) {
    const std::pair<const char*, std::optional<SettingsTab>> cases[] = {
        {"Checks", SettingsTab::Cheques},
        {"checks", SettingsTab::Cheques},
        {"Rigid Documents", SettingsTab::RigidCards},
        {"RIGIDDOCUMENTS", SettingsTab::RigidCards},
        {"full pages", SettingsTab::FullPages},
        {"IQA", SettingsTab::Iqa},
        {"Extended parameters", SettingsTab::Extended},
        {"Machine", SettingsTab::Machine},
        {"Extras", SettingsTab::Extras},
        {"Cheques", std::nullopt},  // the code's name, not the tab's
        {"Snippets", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [title, tab] : cases) EXPECT_EQ(demo::TabNamed(title), tab) << title;
}

// Codes 0 and 1 share one folder, filter and extension. Code 6 has its own set, although its
// filter text also begins with the family name of code 3.
TEST(IniFileFilter, NamesEachFamilysFolderFilterAndExtension) {
    const FilterCase cases[] = {
        {0, "LxConfig", "Lorix Ini File(*.lxini)", "lxini"},
        {1, "LxConfig", "Lorix Ini File(*.lxini)", "lxini"},
        {2, "PbConfig", "Pemba Ini File(*.pbini)", "pbini"},
        {3, "HvConfig", "Halvo Ini File(*.hvini)", "hvini"},
        {4, "TkConfig", "Tavik Ini File(*.tkini)", "tkini"},
        {5, "LX-A4PgConfig", "LX-A4Pg Ini File(*.lxa4ini)", "lxa4ini"},
        {6, "JrConfig", "Halvo Junior Ini File(*.jrini)", "jrini"},
        {7, "RvConfig", "Rv Ini File(*.rvini)", "rvini"},
    };
    for (const FilterCase& c : cases) {
        const demo::IniFileFilter f = demo::CSettingsSheet::GetIniFileFilter(c.code);
        EXPECT_EQ(f.folder, c.folder) << c.code;
        EXPECT_EQ(f.filter, c.filter) << c.code;
        EXPECT_EQ(f.extension, c.extension) << c.code;
    }
}

// A sheet of a Quirn device with every tab, its file dialogs answered by the test and its
// messages collected.
class SheetButtons : public ::testing::Test {
protected:
    // The device code and the features have to be in place before AddPages, because the tabs
    // follow from them. The two callbacks come last and are used when a button is pressed.
    SheetButtons() {
        sheet->Block(demo::KindCheque).DeviceCode = 7;
        // The default files are looked for directly under this folder, for example
        // PAGEdefParameters.dfs in the test's root. A path longer than the field would be cut off,
        // but still terminated.
        std::snprintf(sheet->Block(demo::KindCheque).DeviceFolder, demo::kPathChars, "%s/", folders.Root().c_str());
        for (int f : {FeatCheques, FeatCards, FeatPages}) sheet->Features()[static_cast<size_t>(f)] = 1;
        sheet->Extended() = demo::PageDefaultExtendedParms();
        sheet->AddPage(SettingsTab::Machine);
        sheet->AddPages(0);
        // The callback reads the answer when the dialog is asked for, so a test can change it
        // between two presses. An unset answer stands for Cancel.
        sheet->SetFileDialog([this](const demo::FileDialogRequest& request) -> std::optional<std::string> {
            requests.push_back(request);
            return answer;
        });
        // The mask keeps the icon bits of the message box type, so the buttons chosen do not
        // matter: MB_OK | MB_ICONERROR is 0x10 and gets the suffix, while a warning icon gives
        // 0x30 and does not.
        platform::SetPrompter([this](HWND, const std::string& text, const std::string& caption, UINT type) {
            messages.push_back(caption + ": " + text + ((type & 0xF0) == MB_ICONERROR ? " (error)" : ""));
            return IDOK;
        });
    }
    // The prompter is set through a free function and holds a pointer to this fixture, so it has
    // to be taken out before the fixture is gone.
    ~SheetButtons() override { platform::SetPrompter({}); }
    void Press(void (demo::CSettingsSheet::*button)()) { (sheet.get()->*button)(); }

    TestFolders folders;
    // Built after the folders and before the constructor's body, which uses both.
    std::unique_ptr<demo::CSettingsSheet> sheet = std::make_unique<demo::CSettingsSheet>();
    std::optional<std::string> answer;
    std::vector<demo::FileDialogRequest> requests;
    std::vector<std::string> messages;
};

// The refusal has to come before the dialog: the answer names a real path, so a save that went
// ahead would show up as a request and as a file.
TEST_F(SheetButtons, OnTabsWithoutDocumentParametersEachButtonOnlySaysSo) {
    for (int active : {demo::ActiveIqa, demo::ActiveExtended, demo::ActiveExtras, demo::ActiveMachine}) {
        // Messages are cleared for each tab, but requests are not, so the check after the loop
        // covers all 16 presses.
        messages.clear();
        sheet->ActiveKindCell() = active;
        answer = folders.Root() + "/never.rvini";
        for (auto button : {&demo::CSettingsSheet::OnSave, &demo::CSettingsSheet::OnLoad,
                            &demo::CSettingsSheet::OnLoadDefs, &demo::CSettingsSheet::OnSaveDefs})
            Press(button);
        EXPECT_THAT(messages, ElementsAreArray({
                                  "Corvan OmnelDemo: No parameters can be saved for this tab. (error)",
                                  "Corvan OmnelDemo: No parameters can be loaded for this tab. (error)",
                                  "Corvan OmnelDemo: No parameters can be loaded for this tab. (error)",
                                  "Corvan OmnelDemo: No parameters can be saved for this tab. (error)",
                              }))
            << active;
    }
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(ReadFile(folders.Root() + "/never.rvini"), "");
}

TEST_F(SheetButtons, SaveAndLoadGoThroughTheFamilysDialogAndTheActiveKind) {
    sheet->ActiveKindCell() = demo::ActiveCards;
    sheet->Record(demo::KindCard).ImgF1 = {3, 0, 300, 256, 0};
    // A negative value shows that the sign survives the way through the file.
    sheet->Block(demo::KindCard).REARBrightness = -12;
    const std::string path = folders.Root() + "/cards.rvini";
    answer = path;
    Press(&demo::CSettingsSheet::OnSave);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].save);
    EXPECT_THAT(requests[0].folder, HasSubstr("/Corvan/RvConfig"));
    EXPECT_EQ(requests[0].filter, "Rv Ini File(*.rvini)");
    EXPECT_EQ(requests[0].extension, "rvini");
    EXPECT_THAT(ReadFile(path), HasSubstr("[CARD_IMAGE_FRONT1]"));

    // Both values are wiped, so the ones found after loading can only come from the file.
    sheet->Record(demo::KindCard).ImgF1 = {};
    sheet->Block(demo::KindCard).REARBrightness = 0;
    Press(&demo::CSettingsSheet::OnLoad);
    EXPECT_FALSE(requests.back().save);
    EXPECT_EQ(sheet->Record(demo::KindCard).ImgF1.Resolution, 300u);
    EXPECT_EQ(sheet->Block(demo::KindCard).REARBrightness, -12);
    // The streamed text is evaluated only when the check fails, and then there is a first message
    // to show.
    EXPECT_TRUE(messages.empty()) << messages.front();

    // Cancel in the dialog does nothing.
    answer.reset();
    // 600 differs from the 300 in the file, so a load that went on after Cancel would be noticed.
    sheet->Record(demo::KindCard).ImgF1.Resolution = 600;
    Press(&demo::CSettingsSheet::OnLoad);
    EXPECT_EQ(sheet->Record(demo::KindCard).ImgF1.Resolution, 600u);
}

// The first press finds no file: the record falls back to format 0 and resolution 200, and the
// user is told. The second half saves, which creates the file in the device folder.
TEST_F(SheetButtons, TheDefaultFilesLiveInTheDeviceFolderAndAMissingOneGivesTheReadingDefaults) {
    sheet->ActiveKindCell() = demo::ActivePages;
    sheet->Record(demo::KindPage).ImgF1 = {2, 0, 300, 256, 75};
    Press(&demo::CSettingsSheet::OnLoadDefs);
    EXPECT_EQ(sheet->Record(demo::KindPage).ImgF1.Format, 0u);
    EXPECT_EQ(sheet->Record(demo::KindPage).ImgF1.Resolution, 200u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr("PAGEdefParameters.dfs: the file cannot be read"));

    // The failed load replaced the record, so it is filled again before saving.
    sheet->Record(demo::KindPage).ImgF1 = {2, 0, 300, 256, 75};
    Press(&demo::CSettingsSheet::OnSaveDefs);
    EXPECT_THAT(ReadFile(folders.Root() + "/PAGEdefParameters.dfs"), HasSubstr("[PAGE_IMAGE_FRONT1]"));
    EXPECT_TRUE(requests.empty()) << "no dialog for the default files";
}

TEST_F(SheetButtons, AFileThatCannotBeWrittenIsSaid) {
    sheet->ActiveKindCell() = demo::ActiveCheques;
    // The parent folder does not exist, so the dialog is answered normally and the failure comes
    // when the file is opened.
    answer = folders.Root() + "/no such folder/cheques.rvini";
    Press(&demo::CSettingsSheet::OnSave);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr("cannot be written"));
}

// Removing the tab leaves the active kind free to name it still. Both the dialog route and the
// default-file route must then stop silently, unlike the tabs without document parameters, which
// show an error.
TEST_F(SheetButtons, AKindWhoseTabIsNotInTheSheetDoesNothing) {
    sheet->RemoveSettingsPage(SettingsTab::RigidCards);
    sheet->ActiveKindCell() = demo::ActiveCards;
    answer = folders.Root() + "/cards.rvini";
    Press(&demo::CSettingsSheet::OnSave);
    Press(&demo::CSettingsSheet::OnLoadDefs);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace sorvel::test
