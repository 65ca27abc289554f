// The page-scanner engine's registry settings as a table of the registry frame.
#include "page/family/PageRegistry.h"

namespace page {

namespace {

using namespace registry_frame;

// A setting whose value is logged as soon as it is read, under a text of its own.
constexpr Setting LoggedAs(Setting s, const char* line) {
    s.logAsRead = true;
    s.logLine = line;
    return s;
}

// Every setting, in the order it is read.
const Setting kSettings[] = {
    Flag(kMicrOcr, "Cmc7FullBinarization", 1, &P::Cmc7FullBinarization),
    InRange(kMicrOcr, "Cmc7BwSpeed", 4, 1, 9, 4, &P::Cmc7BwSpeed),
    InRange(kMicrOcr, "Cmc7BwDensity", 9, 1, 9, 9, &P::Cmc7BwDensity),
    InRange(kMicrOcr, "Cmc7BwDensity2", 3, 1, 9, 3, &P::Cmc7BwDensity2),
    Flag(kMicrOcr, "Cmc7SpotNoiseEnable", 1, &P::Cmc7SpotNoiseEnable),
    InRange(kMicrOcr, "Cmc7SpotNoiseMaxSize", 5, 1, 20, 5, &P::Cmc7SpotNoiseMaxSize),
    InRange(kMicrOcr, "Cmc7RejectThreshold", 800, 1, 1000, 800, &P::Cmc7RejectThreshold),
    InRange(kMicrOcr, "Cmc7RejectThreshold2", 780, 1, 1000, 780, &P::Cmc7RejectThreshold2),
    Flag(kMicrOcr, "E13bFullBinarization", 1, &P::E13bFullBinarization),
    InRange(kMicrOcr, "E13bBwSpeed", 4, 1, 9, 4, &P::E13bBwSpeed),
    InRange(kMicrOcr, "E13bBwDensity", 3, 1, 9, 3, &P::E13bBwDensity),
    Flag(kMicrOcr, "E13bSpotNoiseEnable", 1, &P::E13bSpotNoiseEnable),
    InRange(kMicrOcr, "E13bSpotNoiseMaxSize", 5, 1, 20, 5, &P::E13bSpotNoiseMaxSize),
    InRange(kMicrOcr, "E13bRejectThreshold", 970, 1, 1000, 970, &P::E13bRejectThreshold),
    Text(kMicrOcr, "ParamsPath", "", &P::ParamsPath),
    Text(kMicrOcr, "ConfigPath", "", &P::ConfigPath),
    Text(kMicrOcr, "EnginePath", "CorvanOCR.dll", &P::EnginePath),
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

    Flag(kSnippetSpotNoise, "Enable", 1, &P::SnippetSpotNoiseEnable),
    InRange(kSnippetSpotNoise, "MaxSize", 5, 1, 20, 5, &P::SnippetSpotNoiseMaxSize),
    PlusThree(kSnippetThreshold, "Modifier", &P::SnippetThresholdModifier),
    WithBit8(kSnippetThreshold, "Speed", 4, 0, 9, &P::SnippetThresholdSpeed),

    Flag(kWriteImageErr, "Enable", 0, &P::WriteImageErrEnable),
    Text(kWriteImageErr, "Path", "", &P::WriteImageErrPath),

    Flag(kFirmware, "ErrPrinter", 1, &P::ErrPrinter),
    InRange(kFirmware, "FeedAttemptCnt", 1, 0, 10, 1, &P::FeedAttemptCnt),
    InRange(kFirmware, "FeedAttemptDly", 500, 100, 5000, 500, &P::FeedAttemptDly),
    InRange(kFirmware, "FeederDrivingMode", 2, 0, 2, 2, &P::FeederDrivingMode),
    InRange(kFirmware, "TrackDrivingMode", 2, 0, 2, 2, &P::TrackDrivingMode),
    InRange(kFirmware, "MicrSamplingTime", 0, 0, 250, 0, &P::MicrSamplingTime),
    InRange(kFirmware, "DFDType", 1, 0, 1, 1, &P::DFDType),
    InRange(kFirmware, "FeedingDelay", 0, 0, 120, 0, &P::FeedingDelay),

    InRange(kTrelvin, "Engine", 1, 0, 1, 1, &P::TrelvinEngine),

    AnyValue(kEngine, "AutoUpdate", 1, &P::AutoUpdate),
    Flag(kEngine, "SaveFlash", 0, &P::SaveFlash),
    Flag(kEngine, "ResetBoardAfterFpgaUpdate", 1, &P::ResetBoardAfterFpgaUpdate),
    Fixed(kEngine, "EnableVLD", 0, &P::EnableVLD, true),
    Flag(kEngine, "SaveEncoderHistory", 0, &P::SaveEncoderHistory),
    Flag(kEngine, "SaveCompensationTables", 0, &P::SaveCompensationTables),
    AnyValue(kEngine, "ConnectionAttempts", 0, &P::ConnectionAttempts),
    Flag(kEngine, "EnableWMI", 1, &P::EnableWMI, true),
    LoggedAs(AnyValue(kEngine, "StopADFAtFirstRoller", 0, &P::StopADFAtFirstRoller),
             "Stop ADF at First Roller Override"),
    // Fixed at every reading: the feeder has no document limit.
    Fixed(kEngine, "FeederLimitType", 0, &P::FeederLimitType),
};

const SummaryLine kSummary[] = {
    {"CSorterDllApp::LoadRegistryParams: Snippet Threshold %u", &P::SnippetThresholdModifier},
    {"CSorterDllApp::LoadRegistryParams: Snippet Threshold Speed 0x%x", &P::SnippetThresholdSpeed},
    {"CSorterDllApp::LoadRegistryParams: Snippet Spot noise removal enable %u", &P::SnippetSpotNoiseEnable},
    {"CSorterDllApp::LoadRegistryParams: Snippet Spot noise removal size   %u", &P::SnippetSpotNoiseMaxSize},
    {"CSorterDllApp::LoadRegistryParams: G4 Threshold Speed %u", &P::G4Speed},
    {"CSorterDllApp::LoadRegistryParams: Spot noise removal enable %u", &P::SpotNoiseFilterEnable},
    {"CSorterDllApp::LoadRegistryParams: Spot noise removal size   %u", &P::SpotNoiseFilterMaxSize},
    {"CSorterDllApp::LoadRegistryParams: Image errors save enable %u", &P::WriteImageErrEnable},
    {"CSorterDllApp::LoadRegistryParams: Image errors save path   \"%s\"", &P::WriteImageErrPath},
    {"CSorterDllApp::LoadRegistryParams: Printer error enable %u", &P::ErrPrinter},
    {"CSorterDllApp::LoadRegistryParams: Feed attempt Cnt %u", &P::FeedAttemptCnt},
    {"CSorterDllApp::LoadRegistryParams: Feed attempt Dly %u", &P::FeedAttemptDly},
    {"CSorterDllApp::LoadRegistryParams: Feeder driving mode %u", &P::FeederDrivingMode},
    {"CSorterDllApp::LoadRegistryParams: Track driving mode %u", &P::TrackDrivingMode},
    {"CSorterDllApp::LoadRegistryParams: Micr+Ocr Params \"%s\"", &P::ParamsPath},
    {"CSorterDllApp::LoadRegistryParams: Micr+Ocr Table  \"%s\"", &P::ConfigPath},
    {"CSorterDllApp::LoadRegistryParams: Micr+Ocr Engine \"%s\"", &P::EnginePath},
    {"CSorterDllApp::LoadRegistryParams: Micr+Ocr Rejects policy %u", &P::RejectsCorrectionPolicy},
    {"CSorterDllApp::LoadRegistryParams: Trelvin Engine %u", &P::TrelvinEngine},
    {"CSorterDllApp::LoadRegistryParams: Micr Sampling Time %u", &P::MicrSamplingTime},
    {"CSorterDllApp::LoadRegistryParams: Auto-Calibration Enable %u", &P::AutoCalibEnable},
    {"CSorterDllApp::LoadRegistryParams: Auto-Calibration Frequency %u min", &P::AutoCalibFrequencyMs, Shown::Minutes},
    {"CSorterDllApp::LoadRegistryParams: Snippet Front resolution %u DPI", &P::SnippetFrontResolution},
    {"CSorterDllApp::LoadRegistryParams: Snippet Rear  resolution %u DPI", &P::SnippetRearResolution},
    {"CSorterDllApp::LoadRegistryParams: Auto Update Enable %u", &P::AutoUpdate},
    {"CSorterDllApp::LoadRegistryParams: Save Flash Enable %u", &P::SaveFlash},
    {"CSorterDllApp::LoadRegistryParams: Feeder limit type %u", &P::FeederLimitType},
};

}  // namespace

const registry_frame::Table kRegistryTable{kSettings, kSummary};

}  // namespace page
