// The Halvo engine's registry settings as a table of the registry frame.
#include "halvo/family/HalvoRegistry.h"

namespace halvo {

namespace {

using namespace registry_frame;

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
    AnyValue(kMicrOcr, "GlyptorCons", 10, &P::GlyptorCons),
    AnyValue(kMicrOcr, "SaveBmp", 0, &P::SaveBmp),
    AnyValue(kMicrOcr, "ForceEveryDoc", 0, &P::ForceEveryDoc),
    AnyValue(kMicrOcr, "ForceLogOnFile", 0, &P::ForceLogOnFile),

    WithBit8(kDravex, "G4Speed", 4, 0, 9, &P::G4Speed),
    Flag(kDravex, "SpotNoiseFilterEnable", 1, &P::SpotNoiseFilterEnable),
    InRange(kDravex, "SpotNoiseFilterMaxSize", 5, 1, 20, 5, &P::SpotNoiseFilterMaxSize),
    Resolution("SnippetFrontResolution", 200, {100, 200, 300, 200}, 200, nullptr, &P::SnippetFrontResolution),
    Resolution("SnippetRearResolution", 200, {100, 200, 300, 200}, 200, nullptr, &P::SnippetRearResolution),
    Flag(kDravex, "AutoCalibEnable", 1, &P::AutoCalibEnable),
    Minutes(kDravex, "AutoCalibFrequency", 30, &P::AutoCalibFrequencyMs),
    Flag(kDravex, "SaveNativeImage", 0, &P::SaveNativeImage),
    Flag(kDravex, "SaveCroppedImage", 0, &P::SaveCroppedImage),
    Flag(kDravex, "SaveFilteredImage", 0, &P::SaveFilteredImage),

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
    InRange(kFirmware, "PostAcqDelay", 0, 0, 60000, 0, &P::PostAcqDelay),
    Flag(kFirmware, "DisablePowerSaving", 0, &P::DisablePowerSaving),

    InRange(kTrelvin, "Engine", 1, 0, 1, 1, &P::TrelvinEngine),
    InRange(kTrelvin, "MicrGainFactor", 100, 2, 99, 100, &P::MicrGainFactorPercent),
    AnyValue(kTrelvin, "MicrMaxAllowedRejects", 0, &P::MicrMaxAllowedRejects),

    Flag(kEngine, "DisableFullPocketAutoStop", 0, &P::DisableFullPocketAutoStop),
    Flag(kEngine, "SaveFlash", 0, &P::SaveFlash),
    Flag(kEngine, "ResetBoardAfterFpgaUpdate", 1, &P::ResetBoardAfterFpgaUpdate),
    InRange(kApi, "UpdateMessageLevel", 1, 0, 3, 1, &P::UpdateMessageLevel),
    AnyValue(kApi, "UsbDriverTimeout", 10000, &P::UsbDriverTimeout),
    InRange(kTest, "VpTarget", 0, 100, 1500, 0, &P::VpTarget),
    Flag(kEngine, "SaveEncoderHistory", 0, &P::SaveEncoderHistory),
    AnyValue(kEngine, "ConnectionAttempts", 0, &P::ConnectionAttempts),
    Flag(kMicrOcr, "AllowMissingCorvanOCR", 0, &P::AllowMissingCorvanOCR, true),

    // Kept, though no operation of the engine uses them.
    InRange(kMicrOcr, "RejectsCorrectionPolicy", 1, 0, 1, 1, &P::RejectsCorrectionPolicy),
    AnyValue(kMicrOcr, "SaveBmpIr", 0, &P::SaveBmpIr),
    Flag(kDravex, "SaveAntiCopyImage", 0, &P::SaveAntiCopyImage),
    InRange(kDravex, "AnticopyStrength", 75, 1, 100, 75, &P::AnticopyStrength),
    Flag(kEngine, "AutoUpdate", 1, &P::AutoUpdate),
    Flag(kEngine, "SaveMagCardBitStream", 0, &P::SaveMagCardBitStream),
    InRange(kEngine, "QVTWarmingTargetTemp", 35, 30, 45, 35, &P::QVTWarmingTargetTemp),
    Flag(kEngine, "KvxDPMLengthDependent", 0, &P::KvxDPMLengthDependent),
    AnyValue(kEngine, "FlashCISLedCurrentsFront", 70, &P::FlashCISLedCurrentsFront),
    AnyValue(kEngine, "FlashCISLedCurrentsRear", 70, &P::FlashCISLedCurrentsRear),
    InRange(kEngine, "FlashMicrADCGain", 0, 0, 63, 0, &P::FlashMicrADCGain),
    AnyValue(kEngine, "FlashOptionsBaudrate", 0xFFFF, &P::FlashOptionsBaudrate),
    Fixed(kEngine, "EnableVLD", 0, &P::EnableVLD, true),
    Flag(kEngine, "SaveCompensationTables", 0, &P::SaveCompensationTables),
    Fixed(kEngine, "FeederLimitType", 0, &P::FeederLimitType),
    Flag(kEngine, "EnableWMI", 1, &P::EnableWMI, true),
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
    {"CSorterDllApp::LoadRegistryParams: Trelvin Micr Gain Factor %.2f", &P::MicrGainFactorPercent, Shown::Gain},
    {"CSorterDllApp::LoadRegistryParams: Trelvin Max Allowed Rejects %u", &P::MicrMaxAllowedRejects},
    {"CSorterDllApp::LoadRegistryParams: Micr Sampling Time %u", &P::MicrSamplingTime},
    {"CSorterDllApp::LoadRegistryParams: Auto-Calibration Enable %u", &P::AutoCalibEnable},
    {"CSorterDllApp::LoadRegistryParams: Auto-Calibration Frequency %u min", &P::AutoCalibFrequencyMs, Shown::Minutes},
    {"CSorterDllApp::LoadRegistryParams: Snippet Front resolution %u DPI", &P::SnippetFrontResolution},
    {"CSorterDllApp::LoadRegistryParams: Snippet Rear  resolution %u DPI", &P::SnippetRearResolution},
    {"CSorterDllApp::LoadRegistryParams: Auto Update Enable %u", &P::AutoUpdate},
    {"CSorterDllApp::LoadRegistryParams: Save Flash Enable %u", &P::SaveFlash},
    {"CSorterDllApp::LoadRegistryParams: Feeder limit type %u", &P::FeederLimitType},
    {"CSorterDllApp::LoadRegistryParams: Disable Power saving %u", &P::DisablePowerSaving},
    {"CSorterDllApp::LoadRegistryParams: USB Driver timeout %u ms", &P::UsbDriverTimeout},
};

// The code-line threshold of both blocks, set at every reading with no registry value.
constexpr DWORD kCodelineThreshold = 200;

// A block's slots: a setting, or (null) the constant of the slot.
struct Slot {
    NumberField field;
    DWORD constant;
};
using BlockSlots = std::array<Slot, 10>;

constexpr BlockSlots kCmc7Block = {{{&P::Cmc7FullBinarization, 0},
                                    {&P::Cmc7BwSpeed, 0},
                                    {&P::Cmc7BwDensity, 0},
                                    {&P::Cmc7BwDensity2, 0},
                                    {&P::Cmc7SpotNoiseEnable, 0},
                                    {&P::Cmc7SpotNoiseMaxSize, 0},
                                    {&P::Cmc7RejectThreshold, 0},
                                    {&P::Cmc7RejectThreshold2, 0},
                                    {nullptr, kCodelineThreshold},
                                    {nullptr, 0}}};
constexpr BlockSlots kE13bBlock = {{{&P::E13bFullBinarization, 0},
                                    {&P::E13bBwSpeed, 0},
                                    {&P::E13bBwDensity, 0},
                                    {nullptr, 0},
                                    {&P::E13bSpotNoiseEnable, 0},
                                    {&P::E13bSpotNoiseMaxSize, 0},
                                    {&P::E13bRejectThreshold, 0},
                                    {nullptr, 0},
                                    {nullptr, kCodelineThreshold},
                                    {nullptr, 0}}};

RecognitionBlock BlockOf(const BlockSlots& slots, const RegistryParams& params) {
    RecognitionBlock block{};
    for (size_t i = 0; i < slots.size(); ++i)
        block[i] = slots[i].field ? (params.*slots[i].field).load() : slots[i].constant;
    return block;
}

}  // namespace

const registry_frame::Table kRegistryTable{kSettings, kSummary};

RecognitionBlock Cmc7RecognitionBlock(const RegistryParams& params) { return BlockOf(kCmc7Block, params); }
RecognitionBlock E13bRecognitionBlock(const RegistryParams& params) { return BlockOf(kE13bBlock, params); }

}  // namespace halvo
