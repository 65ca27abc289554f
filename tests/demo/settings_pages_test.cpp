// The settings sheet's Machine, Extended parameters, image-quality and Extras pages over the
// recording API: what they show for each device, what their edits store and give back.
#include <gmock/gmock.h>

#include "FakeDeviceApi.h"
#include "model/DeviceFeatures.h"
#include "platform/user_prompt.h"
#include "settings/ExtendedParmsPage.h"
#include "settings/ExtraPage.h"
#include "settings/IqaPage.h"
#include "settings/MachinePage.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// ---- Machine page ----

struct MachineCase {
    const char* name;
    uint32_t deviceType;
    std::map<uint32_t, uint32_t> features;
    std::vector<std::string> failing;  // API functions that answer 0
    const char *model, *serial, *api, *engine, *driver, *firmware;
    int engineType;
};

class MachineTexts : public ::testing::TestWithParam<MachineCase> {};

TEST_P(MachineTexts, NameTheModelAndTheReleases) {
    const MachineCase& c = GetParam();
    FakeDeviceApi api;
    api.features = c.features;
    api.features[0] = c.deviceType;
    for (const std::string& f : c.failing) api.SetResult(f, 0);
    int active = -1;
    demo::CSettingsMachinePage page(active);
    page.SetDeviceId(3);
    page.OnInitDialog(api);
    EXPECT_EQ(page.Model(), c.model);
    EXPECT_EQ(page.Serial(), c.serial);
    EXPECT_EQ(page.ApiRelease(), c.api);
    EXPECT_EQ(page.EngineRelease(), c.engine);
    EXPECT_EQ(page.DriverRelease(), c.driver);
    EXPECT_EQ(page.Firmware(), c.firmware);
    EXPECT_EQ(page.EngineType(), c.engineType);
    const size_t asked = api.Count("GetEngineApiRelease(" + std::to_string(c.engineType) + ")");
    EXPECT_EQ(asked, c.engineType >= 0 ? 1u : 0u);
    page.OnSetActive();
    EXPECT_EQ(active, 6);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, MachineTexts,
    ::testing::Values(
        MachineCase{"Quirn", 7, {}, {}, "Quirn", "123456789", "3.0.0.1", "2.1.0.7", "1.4.0.0", "5.2.1.3", 6},
        MachineCase{"MyLorix", 0, {}, {}, "MyLorix", "123456789", "3.0.0.1", "2.1.0.7", "1.4.0.0", "5.2.1.3", 0},
        MachineCase{"Sorvel1", 1, {{7, 2}}, {}, "Sorvel 1", "123456789", "3.0.0.1", "2.1.0.7", "1.4.0.0", "5.2.1.3", 0},
        MachineCase{
            "LorixFeeder1", 1, {{7, 1}}, {}, "Lorix", "123456789", "3.0.0.1", "2.1.0.7", "1.4.0.0", "5.2.1.3", 0},
        MachineCase{"Halvo", 3, {}, {}, "Halvo", "123456789", "3.0.0.1", "2.1.0.7", "1.4.0.0", "5.2.1.3", 2},
        MachineCase{"LxA4Pg", 5, {}, {}, "LX-A4Pg", "123456789", "3.0.0.1", "2.1.0.7", "1.4.0.0", "5.2.1.3", 4},
        MachineCase{"UnknownType", 8, {}, {}, "Unknown", "123456789", "3.0.0.1", "Unknown", "1.4.0.0", "5.2.1.3", -1},
        MachineCase{"FailedQueries",
                    4,
                    {},
                    {"SrApiGetVersion", "GetEngineApiRelease", "GetDriverRelease", "GetFwVersion"},
                    "Tavik",
                    "123456789",
                    "Unknown",
                    "Unknown",
                    "Unknown",
                    "Unknown",
                    3},
        MachineCase{"TypeUnreadable",
                    7,
                    {},
                    {"GetDeviceFeature"},
                    "XXXX",
                    "XXXXXXXXXX",
                    "X.X.X.X",
                    "X.X.X.X",
                    "X.X.X.X",
                    "X.X.X.X",
                    -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MachineOptions, JoinTheWordsOfTheFlagsPresent) {
    int active = 0;
    demo::CSettingsMachinePage page(active);
    const std::tuple<bool, bool, bool, const char*> cases[] = {
        {true, true, true, "US DFD - Mag Card Reader - Franking"},
        {false, true, false, "Mag Card Reader"},
        {false, false, true, "Franking"},
        {true, false, true, "US DFD - Franking"},
        {false, false, false, ""}};
    for (const auto& [dfd, card, franking, text] : cases) {
        page.SetOptions(dfd, card, franking);
        EXPECT_EQ(page.OptionsText(), text);
    }
}

_AParameter Parameter(const char* description, uint16_t actual, uint16_t low, uint16_t high) {
    _AParameter p{};
    std::snprintf(p.description, sizeof p.description, "%s", description);
    std::snprintf(p.unit, sizeof p.unit, "ms");
    p.actual = actual;
    p.defaultValue = 5;
    p.minimum = low;
    p.maximum = high;
    return p;
}

TEST(MachineParameters, TheEditedActualValueGoesBackCutTo16BitsAndOnlyIntoItsRow) {
    int active = 0;
    demo::CSettingsMachinePage page(active);
    std::vector<_AParameter> records = {Parameter("Feed delay", 10, 0, 100), Parameter("Gap", 20, 0, 50),
                                        Parameter("Speed", 30, 1, 9), Parameter("Threshold", 40, 0, 999)};
    page.SetFwParams(4, &records);
    ASSERT_TRUE(page.ListShown());
    EXPECT_THAT(page.Rows()[1], ElementsAre("1", "Gap", "20", "ms", "0", "50", "5"));
    const std::pair<const char*, uint16_t> typed[] = {{"70000", 4464}, {"12abc", 12}, {"", 0}, {" -1", 65535}};
    for (const auto& [text, stored] : typed) {
        page.SelectRow(3);
        EXPECT_EQ(page.ValueText(), page.Rows()[3][2]);
        EXPECT_TRUE(page.ValueEnabled());
        page.EditValue(text);
        page.OnKillActive();
        EXPECT_EQ(records[3].actual, stored) << text;
    }
    EXPECT_EQ(records[0].actual, 10);
    EXPECT_EQ(records[2].actual, 30);
    EXPECT_THAT(page.Rows()[2], ElementsAre("2", "Speed", "30", "ms", "1", "9", "5"));
}

TEST(MachineParameters, WithoutAListNothingIsShownOrWritten) {
    int active = 0;
    demo::CSettingsMachinePage page(active);
    page.SetFwParams(-1, nullptr);
    EXPECT_FALSE(page.ListShown());
    page.OnKillActive();
    EXPECT_TRUE(page.Rows().empty());
}

TEST(MachineHistory, IsSavedBelowTheDeviceFolderAndTheFolderOpened) {
    TestFolders folders;
    FakeDeviceApi api;
    api.features[0] = 7;
    api.serialText = "A123";
    int active = 0;
    demo::CSettingsMachinePage page(active);
    std::vector<std::string> opened;
    page.SetFolderOpener([&](const std::string& folder) { opened.push_back(folder); });
    page.SetDeviceFolder(folders.Root());
    page.SetHistoricalText("Documents\t1200\r\nJams\t3\r\n");
    page.OnInitDialog(api);
    ASSERT_TRUE(page.SaveHistoricalData());
    ASSERT_TRUE(page.SaveHistoricalData()) << "a second save replaces the file";
    const std::string path = folders.Root() + "/Log/A123_HIST.txt";
    EXPECT_EQ(page.HistoricalFilePath(), path);
    EXPECT_EQ(ReadFile(path), "Corvan Quirn Scanner Historical Data\nA123\nDocuments\t1200\r\nJams\t3\r\n");
    EXPECT_THAT(opened, ElementsAre(folders.Root() + "/Log", folders.Root() + "/Log"));
}

TEST(MachineHistory, ASerialThatWouldNameAnotherPathWritesNothing) {
    TestFolders folders;
    FakeDeviceApi api;
    api.features[0] = 7;
    api.serialText = "../../x";
    int active = 0;
    demo::CSettingsMachinePage page(active);
    bool opened = false;
    page.SetFolderOpener([&](const std::string&) { opened = true; });
    page.SetDeviceFolder(folders.Root() + "/device");
    page.OnInitDialog(api);
    EXPECT_FALSE(page.SaveHistoricalData());
    EXPECT_FALSE(opened);
    EXPECT_EQ(ReadFile(folders.Root() + "/x_HIST.txt"), "");
}

// ---- Extended parameters page ----

demo::ExtendedParmsRecord Words(std::initializer_list<std::pair<int, uint32_t>> set) {
    demo::ExtendedParmsRecord record = demo::PageDefaultExtendedParms();
    for (auto [word, value] : set) record.words[static_cast<size_t>(word)] = value;
    return record;
}

TEST(ExtendedPage, GivesBackTheMoneyOrderTypeAsTenAndAnOutOfRangeBackgroundRemovalAsZero) {
    const std::tuple<uint32_t, uint32_t, uint32_t, uint32_t> cases[] = {
        // stored type, stored removal, type given back, removal given back
        {11, 0xFFFFFFFFu, 10, 0xFFFFFFFFu},
        {3, 101, 3, 0},
        {10, 100, 10, 100},
        {0, 0, 0, 0}};
    for (const auto& [type, removal, givenType, givenRemoval] : cases) {
        demo::CSettingsExtendedParmsPage page;
        page.SetDeviceType(7);
        page.TakeExtendedParms(Words({{14, type}, {12, removal}}));
        page.OnInitDialog();
        page.OnShow();
        EXPECT_EQ(page.MoneyOrderList()[static_cast<size_t>(page.MoneyOrderSelection())],
                  demo::CSettingsExtendedParmsPage::MoneyOrderTypes()[givenType]);
        demo::ExtendedParmsRecord back;
        page.GiveExtendedParms(back);
        EXPECT_EQ(back.words[14], givenType);
        EXPECT_EQ(back.words[12], givenRemoval);
    }
}

struct RangeCase {
    int word;
    const char* text;
    const char* refusal;  // null: accepted
};

TEST(ExtendedPage, RefusesEditsOutsideTheirRangesAndKeepsThePage) {
    const RangeCase cases[] = {
        {5, "9", "Enter an integer between 10 and 50."},
        {5, "51", "Enter an integer between 10 and 50."},
        {5, "10", nullptr},
        {5, "50", nullptr},
        {4, "201", "Enter an integer between 0 and 200."},
        {7, "79", "Enter an integer between 80 and 3048."},
        {7, "3048", nullptr},
        {10, "abc", "Enter an integer."},
        {11, "200", nullptr},
        {12, "-1", nullptr},
        {12, "250", nullptr},  // not checked here; given back as 0
    };
    for (const RangeCase& c : cases) {
        demo::CSettingsExtendedParmsPage page;
        page.SetDeviceType(1);
        page.TakeExtendedParms(demo::PageDefaultExtendedParms());
        page.OnInitDialog();
        page.SetEdit(c.word, c.text);
        const auto refusal = page.OnKillActive();
        if (c.refusal) {
            ASSERT_TRUE(refusal.has_value()) << c.word << " " << c.text;
            EXPECT_EQ(*refusal, c.refusal);
            EXPECT_EQ(page.Word(c.word), demo::PageDefaultExtendedParms().words[static_cast<size_t>(c.word)])
                << "nothing is taken from a refused page";
        } else {
            EXPECT_FALSE(refusal.has_value()) << c.word << " " << c.text << ": " << *refusal;
            EXPECT_EQ(page.Word(c.word), static_cast<uint32_t>(std::stoll(c.text)));
        }
    }
}

TEST(ExtendedPage, CheckBoxesStoreOneOrZero) {
    demo::CSettingsExtendedParmsPage page;
    page.TakeExtendedParms(Words({{1, 7}}));
    EXPECT_TRUE(page.Box(1));
    page.SetBox(1, false);
    page.SetBox(16, true);
    ASSERT_FALSE(page.OnKillActive().has_value());
    demo::ExtendedParmsRecord back;
    page.GiveExtendedParms(back);
    EXPECT_EQ(back.words[1], 0u);
    EXPECT_EQ(back.words[16], 1u);
}

TEST(ExtendedPage, ResolutionListsByDeviceTypeWriteOnlyWhenChosen) {
    struct Case {
        int type;
        std::vector<std::string> entries;
    };
    const Case cases[] = {{0, {"100", "200"}},
                          {4, {"100", "200", "300", "600"}},
                          {5, {"100", "200", "300", "600"}},
                          {7, {"100", "200", "300"}},
                          {1, {"100", "200", "300"}}};
    for (const Case& c : cases) {
        demo::CSettingsExtendedParmsPage page;
        page.SetDeviceType(c.type);
        page.TakeExtendedParms(Words({{8, 300}, {9, 600}}));
        page.OnInitDialog();
        page.OnShow();
        EXPECT_THAT(page.FrontResolutions(), ElementsAreArray(c.entries)) << c.type;
        if (c.type == 0) {
            EXPECT_EQ(page.FrontResolutionSelection(), 1) << "300 shows as 200";
            EXPECT_EQ(page.Word(8), 300u) << "and stays 300 until chosen";
        }
    }
    demo::CSettingsExtendedParmsPage page;
    page.OnShow();
    const std::pair<int, uint32_t> chosen[] = {{0, 100}, {1, 200}, {2, 300}, {3, 600}};
    for (auto [index, dpi] : chosen) {
        page.ChooseRearResolution(index);
        EXPECT_EQ(page.Word(9), dpi);
    }
}

TEST(ExtendedPage, EachDeviceTypeShowsItsControls) {
    demo::CSettingsExtendedParmsPage halvo;
    halvo.SetDeviceType(3);
    halvo.SetUv(true);
    halvo.OnInitDialog();
    halvo.OnShow();
    const auto& h = halvo.Shown();
    EXPECT_FALSE(h.imageAndCodelineSwitches || h.machineTape || h.snippetResolutions || h.moneyOrder || h.help ||
                 h.veryLongDocument);
    EXPECT_TRUE(h.microPerforation);
    EXPECT_TRUE(h.uv) << "the UV edits with the device's UV";

    demo::CSettingsExtendedParmsPage lorix;
    lorix.SetDeviceType(0);
    lorix.OnInitDialog();
    lorix.OnShow();
    lorix.OnShow();
    EXPECT_FALSE(lorix.Shown().veryLongDocument);
    EXPECT_FALSE(lorix.Shown().uv);
    EXPECT_TRUE(lorix.Shown().moneyOrder);
    EXPECT_EQ(lorix.MoneyOrderList().size(), 11u) << "showing twice keeps eleven entries";

    demo::CSettingsExtendedParmsPage quirn;
    quirn.SetDeviceType(7);
    int active = 0;
    quirn.SetActiveKind(&active);
    quirn.OnInitDialog();
    quirn.OnSetActive();
    EXPECT_TRUE(quirn.Shown().veryLongDocument);
    EXPECT_EQ(active, 4);
    EXPECT_THAT(demo::CSettingsExtendedParmsPage::HelpText(), HasSubstr("(e.g. 15 means 1.5\u00b0)\r\n"));
}

// ---- Image-quality page ----

TEST(IqaDefaults, FourGroupsOfSixtyThreeEntriesEveryTestOff) {
    const demo::IqaTable& table = demo::DefaultIqaTable();
    ASSERT_EQ(table.size(), 63u);
    std::vector<int32_t> tests;
    size_t properties = 0;
    for (const demo::IqaEntry& e : table) {
        if (e.kind == 0) {
            tests.push_back(e.test);
            EXPECT_EQ(e.value, 2) << "test " << e.test << " starts off";
        } else {
            ++properties;
        }
    }
    EXPECT_THAT(tests, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 16, 17, 18));
    EXPECT_EQ(properties, 47u);
    struct Default {
        int32_t test, kind, value;
    };
    const Default some[] = {{1, 1, 22},      {1, 2, 57},   {2, 8, 3},    {5, 1, -30}, {5, 2, 30},
                            {8, 1, 630},     {8, 3, 245},  {10, 3, 400}, {10, 7, 50}, {11, 2, 15000},
                            {13, 2, 150000}, {15, 1, 575}, {17, 1, 1},   {18, 1, 46}};
    for (const Default& d : some) {
        bool found = false;
        for (const demo::IqaEntry& e : table)
            if (e.test == d.test && e.kind == d.kind) {
                found = true;
                EXPECT_EQ(e.value, d.value) << d.test << "/" << d.kind;
            }
        EXPECT_TRUE(found) << d.test << "/" << d.kind;
    }
    // The page's tests name as many properties as the table holds.
    size_t named = 0;
    for (const auto& t : demo::CSettingsIqaPage::Tests()) named += t.properties.size();
    EXPECT_EQ(named, properties);
}

class IqaPage : public ::testing::Test {
protected:
    IqaPage() {
        tables.fill(demo::DefaultIqaTable());
        features[demo::FeatImageFront] = 1;
        features[demo::FeatImageRear] = 1;
        record.ImgF1.Format = 1;
        record.ImgR1.Format = 0x40002;
        page.TakeFeatureRecord(features);
        page.SetChequeRecord(&record);
        page.TakeIqaTable(&tables);
        page.SetActiveKind(&active);
        page.OnSetActive();
    }
    demo::IqaTables tables;
    demo::DeviceFeatureRecord features{};
    _DeviceParameters record{};
    int active = 0;
    demo::CSettingsIqaPage page;
};

TEST_F(IqaPage, OffersTheImagesWithAFormatAndShowsEachTestsProperties) {
    EXPECT_EQ(active, 3);
    EXPECT_THAT(page.Images(), ElementsAre("Front 1", "Rear 1"));
    EXPECT_TRUE(page.ControlsEnabled());
    EXPECT_EQ(page.TestSelection(), 0);
    EXPECT_THAT(page.PropertyNames(), ElementsAre("Minimum Image Height", "Minimum Image Width"));
    EXPECT_THAT(page.PropertyTexts(), ElementsAre("22", "57"));
    page.SelectTest(6);
    EXPECT_TRUE(page.PropertyNames().empty()) << "Piggy Back Document";
    page.SelectTest(9);
    EXPECT_EQ(page.PropertyNames().size(), 7u) << "Horizontal Streaks";
    page.SelectImage(1);
    EXPECT_EQ(page.TestSelection(), 0) << "a new image starts at the first test";
}

TEST_F(IqaPage, EditsAndSwitchesReachTheTableWhenThePageIsLeft) {
    page.SelectImage(1);  // Rear 1: group 2
    page.SelectTest(4);   // Document Skew
    page.ClickEnable(true);
    page.EditProperty(0, "12a");
    page.EditProperty(1, "x");
    page.OnKillActive();
    auto value = [&](size_t group, int32_t test, int32_t kind) {
        for (const demo::IqaEntry& e : tables[group])
            if (e.test == test && e.kind == kind) return e.value;
        return -999;
    };
    EXPECT_EQ(value(2, 5, 0), 1);
    EXPECT_EQ(value(2, 5, 1), 12);
    EXPECT_EQ(value(2, 5, 2), 0);
    EXPECT_EQ(value(0, 5, 1), -30) << "the other images keep theirs";

    page.DisableAll();
    page.OnKillActive();
    for (const demo::IqaEntry& e : tables[2]) {
        if (e.kind == 0) {
            EXPECT_EQ(e.value, 0) << "Disable All writes 0, test " << e.test;
        }
    }
    EXPECT_EQ(value(0, 1, 0), 2);
    page.ClickEnable(false);
    page.OnKillActive();
    EXPECT_EQ(value(2, 5, 0), 2) << "a click writes 1 or 2";
    page.EnableAll();
    page.OnKillActive();
    EXPECT_EQ(value(2, 18, 0), 1);
}

TEST(IqaPageWithoutImages, DisablesItsControls) {
    demo::CSettingsIqaPage page;
    _DeviceParameters record{};
    record.ImgF1.Format = 1;
    demo::DeviceFeatureRecord features{};  // no image side
    page.TakeFeatureRecord(features);
    page.SetChequeRecord(&record);
    page.OnSetActive();
    EXPECT_TRUE(page.Images().empty());
    EXPECT_FALSE(page.ControlsEnabled());
}

// ---- Extras page ----

struct PrinterCase {
    const char* name;
    uint32_t type, lines;
    int cartridgePresent;
    std::vector<std::string> failing;
    const char* text;
    bool resetEnabled;
};

class ExtrasPrinter : public ::testing::TestWithParam<PrinterCase> {};

TEST_P(ExtrasPrinter, ShowsThePrinterCartridgeAndDrops) {
    const PrinterCase& c = GetParam();
    FakeDeviceApi api;
    api.cartridgePresent = c.cartridgePresent;
    for (const std::string& f : c.failing) api.SetResult(f, 0);
    demo::DocKindSettings block{};
    block.DeviceCode = 7;
    demo::DeviceFeatureRecord features{};
    features[demo::FeatPrinterType] = c.type;
    features[demo::FeatPrinterLines] = c.lines;
    demo::CSettingsExtraPage page;
    page.SetApi(&api);
    page.SetFeatures(features);
    page.SetChequeBlock(&block);
    page.OnInitDialog();
    EXPECT_EQ(page.PrinterInfo(), c.text);
    EXPECT_EQ(page.ResetEnabled(), c.resetEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Printers, ExtrasPrinter,
    ::testing::Values(
        PrinterCase{"SingleLine",
                    1,
                    0,
                    1,
                    {},
                    "Printer: SINGLE LINE - 1/8 inch - 96 dpi\r\nCartridge: DETECTED\r\nDROPS COUNTER: 4711",
                    true},
        PrinterCase{"MultiLineUnlimited",
                    2,
                    0,
                    1,
                    {},
                    "Printer: QVT MULTILINE - 1/2 inch - 200 dpi - unlimited lines\r\nCartridge: DETECTED (ID "
                    "0x0000AB12)\r\nDROPS COUNTER: 4711",
                    true},
        PrinterCase{"MultiLineFourLinesNoCartridge",
                    2,
                    4,
                    0,
                    {"ReadPrinterDropsCounter"},
                    "Printer: QVT MULTILINE - 1/2 inch - 200 dpi - 4 lines\r\nCartridge: NOT PRESENT",
                    true},
        PrinterCase{"FailedQueries",
                    1,
                    0,
                    1,
                    {"GetPrinterCartridgeInfo", "ReadPrinterDropsCounter"},
                    "Printer: SINGLE LINE - 1/8 inch - 96 dpi",
                    true},
        PrinterCase{"None", 0, 0, 1, {}, "Printer: DISABLED", false}),
    [](const auto& info) { return std::string(info.param.name); });

class ExtrasPage : public ::testing::Test {
protected:
    ExtrasPage() {
        platform::SetPrompter([this](HWND, const std::string& text, const std::string&, UINT) {
            messages.push_back(text);
            return answer;
        });
        std::snprintf(block.Institution, sizeof block.Institution, "Corvan Bank");
        block.Branch = 12345;
        block.Amount = 134.5f;
        block.MICR = 1;
        features[demo::FeatPrinterType] = 2;
        page.SetApi(&api);
        page.SetFeatures(features);
        page.SetChequeBlock(&block);
    }
    ~ExtrasPage() override { platform::SetPrompter({}); }
    void Open(int32_t code) {
        block.DeviceCode = code;
        page.OnInitDialog();
    }
    FakeDeviceApi api;
    demo::DocKindSettings block{};
    demo::DeviceFeatureRecord features{};
    demo::CSettingsExtraPage page;
    std::vector<std::string> messages;
    int answer = IDYES;
};

TEST_F(ExtrasPage, TheIncludeBoxesAndGroupsFollowTheDeviceCode) {
    struct Case {
        int32_t code;
        bool cheques, cards, pages, pagesEnabled, receipt, printer;
    };
    const Case cases[] = {{0, true, false, false, false, true, true},  {1, false, false, false, true, true, true},
                          {3, true, true, true, true, false, false},   {4, true, true, true, true, false, true},
                          {5, true, false, false, false, true, false}, {7, false, false, false, true, true, true}};
    for (const Case& c : cases) {
        Open(c.code);
        const auto& boxes = page.IncludeBoxes();
        EXPECT_EQ(boxes[0].checked, c.cheques) << c.code;
        EXPECT_EQ(boxes[1].checked, c.cards) << c.code;
        EXPECT_EQ(boxes[2].checked, c.pages) << c.code;
        EXPECT_EQ(boxes[2].enabled, c.pagesEnabled) << c.code;
        EXPECT_EQ(page.ReceiptShown(), c.receipt) << c.code;
        EXPECT_EQ(page.PrinterShown(), c.printer) << c.code;
    }
}

TEST_F(ExtrasPage, ReceiptFieldsAreShownAndKeptAQuirnsAsWell) {
    for (int32_t code : {1, 7}) {
        block.Amount = 134.5f;
        Open(code);
        demo::CSettingsExtraPage::Receipt& r = page.ReceiptFields();
        EXPECT_EQ(r.institution, "Corvan Bank");
        EXPECT_EQ(r.amount, "134.5");
        EXPECT_TRUE(r.flags[1]);
        r.teller = "Alice";
        r.amount = "0.1";
        r.flags[4] = true;
        EXPECT_FALSE(page.OnKillActive().has_value());
        EXPECT_EQ(demo::TextOf(block.Teller), "Alice") << code;
        EXPECT_EQ(block.Amount, 0.1f);
        EXPECT_EQ(block.RearImg, 1);
    }
}

TEST_F(ExtrasPage, ANumberFieldWithoutANumberKeepsItsValueAndSaysSo) {
    Open(0);
    page.ReceiptFields().amount = "12,5";
    page.ReceiptFields().branch = "";
    const auto said = page.OnKillActive();
    ASSERT_TRUE(said.has_value());
    EXPECT_THAT(*said, HasSubstr("\"12,5\""));
    EXPECT_FLOAT_EQ(block.Amount, 134.5f);
    EXPECT_EQ(block.Branch, 12345);
}

TEST_F(ExtrasPage, OtherDevicesKeepNothingTyped) {
    Open(2);
    page.ReceiptFields().teller = "Mallory";
    page.OnKillActive();
    EXPECT_EQ(demo::TextOf(block.Teller), "");
}

TEST_F(ExtrasPage, ResetDropsAsksFirstAndSaysWhenItFails) {
    Open(7);
    answer = IDNO;
    page.ResetDrops();
    EXPECT_EQ(api.Count("ResetPrinterDropsCounter"), 0u);
    answer = IDYES;
    page.ResetDrops();
    EXPECT_THAT(page.PrinterInfo(), HasSubstr("DROPS COUNTER: 0"));
    api.SetResult("ResetPrinterDropsCounter", 0);
    page.ResetDrops();
    EXPECT_EQ(messages.back(), "Reset failed!");
    EXPECT_TRUE(page.ResetEnabled());
}

TEST_F(ExtrasPage, CreatePdfNeedsADocumentKindAndAFile) {
    Open(1);  // no box checked
    bool asked = false;
    page.CreatePdf([&](const demo::FileDialogRequest&) -> std::optional<std::string> {
        asked = true;
        return std::nullopt;
    });
    EXPECT_FALSE(asked);
    EXPECT_THAT(messages, ElementsAre("No doc type selected"));
    page.CheckInclude(2, true);
    page.CreatePdf([&](const demo::FileDialogRequest& r) -> std::optional<std::string> {
        asked = true;
        EXPECT_EQ(r.fileName, "Corvan.pdf");
        EXPECT_TRUE(r.save);
        return std::nullopt;
    });
    EXPECT_TRUE(asked);
    EXPECT_EQ(messages.size(), 1u) << "Cancel ends silently";
}

}  // namespace
}  // namespace sorvel::test
