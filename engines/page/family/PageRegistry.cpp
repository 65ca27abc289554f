// The page-scanner engine's registry settings as a table of the registry frame.
#include "page/family/PageRegistry.h"

#include "halvo/family/BranchRegistryRows.h"
#include "settings/SharedSettingRows.h"

namespace page {

namespace {

using namespace registry_frame;

// A setting whose value is logged as soon as it is read, under a text of its own.
constexpr Setting LoggedAs(Setting s, const char* line) {
    s.logAsRead = true;
    s.logLine = line;
    return s;
}

// The settings of this engine alone, in the order they are read between the shared row groups.
const Setting kMiddle[] = {
    InRange(kMicrOcr, "RejectsCorrectionPolicy", 1, 0, 1, 1, &P::RejectsCorrectionPolicy),
    AnyValue(kMicrOcr, "GlyptorCons", 10, &P::GlyptorCons),
    AnyValue(kMicrOcr, "SaveBmp", 0, &P::SaveBmp),
    AnyValue(kMicrOcr, "ForceEveryDoc", 0, &P::ForceEveryDoc),

    WithBit8(kDravex, "G4Speed", 4, 0, 9, &P::G4Speed),
    Flag(kDravex, "SpotNoiseFilterEnable", 1, &P::SpotNoiseFilterEnable),
    InRange(kDravex, "SpotNoiseFilterMaxSize", 5, 1, 20, 5, &P::SpotNoiseFilterMaxSize),
    Resolution("SnippetFrontResolution", 200, {100, 200, 300, 600}, 200, nullptr, &P::SnippetFrontResolution),
    Resolution("SnippetRearResolution", 200, {100, 200, 300, 600}, 200, nullptr, &P::SnippetRearResolution),
    Flag(kDravex, "AutoCalibEnable", 1, &P::AutoCalibEnable),
    Minutes(kDravex, "AutoCalibFrequency", 30, &P::AutoCalibFrequencyMs),
    Flag(kDravex, "SaveNativeImage", 0, &P::SaveNativeImage),
    Flag(kDravex, "SaveCroppedImage", 0, &P::SaveCroppedImage),
};

const Setting kTrelvinSettings[] = {
    InRange(kTrelvin, "Engine", 1, 0, 1, 1, &P::TrelvinEngine),
    // Fixed at every reading: the page scanner's magnetic samples are read as they come, unscaled.
    Fixed(kTrelvin, "MicrGainFactor", 100, &P::MicrGainFactorPercent),
};

const Setting kAutoUpdate[] = {AnyValue(kEngine, "AutoUpdate", 1, &P::AutoUpdate)};

const Setting kFlashToAttempts[] = {
    Flag(kEngine, "SaveFlash", 0, &P::SaveFlash),
    // Off: the host may not rewrite the scanner's factory data in its flash.
    Flag(kEngine, "ServiceMode", 0, &P::ServiceMode),
    Flag(kEngine, "ResetBoardAfterFpgaUpdate", 1, &P::ResetBoardAfterFpgaUpdate),
    Fixed(kEngine, "EnableVLD", 0, &P::EnableVLD, true),
    Flag(kEngine, "SaveEncoderHistory", 0, &P::SaveEncoderHistory),
    Flag(kEngine, "SaveCompensationTables", 0, &P::SaveCompensationTables),
    AnyValue(kEngine, "ConnectionAttempts", 0, &P::ConnectionAttempts),
};

const Setting kWmi[] = {Flag(kEngine, "EnableWMI", 1, &P::EnableWMI, true)};

const Setting kStopAdf[] = {
    LoggedAs(AnyValue(kEngine, "StopADFAtFirstRoller", 0, &P::StopADFAtFirstRoller),
             "Stop ADF at First Roller Override"),
};

const Setting kFeederLimitAndTimeout[] = {
    // Fixed at every reading: the feeder has no document limit.
    Fixed(kEngine, "FeederLimitType", 0, &P::FeederLimitType),
    // Fixed at every reading: every USB transfer gives up after 10 s (a time-out of 0 would wait
    // for ever on a scanner that never answers).
    Fixed(kApi, "UsbDriverTimeout", 10000, &P::UsbDriverTimeout),
};

const SummaryLine kSnippetThresholdLines[] = {
    {"CSorterDllApp::LoadRegistryParams: Snippet Threshold %u", &P::SnippetThresholdModifier},
    {"CSorterDllApp::LoadRegistryParams: Snippet Threshold Speed 0x%x", &P::SnippetThresholdSpeed},
};

const SummaryLine kRecognitionLines[] = {
    {"CSorterDllApp::LoadRegistryParams: Micr+Ocr Rejects policy %u", &P::RejectsCorrectionPolicy},
    {"CSorterDllApp::LoadRegistryParams: Trelvin Engine %u", &P::TrelvinEngine},
    {"CSorterDllApp::LoadRegistryParams: Micr Sampling Time %u", &P::MicrSamplingTime},
};

}  // namespace

constinit const std::span<const Setting> kMiddleRows{kMiddle};
constinit const std::span<const Setting> kTrelvinRows{kTrelvinSettings};
constinit const std::span<const Setting> kFlashToAttemptsRows{kFlashToAttempts};
constinit const std::span<const Setting> kWmiRows{kWmi};
constinit const std::span<const Setting> kFeederLimitAndTimeoutRows{kFeederLimitAndTimeout};
constinit const std::span<const SummaryLine> kSnippetThresholdRows{kSnippetThresholdLines};
constinit const std::span<const SummaryLine> kRecognitionRows{kRecognitionLines};

const registry_frame::Table kRegistryTable{
    {kCmc7OcrRows, kE13bOcrRows, kOcrPathRows, kMiddle, halvo::kSnippetAndFirmwareRows, kTrelvinSettings, kAutoUpdate,
     kFlashToAttempts, kWmi, kStopAdf, kFeederLimitAndTimeout},
    {kSnippetThresholdLines, kSnippetToOcrPathLines, kRecognitionLines, kCalibrationToFeederLimitLines}};

}  // namespace page
