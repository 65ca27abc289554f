// The Quirn engine's registry settings through the registry frame: defaults, accepted values and
// fall-backs, machine versus user mode, and reading again at every start-up, against registry
// fixture files.
#include <gtest/gtest.h>

#include <optional>

#include "support/settings/SettingsTestSupport.h"
#include "quirn/family/QuirnRegistry.h"

namespace {

using namespace sorvel::test;
using P = RegistryParams;
using NumberField = P::Number P::*;
using TextField = SettingText P::*;

struct Loaded {
    EngineRegistry registry{"QnEngine"};
    RegistryParams params;
    Loaded() { quirn::LoadRegistryParams(registry, params); }
};

TEST(QuirnRegistryTable, WithoutAnyEngineKeyEverySettingHasItsDefault) {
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
        {&P::Cmc7MinCodelineScore, 700},
        {&P::Cmc7MaxRejectPercent, 75},
        {&P::E13bRejectThreshold, 970},
        {&P::E13bMinCodelineScore, 800},
        {&P::GlyptorCons, 10},
        {&P::G4Speed, 4},
        {&P::SnippetFrontResolution, 200},
        {&P::SnippetFrontResolutionRigids, 200},
        {&P::SnippetRearResolutionRigids, 200},
        {&P::AutoCalibFrequencyMs, 3600000},
        {&P::SnippetThresholdModifier, 3},
        {&P::FeedAttemptDly, 500},
        {&P::MicrGainFactorPercent, 100},
        {&P::ResetBoardAfterFpgaUpdate, 1},
        {&P::UpdateMessageLevel, 1},
        {&P::UsbDriverTimeout, 10000},
        {&P::QVTWarmingTargetTemp, 35},
        {&P::EnableAlignment, 0xFFFFFFFFu},
        {&P::VpTarget, 0},
        {&P::EnableWMI, 1},
        {&P::Purge3, 400},
        {&P::PurgeCappedDrops, 2500},
        {&P::WaitPocketTimeOut, 1000},
        {&P::AllowMissingCorvanOCR, 0},
        {&P::CappingIdleTimeout, 300},
        {&P::CleanMidprintingThres, 200},
    };
    for (const auto& n : numbers) EXPECT_EQ((p.*n.field).load(), n.expected);
    EXPECT_DOUBLE_EQ(p.MicrGainFactor(), 1.0);
    EXPECT_EQ(p.EnginePath.Get(), "CorvanOCR.dll");
    EXPECT_EQ(p.ParamsPath.Get(), "");
    EXPECT_EQ(p.LibraryPath.Get(), "");
    EXPECT_EQ(p.WriteImageErrPath.Get(), "");

    EXPECT_TRUE(log.Has("WARN",
                        "CSorterDllApp::LoadRegistryParams: RegOpenKey "
                        "\"80000002\\Software\\Corvan\\SorvelApi\\QnEngine\" failed (Err=2)"));
    for (const char* line : {
             "CSorterDllApp::LoadRegistryParams: AllowMissingCorvanOCR 0",
             "CSorterDllApp::LoadRegistryParams: EnableWMI 1",
             "CSorterDllApp::LoadRegistryParams: Snippet Threshold 3",
             "CSorterDllApp::LoadRegistryParams: Micr+Ocr Engine \"CorvanOCR.dll\"",
             "CSorterDllApp::LoadRegistryParams: Trelvin Micr Gain Factor 1.00",
             "CSorterDllApp::LoadRegistryParams: Auto-Calibration Frequency 60 min",
             "CSorterDllApp::LoadRegistryParams: Write Image Err Path \"\"",
             "CSorterDllApp::LoadRegistryParams: WaitPocket timeout 1000 ms",
         })
        EXPECT_TRUE(log.Has("MESS", line)) << line;
    EXPECT_EQ(log.Lines().front().text, "CSorterDllApp::LoadRegistryParams()");
    EXPECT_EQ(log.Matching("CSorterDllApp::LoadRegistryParams (", "RETURN").size(), 1u);
}

// One registry value in the machine hive and the settings it must give.
struct ValueCase {
    const char* section;  // "" the engine key, ".." the API-wide key, else a subkey
    const char* name;
    std::variant<uint32_t, std::string> stored;
    std::vector<std::pair<NumberField, DWORD>> numbers;
    std::optional<std::pair<TextField, std::string>> text = std::nullopt;
};

std::string KeyOf(const std::string& section) {
    if (section == "..") return "Software\\Corvan\\SorvelApi";
    return section.empty() ? kEngineKey : kEngineKey + "\\" + section;
}

uint32_t Neg(int32_t v) { return static_cast<uint32_t>(v); }

TEST(QuirnRegistryTable, ValuesAreAcceptedOrFallBackAsTheirTableSays) {
    const std::string text259(259, 'x');
    const ValueCase cases[] = {
        {"Dravex", "SnippetFrontResolution", 150u, {{&P::SnippetFrontResolution, 200}}},
        {"Dravex",
         "SnippetFrontResolution",
         300u,
         {{&P::SnippetFrontResolution, 300}, {&P::SnippetFrontResolutionRigids, 300}}},
        {"Dravex", "SnippetFrontResolution", 0u, {{&P::SnippetFrontResolution, 0}}},
        {"Dravex", "SnippetFrontResolutionRigids", 600u, {{&P::SnippetFrontResolutionRigids, 600}}},
        {"Dravex", "SnippetRearResolutionRigids", 150u, {{&P::SnippetRearResolutionRigids, 200}}},
        {"Dravex", "AutoCalibFrequency", 2u, {{&P::AutoCalibFrequencyMs, 120000}}},
        {"Dravex", "SaveNativeImage", 7u, {{&P::SaveNativeImage, 1}}},
        {"Dravex", "G4Speed", 10u, {{&P::G4Speed, 4}}},
        {"SnippetThreshold", "Modifier", Neg(-2), {{&P::SnippetThresholdModifier, 1}}},
        {"SnippetThreshold", "Modifier", 6u, {{&P::SnippetThresholdModifier, 9}}},
        {"SnippetThreshold", "Modifier", 7u, {{&P::SnippetThresholdModifier, 3}}},
        {"SnippetThreshold", "Modifier", Neg(-3), {{&P::SnippetThresholdModifier, 3}}},
        {"Micr+Ocr", "Cmc7CodelineThreshold", 90u, {{&P::Cmc7MinCodelineScore, 90}, {&P::Cmc7MaxRejectPercent, 90}}},
        {"Micr+Ocr", "Cmc7CodelineThreshold", 500u, {{&P::Cmc7MinCodelineScore, 500}, {&P::Cmc7MaxRejectPercent, 75}}},
        {"Micr+Ocr", "E13bCodelineThreshold", 0u, {{&P::E13bMinCodelineScore, 800}, {&P::E13bMaxRejectPercent, 0}}},
        {"Micr+Ocr", "Cmc7RejectThreshold", 1001u, {{&P::Cmc7RejectThreshold, 800}}},
        {"Micr+Ocr", "AllowMissingCorvanOCR", 5u, {{&P::AllowMissingCorvanOCR, 1}}},
        {"Trelvin", "MicrGainFactor", 50u, {{&P::MicrGainFactorPercent, 50}}},
        {"Trelvin", "MicrGainFactor", 100u, {{&P::MicrGainFactorPercent, 100}}},
        {"Trelvin", "MicrGainFactor", 1u, {{&P::MicrGainFactorPercent, 100}}},
        {"", "EnableAlignment", 3u, {{&P::EnableAlignment, 0xFFFFFFFFu}}},
        {"", "EnableAlignment", 2u, {{&P::EnableAlignment, 2}}},
        {"", "EnableAlignment", Neg(-5), {{&P::EnableAlignment, Neg(-5)}}},
        {"", "QVTWarmingTargetTemp", 29u, {{&P::QVTWarmingTargetTemp, 35}}},
        {"", "QVTWarmingTargetTemp", 46u, {{&P::QVTWarmingTargetTemp, 35}}},
        {"", "QVTWarmingTargetTemp", 45u, {{&P::QVTWarmingTargetTemp, 45}}},
        {"", "SaveFlash", 0xFFFFFFFFu, {{&P::SaveFlash, 0xFFFFFFFFu}}},
        {"", "VpTarget", 200u, {{&P::VpTarget, 200}}},  // machine mode: the engine key, not "Test"
        {"", "VpTarget", 99u, {{&P::VpTarget, 0}}},
        {"Firmware", "FeedAttemptDly", 99u, {{&P::FeedAttemptDly, 500}}},
        {"Firmware", "FeedAttemptDly", 5000u, {{&P::FeedAttemptDly, 5000}}},
        {"Firmware", "FeedAttemptCnt", std::string("5"), {{&P::FeedAttemptCnt, 3}}},  // a number written as text
        {"..", "UsbDriverTimeout", 2500u, {{&P::UsbDriverTimeout, 2500}}},
        {"..", "UpdateMessageLevel", 4u, {{&P::UpdateMessageLevel, 1}}},
        {"Micr+Ocr", "EnginePath", std::string("libOther.so"), {}, {{&P::EnginePath, "libOther.so"}}},
        {"Micr+Ocr", "EnginePath", 7u, {}, {{&P::EnginePath, "CorvanOCR.dll"}}},  // a text written as number
        {"Micr+Ocr", "EnginePath", std::string(260, 'y'), {}, {{&P::EnginePath, "CorvanOCR.dll"}}},
        {"Micr+Ocr", "ParamsPath", text259, {}, {{&P::ParamsPath, text259}}},
        {"Micr+Ocr", "LibraryPath", std::string("/opt/recognition"), {}, {{&P::LibraryPath, "/opt/recognition"}}},
        {"WriteImageErr",
         "Path",
         std::string("/var/tmp/err"),
         {{&P::WriteImageErrEnable, 0}},
         {{&P::WriteImageErrPath, "/var/tmp/err"}}},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "\\" + c.name);
        TestFolders folders;
        WriteMachineHive(folders, {{kEngineKey, {{"AutoUpdate", 1u}}}, {KeyOf(c.section), {{c.name, c.stored}}}});
        Loaded loaded;
        ASSERT_TRUE(loaded.registry.MachineMode());
        for (const auto& [field, expected] : c.numbers) EXPECT_EQ((loaded.params.*field).load(), expected);
        if (c.text) {
            EXPECT_EQ((loaded.params.*c.text->first).Get(), c.text->second);
        }
    }
}

TEST(QuirnRegistryTable, MachineModeNeverConsultsTheUserHive) {
    TestFolders folders;
    LogCapture log;
    WriteMachineHive(folders, {{kEngineKey, {{"AutoUpdate", 1u}}}, {kEngineKey + "\\Dravex", {{"G4Speed", 7u}}}});
    WriteUserHive(folders, {{kEngineKey + "\\Firmware", {{"FeedAttemptCnt", 7u}}},
                            {kEngineKey + "\\Dravex", {{"SpotNoiseFilterMaxSize", 9u}}},
                            {"Software\\Corvan\\SorvelApi", {{"UsbDriverTimeout", 3000u}}}});
    Loaded loaded;
    EXPECT_TRUE(log.Has("MESS",
                        "CSorterDllApp::LoadRegistryParams: RegOpenKey "
                        "\"80000002\\Software\\Corvan\\SorvelApi\\QnEngine\""));
    EXPECT_EQ(loaded.params.AutoUpdate.load(), 1u);
    EXPECT_EQ(loaded.params.G4Speed.load(), 7u);
    EXPECT_EQ(loaded.params.FeedAttemptCnt.load(), 3u);  // no "Firmware" subkey in the machine hive
    EXPECT_EQ(loaded.params.SpotNoiseFilterMaxSize.load(), 5u);
    EXPECT_EQ(loaded.params.UsbDriverTimeout.load(), 10000u);
}

TEST(QuirnRegistryTable, UserModeReadsTheUserHiveAsAProfile) {
    TestFolders folders;
    WriteUserHive(folders, {{kEngineKey, {{"QVTWarmingTargetTemp", 40u}, {"VpTarget", 300u}}},
                            {kEngineKey + "\\Firmware", {{"FeedAttemptCnt", 7u}}},
                            {kEngineKey + "\\Test", {{"VpTarget", 200u}}},
                            {kEngineKey + "\\WriteImageErr", {{"Enable", 1u}, {"Path", std::string("/srv/err")}}},
                            {"Software\\Corvan\\SorvelApi", {{"UpdateMessageLevel", 3u}}}});
    Loaded loaded;
    EXPECT_FALSE(loaded.registry.MachineMode());
    EXPECT_EQ(loaded.params.QVTWarmingTargetTemp.load(), 40u);
    EXPECT_EQ(loaded.params.FeedAttemptCnt.load(), 7u);
    EXPECT_EQ(loaded.params.VpTarget.load(), 200u);  // user mode: the "Test" subkey
    EXPECT_EQ(loaded.params.WriteImageErrEnable.load(), 1u);
    EXPECT_EQ(loaded.params.WriteImageErrPath.Get(), "/srv/err");
    EXPECT_EQ(loaded.params.UpdateMessageLevel.load(), 3u);
    EXPECT_EQ(loaded.registry.GetProfileInt("Missing", "Value", 77), 77u);
    EXPECT_EQ(loaded.registry.GetProfileString("Firmware", "FeedAttemptCnt", "text"), "text");
}

TEST(QuirnRegistryTable, EveryLoadReadsTheRegistryAgain) {
    TestFolders folders;
    Loaded loaded;
    EXPECT_FALSE(loaded.registry.MachineMode());
    // The machine key appears: the next start-up switches to it.
    WriteMachineHive(folders, {{kEngineKey + "\\Firmware", {{"FeedAttemptCnt", 8u}}}});
    quirn::LoadRegistryParams(loaded.registry, loaded.params);
    EXPECT_TRUE(loaded.registry.MachineMode());
    EXPECT_EQ(loaded.params.FeedAttemptCnt.load(), 8u);
    // A changed value is seen by the open keys.
    WriteMachineHive(folders, {{kEngineKey + "\\Firmware", {{"FeedAttemptCnt", 9u}}}});
    quirn::LoadRegistryParams(loaded.registry, loaded.params);
    EXPECT_EQ(loaded.params.FeedAttemptCnt.load(), 9u);
    // The fixed start values are not the loader's: what the extended parameters set stays.
    loaded.params.CappingIdleTimeout = 42;
    quirn::LoadRegistryParams(loaded.registry, loaded.params);
    EXPECT_EQ(loaded.params.CappingIdleTimeout.load(), 42u);
}

}  // namespace
