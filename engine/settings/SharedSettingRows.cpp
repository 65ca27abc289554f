// The registry rows and closing lines that the families' tables read and log alike.
#include "settings/SharedSettingRows.h"

namespace registry_frame {

namespace {

const Setting kCmc7[] = {
    Flag(kMicrOcr, "Cmc7FullBinarization", 1, &P::Cmc7FullBinarization),
    InRange(kMicrOcr, "Cmc7BwSpeed", 4, 1, 9, 4, &P::Cmc7BwSpeed),
    InRange(kMicrOcr, "Cmc7BwDensity", 9, 1, 9, 9, &P::Cmc7BwDensity),
    InRange(kMicrOcr, "Cmc7BwDensity2", 3, 1, 9, 3, &P::Cmc7BwDensity2),
    Flag(kMicrOcr, "Cmc7SpotNoiseEnable", 1, &P::Cmc7SpotNoiseEnable),
    InRange(kMicrOcr, "Cmc7SpotNoiseMaxSize", 5, 1, 20, 5, &P::Cmc7SpotNoiseMaxSize),
    InRange(kMicrOcr, "Cmc7RejectThreshold", 800, 1, 1000, 800, &P::Cmc7RejectThreshold),
    InRange(kMicrOcr, "Cmc7RejectThreshold2", 780, 1, 1000, 780, &P::Cmc7RejectThreshold2),
};

const Setting kE13b[] = {
    Flag(kMicrOcr, "E13bFullBinarization", 1, &P::E13bFullBinarization),
    InRange(kMicrOcr, "E13bBwSpeed", 4, 1, 9, 4, &P::E13bBwSpeed),
    InRange(kMicrOcr, "E13bBwDensity", 3, 1, 9, 3, &P::E13bBwDensity),
    Flag(kMicrOcr, "E13bSpotNoiseEnable", 1, &P::E13bSpotNoiseEnable),
    InRange(kMicrOcr, "E13bSpotNoiseMaxSize", 5, 1, 20, 5, &P::E13bSpotNoiseMaxSize),
    InRange(kMicrOcr, "E13bRejectThreshold", 970, 1, 1000, 970, &P::E13bRejectThreshold),
};

const Setting kPaths[] = {
    Text(kMicrOcr, "ParamsPath", "", &P::ParamsPath),
    Text(kMicrOcr, "ConfigPath", "", &P::ConfigPath),
    Text(kMicrOcr, "EnginePath", "CorvanOCR.dll", &P::EnginePath),
};

const SummaryLine kSnippetToOcrPath[] = {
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
};

const SummaryLine kCalibrationToFeederLimit[] = {
    {"CSorterDllApp::LoadRegistryParams: Auto-Calibration Enable %u", &P::AutoCalibEnable},
    {"CSorterDllApp::LoadRegistryParams: Auto-Calibration Frequency %u min", &P::AutoCalibFrequencyMs, Shown::Minutes},
    {"CSorterDllApp::LoadRegistryParams: Snippet Front resolution %u DPI", &P::SnippetFrontResolution},
    {"CSorterDllApp::LoadRegistryParams: Snippet Rear  resolution %u DPI", &P::SnippetRearResolution},
    {"CSorterDllApp::LoadRegistryParams: Auto Update Enable %u", &P::AutoUpdate},
    {"CSorterDllApp::LoadRegistryParams: Save Flash Enable %u", &P::SaveFlash},
    {"CSorterDllApp::LoadRegistryParams: Feeder limit type %u", &P::FeederLimitType},
};

}  // namespace

constinit const std::span<const Setting> kCmc7OcrRows{kCmc7};
constinit const std::span<const Setting> kE13bOcrRows{kE13b};
constinit const std::span<const Setting> kOcrPathRows{kPaths};
constinit const std::span<const SummaryLine> kSnippetToOcrPathLines{kSnippetToOcrPath};
constinit const std::span<const SummaryLine> kCalibrationToFeederLimitLines{kCalibrationToFeederLimit};

}  // namespace registry_frame
