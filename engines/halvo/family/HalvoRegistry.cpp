// The Halvo engine's registry settings as a table of the registry frame.
#include "halvo/family/HalvoRegistry.h"

#include "halvo/family/BranchRegistryRows.h"
#include "settings/SharedSettingRows.h"

namespace halvo {

namespace {

using namespace registry_frame;

// The settings of this engine alone, in the order they are read between the shared row groups.
const Setting kMiddle[] = {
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
};

const Setting kLast[] = {
    InRange(kFirmware, "PostAcqDelay", 0, 0, 60000, 0, &P::PostAcqDelay),
    Flag(kFirmware, "DisablePowerSaving", 0, &P::DisablePowerSaving),

    InRange(kTrelvin, "Engine", 1, 0, 1, 1, &P::TrelvinEngine),
    InRange(kTrelvin, "MicrGainFactor", 100, 2, 99, 100, &P::MicrGainFactorPercent),
    AnyValue(kTrelvin, "MicrMaxAllowedRejects", 0, &P::MicrMaxAllowedRejects),

    Flag(kEngine, "DisableFullPocketAutoStop", 0, &P::DisableFullPocketAutoStop),
    Flag(kEngine, "SaveFlash", 0, &P::SaveFlash),
    // Off: the host may not rewrite the scanner's factory data in its flash.
    Flag(kEngine, "ServiceMode", 0, &P::ServiceMode),
    Flag(kEngine, "ResetBoardAfterFpgaUpdate", 1, &P::ResetBoardAfterFpgaUpdate),
    InRange(kApi, "UpdateMessageLevel", 1, 0, 3, 1, &P::UpdateMessageLevel),
    AnyValue(kApi, "UsbDriverTimeout", 10000, &P::UsbDriverTimeout),
    Text(kEngine, "ImageCalibResultsReport", "", &P::ImageCalibResultsReport),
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

const SummaryLine kSnippetThresholdLines[] = {
    {"CSorterDllApp::LoadRegistryParams: Snippet Threshold %u", &P::SnippetThresholdModifier},
    {"CSorterDllApp::LoadRegistryParams: Snippet Threshold Speed 0x%x", &P::SnippetThresholdSpeed},
};

const SummaryLine kRecognitionLines[] = {
    {"CSorterDllApp::LoadRegistryParams: Micr+Ocr Rejects policy %u", &P::RejectsCorrectionPolicy},
    {"CSorterDllApp::LoadRegistryParams: Trelvin Engine %u", &P::TrelvinEngine},
    {"CSorterDllApp::LoadRegistryParams: Trelvin Micr Gain Factor %.2f", &P::MicrGainFactorPercent, Shown::Gain},
    {"CSorterDllApp::LoadRegistryParams: Trelvin Max Allowed Rejects %u", &P::MicrMaxAllowedRejects},
    {"CSorterDllApp::LoadRegistryParams: Micr Sampling Time %u", &P::MicrSamplingTime},
};

const SummaryLine kPowerAndUsbLines[] = {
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

const registry_frame::Table kRegistryTable{
    {kCmc7OcrRows, kE13bOcrRows, kOcrPathRows, kMiddle, kSnippetAndFirmwareRows, kLast},
    {kSnippetThresholdLines, kSnippetToOcrPathLines, kRecognitionLines, kCalibrationToFeederLimitLines,
     kPowerAndUsbLines}};

RecognitionBlock Cmc7RecognitionBlock(const RegistryParams& params) { return BlockOf(kCmc7Block, params); }
RecognitionBlock E13bRecognitionBlock(const RegistryParams& params) { return BlockOf(kE13bBlock, params); }

}  // namespace halvo
