// The registry settings of the engines built from the page-scanner sources through the registry
// frame, each engine under its own key with a column of its own where its table differs (the
// Tavik reads no first-roller stop, reads AllowMissingCorvanOCR and keeps AutoUpdate as a flag):
// the defaults, the values kept or replaced at their ranges, the stored forms (minutes as
// milliseconds, plus three, bit 8 set), the machine hive ruling over the user hive, the log lines
// in their order and the two recognition blocks, against registry fixture files.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "halvo/family/HalvoRegistry.h"
#include "page/family/PageRegistry.h"
#include "support/settings/SettingsTestSupport.h"
#include "tavik/family/TavikRegistry.h"

namespace sorvel::test {
namespace {

using P = RegistryParams;
using NumberField = P::Number P::*;

// An engine built from the page-scanner sources: its key, its table and the lines its table
// logs as it reads them.
struct Engine {
    const char* name;
    const registry_frame::Table* table;
    std::vector<std::string> loggedAsRead;
    bool tavik;
};
const Engine kEngines[] = {
    {"LxA4Engine", &page::kRegistryTable, {"EnableVLD 0", "EnableWMI 1", "Stop ADF at First Roller Override 2"}, false},
    {"TkEngine", &tavik::kRegistryTable, {"EnableVLD 0", "AllowMissingCorvanOCR 0", "EnableWMI 1"}, true},
};

class PageRegistryTable : public ::testing::TestWithParam<Engine> {
protected:
    const std::string kPageKey = std::string("Software\\Corvan\\SorvelApi\\") + GetParam().name;
};

struct Loaded {
    EngineRegistry registry;
    RegistryParams params;
    explicit Loaded(const Engine& engine) : registry(engine.name) {
        LoadRegistrySettings(registry, params, *engine.table);
    }
};

uint32_t Neg(int32_t v) { return static_cast<uint32_t>(v); }

struct ValueCase {
    const char* section;  // "" the engine key, else a subkey
    const char* name;
    std::variant<uint32_t, std::string> stored;
    NumberField field;
    DWORD expected;
    std::optional<DWORD> tavik{};  // the Tavik's where it differs
};

TEST_P(PageRegistryTable, ValuesAreKeptOrReplacedAsTheirTableSays) {
    const ValueCase cases[] = {
        {"Firmware", "FeedAttemptCnt", 11u, &P::FeedAttemptCnt, 1},
        {"Firmware", "FeedAttemptCnt", 10u, &P::FeedAttemptCnt, 10},
        {"Firmware", "FeedAttemptCnt", std::string("5"), &P::FeedAttemptCnt, 1},  // a number written as text
        {"Firmware", "FeedAttemptDly", 99u, &P::FeedAttemptDly, 500},
        {"Firmware", "FeedAttemptDly", 5000u, &P::FeedAttemptDly, 5000},
        {"Firmware", "MicrSamplingTime", 251u, &P::MicrSamplingTime, 0},
        {"Firmware", "DFDType", 2u, &P::DFDType, 1},
        {"Firmware", "FeedingDelay", 120u, &P::FeedingDelay, 120},
        {"Firmware", "FeedingDelay", 121u, &P::FeedingDelay, 0},
        {"Firmware", "ErrPrinter", 7u, &P::ErrPrinter, 1},
        {"SnippetThreshold", "Modifier", Neg(-2), &P::SnippetThresholdModifier, 1},
        {"SnippetThreshold", "Modifier", 6u, &P::SnippetThresholdModifier, 9},
        {"SnippetThreshold", "Modifier", 7u, &P::SnippetThresholdModifier, 3},
        {"SnippetThreshold", "Modifier", Neg(-3), &P::SnippetThresholdModifier, 3},
        {"SnippetThreshold", "Speed", 10u, &P::SnippetThresholdSpeed, 0x104},
        {"Dravex", "G4Speed", 9u, &P::G4Speed, 265},
        {"Dravex", "G4Speed", 10u, &P::G4Speed, 260},
        {"Dravex", "SnippetFrontResolution", 150u, &P::SnippetFrontResolution, 200},
        {"Dravex", "SnippetFrontResolution", 600u, &P::SnippetFrontResolution, 600},
        {"Dravex", "SnippetRearResolution", 300u, &P::SnippetRearResolution, 300},
        {"Dravex", "AutoCalibFrequency", 30u, &P::AutoCalibFrequencyMs, 1800000},
        {"Dravex", "AutoCalibFrequency", 71582u, &P::AutoCalibFrequencyMs, 71582u * 60000u},
        // Too many minutes for a 32-bit count of milliseconds: the longest period, not a wrapped one.
        {"Dravex", "AutoCalibFrequency", 71583u, &P::AutoCalibFrequencyMs, UINT32_MAX},
        {"Dravex", "AutoCalibFrequency", 100000u, &P::AutoCalibFrequencyMs, UINT32_MAX},
        {"Micr+Ocr", "Cmc7SpotNoiseMaxSize", 0u, &P::Cmc7SpotNoiseMaxSize, 5},
        {"Micr+Ocr", "E13bRejectThreshold", 1001u, &P::E13bRejectThreshold, 970},
        {"Micr+Ocr", "RejectsCorrectionPolicy", 2u, &P::RejectsCorrectionPolicy, 1},
        {"Trelvin", "Engine", 2u, &P::TrelvinEngine, 1},
        {"Trelvin", "Engine", 0u, &P::TrelvinEngine, 0},
        {"SnippetSpotNoiseFilter", "MaxSize", 21u, &P::SnippetSpotNoiseMaxSize, 5},
        {"", "AutoUpdate", 7u, &P::AutoUpdate, 7, 1},
        {"", "AutoUpdate", 0u, &P::AutoUpdate, 0},
        {"", "StopADFAtFirstRoller", 5u, &P::StopADFAtFirstRoller, 5, 0},            // never read by the Tavik
        {"Micr+Ocr", "AllowMissingCorvanOCR", 3u, &P::AllowMissingCorvanOCR, 0, 1},  // read by the Tavik alone
        {"", "ConnectionAttempts", 3u, &P::ConnectionAttempts, 3},
        {"", "SaveCompensationTables", 4u, &P::SaveCompensationTables, 1},
        {"", "EnableVLD", 1u, &P::EnableVLD, 0},  // never read
        {"", "FeederLimitType", 3u, &P::FeederLimitType, 0},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "\\" + c.name);
        TestFolders folders;
        const std::string key = *c.section ? kPageKey + "\\" + c.section : kPageKey;
        WriteMachineHive(folders, {{kPageKey, {{"SaveFlash", 0u}}}, {key, {{c.name, c.stored}}}});
        Loaded loaded(GetParam());
        ASSERT_TRUE(loaded.registry.MachineMode());
        EXPECT_EQ((loaded.params.*c.field).load(), GetParam().tavik && c.tavik ? *c.tavik : c.expected);
    }
}

TEST_P(PageRegistryTable, WithTheEngineKeyInTheMachineHiveAMissingSubkeyGivesDefaultsWhateverTheUserHiveHolds) {
    TestFolders folders;
    WriteUserHive(folders, {{kPageKey + "\\Firmware", {{"FeedAttemptCnt", 7u}, {"FeedAttemptDly", 900u}}}});
    {
        Loaded loaded(GetParam());
        EXPECT_FALSE(loaded.registry.MachineMode());
        EXPECT_EQ(loaded.params.FeedAttemptCnt.load(), 7u);
    }
    WriteMachineHive(folders, {{kPageKey, {}}});
    Loaded loaded(GetParam());
    EXPECT_TRUE(loaded.registry.MachineMode());
    EXPECT_EQ(loaded.params.FeedAttemptCnt.load(), 1u);
    EXPECT_EQ(loaded.params.FeedAttemptDly.load(), 500u);
}

TEST_P(PageRegistryTable, LogsEveryEffectiveValueInItsOrder) {
    TestFolders folders;
    WriteMachineHive(folders, {{kPageKey, {{"StopADFAtFirstRoller", 2u}}},
                               {kPageKey + "\\WriteImageErr", {{"Path", std::string("/tmp/err")}}}});
    LogCapture log;
    Loaded loaded(GetParam());
    std::vector<std::string> expected = GetParam().loggedAsRead;
    expected.insert(expected.end(), {
                                        "Snippet Threshold 3",
                                        "Snippet Threshold Speed 0x104",
                                        "Snippet Spot noise removal enable 1",
                                        "Snippet Spot noise removal size   5",
                                        "G4 Threshold Speed 260",
                                        "Spot noise removal enable 1",
                                        "Spot noise removal size   5",
                                        "Image errors save enable 0",
                                        "Image errors save path   \"/tmp/err\"",
                                        "Printer error enable 1",
                                        "Feed attempt Cnt 1",
                                        "Feed attempt Dly 500",
                                        "Feeder driving mode 2",
                                        "Track driving mode 2",
                                        "Micr+Ocr Params \"\"",
                                        "Micr+Ocr Table  \"\"",
                                        "Micr+Ocr Engine \"CorvanOCR.dll\"",
                                        "Micr+Ocr Rejects policy 1",
                                        "Trelvin Engine 1",
                                        "Micr Sampling Time 0",
                                        "Auto-Calibration Enable 1",
                                        "Auto-Calibration Frequency 30 min",
                                        "Snippet Front resolution 200 DPI",
                                        "Snippet Rear  resolution 200 DPI",
                                        "Auto Update Enable 1",
                                        "Save Flash Enable 0",
                                        "Feeder limit type 0",
                                    });
    const auto lines = log.Matching("CSorterDllApp::LoadRegistryParams: ", "MESS");
    std::vector<std::string> texts;
    for (const auto& line : lines) {
        const std::string prefix = "CSorterDllApp::LoadRegistryParams: ";
        const size_t at = line.text.find(prefix);
        if (at != std::string::npos && line.text.find("RegOpenKey") == std::string::npos)
            texts.push_back(line.text.substr(at + prefix.size()));
    }
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(log.Has("MESS",
                        "CSorterDllApp::LoadRegistryParams: RegOpenKey "
                        "\"80000002\\" +
                            kPageKey + "\""));
}

TEST_P(PageRegistryTable, TheRecognitionBlocksAreTheirSettingsInTheirSlots) {
    TestFolders folders;
    WriteMachineHive(folders, {{kPageKey, {}},
                               {kPageKey + "\\Micr+Ocr",
                                {{"Cmc7BwSpeed", 2u},
                                 {"Cmc7BwDensity2", 7u},
                                 {"Cmc7RejectThreshold2", 790u},
                                 {"E13bBwDensity", 5u},
                                 {"E13bRejectThreshold", 960u}}}});
    Loaded loaded(GetParam());
    EXPECT_EQ(halvo::Cmc7RecognitionBlock(loaded.params),
              (halvo::RecognitionBlock{1, 2, 9, 7, 1, 5, 800, 790, 200, 0}));
    EXPECT_EQ(halvo::E13bRecognitionBlock(loaded.params), (halvo::RecognitionBlock{1, 4, 5, 0, 1, 5, 960, 0, 200, 0}));
}

INSTANTIATE_TEST_SUITE_P(Engines, PageRegistryTable, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel::test
