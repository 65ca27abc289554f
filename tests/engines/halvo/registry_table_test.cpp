// The Halvo engine's registry settings through the registry frame: the defaults, the values
// kept or replaced at their ranges, the stored forms (minutes as milliseconds, plus three, bit 8
// set, the gain as a fraction), the choice of hive, the closing lines and the two recognition
// blocks, against registry fixture files.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "halvo/family/HalvoRegistry.h"
#include "support/settings/SettingsTestSupport.h"

namespace sorvel::test {
namespace {

using P = RegistryParams;
using NumberField = P::Number P::*;

const std::string kHalvoKey = "Software\\Corvan\\SorvelApi\\HvEngine";

struct Loaded {
    EngineRegistry registry{"HvEngine"};
    RegistryParams params;
    Loaded() { LoadRegistrySettings(registry, params, halvo::kRegistryTable); }
};

TEST(HalvoRegistryTable, WithoutAnyEngineKeyEverySettingHasItsDefault) {
    TestFolders folders;
    LogCapture log;
    Loaded loaded;
    const P& p = loaded.params;
    EXPECT_FALSE(loaded.registry.MachineMode());
    const struct {
        NumberField field;
        DWORD expected;
    } numbers[] = {
        {&P::Cmc7BwDensity, 9},
        {&P::Cmc7RejectThreshold2, 780},
        {&P::E13bBwDensity, 3},
        {&P::E13bRejectThreshold, 970},
        {&P::G4Speed, 0x104},
        {&P::SnippetThresholdSpeed, 0x104},
        {&P::SnippetThresholdModifier, 3},
        {&P::SnippetFrontResolution, 200},
        {&P::AutoCalibFrequencyMs, 30 * 60000},
        {&P::FeedAttemptCnt, 1},
        {&P::FeedAttemptDly, 500},
        {&P::MicrGainFactorPercent, 100},
        {&P::AutoUpdate, 1},
        {&P::EnableWMI, 1},
        {&P::FlashCISLedCurrentsFront, 70},
        {&P::FlashOptionsBaudrate, 0xFFFF},
        {&P::AnticopyStrength, 75},
        {&P::UsbDriverTimeout, 10000},
        {&P::DisablePowerSaving, 0},
        {&P::EnableVLD, 0},
    };
    for (const auto& n : numbers) EXPECT_EQ((p.*n.field).load(), n.expected);
    EXPECT_EQ(p.EnginePath.Get(), "CorvanOCR.dll");
    EXPECT_EQ(p.ImageCalibResultsReport.Get(), "");
    EXPECT_TRUE(log.Has("WARN",
                        "CSorterDllApp::LoadRegistryParams: RegOpenKey "
                        "\"80000002\\Software\\Corvan\\SorvelApi\\HvEngine\" failed (Err=2)"));
    for (const char* line : {
             "CSorterDllApp::LoadRegistryParams: AllowMissingCorvanOCR 0",
             "CSorterDllApp::LoadRegistryParams: EnableVLD 0",
             "CSorterDllApp::LoadRegistryParams: EnableWMI 1",
             "CSorterDllApp::LoadRegistryParams: Snippet Threshold Speed 0x104",
             "CSorterDllApp::LoadRegistryParams: G4 Threshold Speed 260",
             "CSorterDllApp::LoadRegistryParams: Trelvin Micr Gain Factor 1.00",
             "CSorterDllApp::LoadRegistryParams: Auto-Calibration Frequency 30 min",
             "CSorterDllApp::LoadRegistryParams: Disable Power saving 0",
             "CSorterDllApp::LoadRegistryParams: USB Driver timeout 10000 ms",
         })
        EXPECT_TRUE(log.Has("MESS", line)) << line;
    // The three logged values in their order, and the closing lines after them.
    const auto messages = log.Matching("CSorterDllApp::LoadRegistryParams: ", "MESS");
    ASSERT_GE(messages.size(), 34u);
    EXPECT_NE(messages[0].text.find("AllowMissingCorvanOCR"), std::string::npos);
    EXPECT_NE(messages[1].text.find("EnableVLD"), std::string::npos);
    EXPECT_NE(messages[2].text.find("EnableWMI"), std::string::npos);
    EXPECT_NE(messages[3].text.find("Snippet Threshold 3"), std::string::npos);
    EXPECT_NE(messages.back().text.find("USB Driver timeout"), std::string::npos);
}

struct ValueCase {
    const char* section;  // "" the engine key, ".." the API-wide key, else a subkey
    const char* name;
    std::variant<uint32_t, std::string> stored;
    NumberField field;
    DWORD expected;
};

std::string KeyOf(const std::string& section) {
    if (section == "..") return "Software\\Corvan\\SorvelApi";
    return section.empty() ? kHalvoKey : kHalvoKey + "\\" + section;
}

uint32_t Neg(int32_t v) { return static_cast<uint32_t>(v); }

TEST(HalvoRegistryTable, ValuesAreKeptOrReplacedAsTheirTableSays) {
    const ValueCase cases[] = {
        {"SnippetThreshold", "Modifier", Neg(-3), &P::SnippetThresholdModifier, 3},
        {"SnippetThreshold", "Modifier", 7u, &P::SnippetThresholdModifier, 3},
        {"SnippetThreshold", "Modifier", Neg(-2), &P::SnippetThresholdModifier, 1},
        {"SnippetThreshold", "Modifier", 6u, &P::SnippetThresholdModifier, 9},
        {"SnippetThreshold", "Speed", 9u, &P::SnippetThresholdSpeed, 0x109},
        {"SnippetThreshold", "Speed", 10u, &P::SnippetThresholdSpeed, 0x104},
        {"Dravex", "G4Speed", 0u, &P::G4Speed, 0x100},
        {"Trelvin", "MicrGainFactor", 100u, &P::MicrGainFactorPercent, 100},
        {"Trelvin", "MicrGainFactor", 99u, &P::MicrGainFactorPercent, 99},
        {"Trelvin", "MicrGainFactor", 1u, &P::MicrGainFactorPercent, 100},
        {"Dravex", "SnippetFrontResolution", 600u, &P::SnippetFrontResolution, 200},
        {"Dravex", "SnippetRearResolution", 300u, &P::SnippetRearResolution, 300},
        {"Dravex", "SnippetRearResolution", 0u, &P::SnippetRearResolution, 200},
        {"Dravex", "AutoCalibFrequency", 2u, &P::AutoCalibFrequencyMs, 120000},
        {"Dravex", "SaveFilteredImage", 5u, &P::SaveFilteredImage, 1},
        {"Firmware", "FeedAttemptDly", 99u, &P::FeedAttemptDly, 500},
        {"Firmware", "FeedAttemptDly", 5000u, &P::FeedAttemptDly, 5000},
        {"Firmware", "FeedAttemptCnt", 11u, &P::FeedAttemptCnt, 1},
        {"Firmware", "FeedAttemptCnt", std::string("5"), &P::FeedAttemptCnt, 1},  // a number written as text
        {"Firmware", "DisablePowerSaving", 2u, &P::DisablePowerSaving, 1},
        {"Firmware", "PostAcqDelay", 60001u, &P::PostAcqDelay, 0},
        {"", "VpTarget", 99u, &P::VpTarget, 0},  // machine mode: the engine key, not "Test"
        {"", "VpTarget", 1501u, &P::VpTarget, 0},
        {"", "VpTarget", 1500u, &P::VpTarget, 1500},
        {"", "SaveFlash", 7u, &P::SaveFlash, 1},
        {"", "FlashMicrADCGain", 64u, &P::FlashMicrADCGain, 0},
        {"", "EnableVLD", 1u, &P::EnableVLD, 0},  // never read
        {"", "FeederLimitType", 3u, &P::FeederLimitType, 0},
        {"..", "UpdateMessageLevel", 4u, &P::UpdateMessageLevel, 1},
        {"..", "UsbDriverTimeout", 2500u, &P::UsbDriverTimeout, 2500},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "\\" + c.name);
        TestFolders folders;
        WriteMachineHive(folders,
                         {{kHalvoKey, {{"SaveEncoderHistory", 1u}}}, {KeyOf(c.section), {{c.name, c.stored}}}});
        Loaded loaded;
        ASSERT_TRUE(loaded.registry.MachineMode());
        EXPECT_EQ((loaded.params.*c.field).load(), c.expected);
    }
}

TEST(HalvoRegistryTable, TheCalibrationReportIsTheEngineKeysText) {
    TestFolders folders;
    WriteMachineHive(
        folders,
        {{kHalvoKey, {{"SaveEncoderHistory", 1u}, {"ImageCalibResultsReport", std::string("/srv/calib.txt")}}}});
    Loaded loaded;
    EXPECT_EQ(loaded.params.ImageCalibResultsReport.Get(), "/srv/calib.txt");
}

TEST(HalvoRegistryTable, TheMachineHiveRulesWhileItHoldsTheEngineKeyElseTheUserHive) {
    TestFolders folders;
    WriteUserHive(folders,
                  {{kHalvoKey + "\\Firmware", {{"FeedAttemptCnt", 7u}}}, {kHalvoKey + "\\Test", {{"VpTarget", 200u}}}});
    {
        Loaded loaded;
        EXPECT_FALSE(loaded.registry.MachineMode());
        EXPECT_EQ(loaded.params.FeedAttemptCnt.load(), 7u);
        EXPECT_EQ(loaded.params.VpTarget.load(), 200u);  // user mode: the "Test" subkey
    }
    WriteMachineHive(folders, {{kHalvoKey, {{"SaveEncoderHistory", 1u}}}});
    Loaded loaded;
    EXPECT_TRUE(loaded.registry.MachineMode());
    EXPECT_EQ(loaded.params.FeedAttemptCnt.load(), 1u);
    EXPECT_EQ(loaded.params.VpTarget.load(), 0u);
}

TEST(HalvoRegistryTable, TheRecognitionBlocksAreTheirSettingsInTheirSlots) {
    TestFolders folders;
    WriteMachineHive(folders, {{kHalvoKey, {}},
                               {kHalvoKey + "\\Micr+Ocr",
                                {{"Cmc7FullBinarization", 0u},
                                 {"Cmc7BwSpeed", 2u},
                                 {"Cmc7BwDensity", 8u},
                                 {"Cmc7BwDensity2", 7u},
                                 {"Cmc7SpotNoiseEnable", 0u},
                                 {"Cmc7SpotNoiseMaxSize", 6u},
                                 {"Cmc7RejectThreshold", 810u},
                                 {"Cmc7RejectThreshold2", 790u},
                                 {"E13bBwSpeed", 3u},
                                 {"E13bBwDensity", 5u},
                                 {"E13bSpotNoiseMaxSize", 11u},
                                 {"E13bRejectThreshold", 960u}}}});
    Loaded loaded;
    EXPECT_EQ(halvo::Cmc7RecognitionBlock(loaded.params),
              (halvo::RecognitionBlock{0, 2, 8, 7, 0, 6, 810, 790, 200, 0}));
    EXPECT_EQ(halvo::E13bRecognitionBlock(loaded.params), (halvo::RecognitionBlock{1, 3, 5, 0, 1, 11, 960, 0, 200, 0}));
}

}  // namespace
}  // namespace sorvel::test
