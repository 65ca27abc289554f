// The Quirn engine's registry settings as a table of the registry frame.
#include "quirn/family/QuirnRegistry.h"

#include <climits>

#include "settings/SharedSettingRows.h"

namespace quirn {

namespace {

using namespace registry_frame;

// The settings the recognition rows of every family leave out, in the order they are read
// between those row groups: a setting whose fall-back is another one comes after it.
const Setting kCmc7Thresholds[] = {
    InRange(kMicrOcr, "Cmc7CodelineThreshold", 700, 1, 1000, 700, &P::Cmc7MinCodelineScore),
    InRange(kMicrOcr, "Cmc7CodelineThreshold", 75, 0, 100, 75, &P::Cmc7MaxRejectPercent),
};

const Setting kE13bThresholds[] = {
    InRange(kMicrOcr, "E13bCodelineThreshold", 800, 1, 1000, 800, &P::E13bMinCodelineScore),
    InRange(kMicrOcr, "E13bCodelineThreshold", 75, 0, 100, 75, &P::E13bMaxRejectPercent),
};

const Setting kSettings[] = {
    Text(kMicrOcr, "LibraryPath", "", &P::LibraryPath),
    InRange(kMicrOcr, "RejectsCorrectionPolicy", 1, 0, 1, 1, &P::RejectsCorrectionPolicy),
    AnyValue(kMicrOcr, "GlyptorCons", 10, &P::GlyptorCons),
    AnyValue(kMicrOcr, "SaveBmp", 0, &P::SaveBmp),
    AnyValue(kMicrOcr, "SaveBmpIr", 0, &P::SaveBmpIr),
    AnyValue(kMicrOcr, "ForceEveryDoc", 0, &P::ForceEveryDoc),
    AnyValue(kMicrOcr, "ForceLogOnFile", 0, &P::ForceLogOnFile),

    InRange(kDravex, "G4Speed", 4, 0, 9, 4, &P::G4Speed),
    Flag(kDravex, "SpotNoiseFilterEnable", 1, &P::SpotNoiseFilterEnable),
    InRange(kDravex, "SpotNoiseFilterMaxSize", 5, 1, 20, 5, &P::SpotNoiseFilterMaxSize),
    Resolution("SnippetFrontResolution", 200, {0, 100, 200, 300}, 200, nullptr, &P::SnippetFrontResolution),
    Resolution("SnippetRearResolution", 200, {0, 100, 200, 300}, 200, nullptr, &P::SnippetRearResolution),
    Resolution("SnippetFrontResolutionRigids", 0, {100, 200, 300, 600}, 0, &P::SnippetFrontResolution,
               &P::SnippetFrontResolutionRigids),
    Resolution("SnippetRearResolutionRigids", 0, {100, 200, 300, 600}, 0, &P::SnippetRearResolution,
               &P::SnippetRearResolutionRigids),
    Flag(kDravex, "AutoCalibEnable", 1, &P::AutoCalibEnable),
    {kDravex,
     "AutoCalibFrequency",
     60,
     Accept::Any,
     0,
     0,
     {},
     0,
     nullptr,
     Store::Minutes,
     &P::AutoCalibFrequencyMs,
     nullptr,
     nullptr,
     false},
    Flag(kDravex, "SaveNativeImage", 0, &P::SaveNativeImage),
    Flag(kDravex, "PacketTransfer", 0, &P::PacketTransfer),
    Flag(kDravex, "PacketTransferFront", 1, &P::PacketTransferFront),
    Flag(kDravex, "PacketTransferRear", 1, &P::PacketTransferRear),
    Flag(kDravex, "SaveCroppedImage", 0, &P::SaveCroppedImage),
    Flag(kDravex, "SaveAntiCopyImage", 0, &P::SaveAntiCopyImage),
    InRange(kDravex, "AnticopyStrength", 75, 1, 100, 75, &P::AnticopyStrength),

    Flag(kSnippetSpotNoise, "Enable", 1, &P::SnippetSpotNoiseEnable),
    InRange(kSnippetSpotNoise, "MaxSize", 5, 1, 20, 5, &P::SnippetSpotNoiseMaxSize),
    {kSnippetThreshold,
     "Modifier",
     0,
     Accept::SignedRange,
     -2,
     6,
     {},
     0,
     nullptr,
     Store::PlusThree,
     &P::SnippetThresholdModifier,
     nullptr,
     nullptr,
     false},
    InRange(kSnippetThreshold, "Speed", 4, 0, 9, 4, &P::SnippetThresholdSpeed),

    Flag(kWriteImageErr, "Enable", 0, &P::WriteImageErrEnable),
    Text(kWriteImageErr, "Path", "", &P::WriteImageErrPath),

    Flag(kFirmware, "ErrPrinter", 1, &P::ErrPrinter),
    InRange(kFirmware, "FeedAttemptCnt", 3, 0, 10, 3, &P::FeedAttemptCnt),
    InRange(kFirmware, "FeedAttemptDly", 500, 100, 5000, 500, &P::FeedAttemptDly),
    InRange(kFirmware, "FeederDrivingMode", 2, 0, 2, 2, &P::FeederDrivingMode),
    InRange(kFirmware, "TrackDrivingMode", 2, 0, 2, 2, &P::TrackDrivingMode),
    InRange(kFirmware, "MicrSamplingTime", 0, 0, 250, 0, &P::MicrSamplingTime),
    InRange(kFirmware, "MicrHRSamplingTime", 0, 0, 65535, 0, &P::MicrHRSamplingTime),
    InRange(kFirmware, "DFDType", 1, 0, 1, 1, &P::DFDType),
    InRange(kFirmware, "DfdUsPaperThickness", 1, 0, 2, 1, &P::DfdUsPaperThickness),
    Flag(kFirmware, "DFDUsEnableSelfTest", 1, &P::DFDUsEnableSelfTest),
    AnyValue(kFirmware, "DFDUsSelfTestRetries", 5, &P::DFDUsSelfTestRetries),
    AnyValue(kFirmware, "DFDUsSelfTestRetriesDelay", 250, &P::DFDUsSelfTestRetriesDelay),
    InRange(kFirmware, "FeedingDelay", 0, 0, 120, 0, &P::FeedingDelay),
    InRange(kFirmware, "PostAcqDelay", 0, 0, 60000, 0, &P::PostAcqDelay),

    InRange(kTrelvin, "Engine", 1, 0, 1, 1, &P::TrelvinEngine),
    InRange(kTrelvin, "MicrGainFactor", 100, 2, 99, 100, &P::MicrGainFactorPercent),
    AnyValue(kTrelvin, "MicrMaxAllowedRejects", 0, &P::MicrMaxAllowedRejects),
    Flag(kTrelvin, "LogWholeCodelines", 0, &P::LogWholeCodelines),

    Flag(kEngine, "DisableFullPocketAutoStop", 0, &P::DisableFullPocketAutoStop),
    Flag(kEngine, "AutoUpdate", 0, &P::AutoUpdate),
    AnyValue(kEngine, "SaveFlash", 0, &P::SaveFlash),
    Flag(kEngine, "ResetBoardAfterFpgaUpdate", 1, &P::ResetBoardAfterFpgaUpdate),

    InRange(kApi, "UpdateMessageLevel", 1, 0, 3, 1, &P::UpdateMessageLevel),
    AnyValue(kApi, "UsbDriverTimeout", 10000, &P::UsbDriverTimeout),

    InRange(kEngine, "QVTWarmingTargetTemp", 35, 30, 45, 35, &P::QVTWarmingTargetTemp),
    Flag(kEngine, "SaveEncoderHistory", 0, &P::SaveEncoderHistory),
    AnyValue(kEngine, "ConnectionAttempts", 0, &P::ConnectionAttempts),
    {kEngine,
     "EnableAlignment",
     0xFFFFFFFFu,
     Accept::SignedRange,
     INT32_MIN,
     2,
     {},
     0xFFFFFFFFu,
     nullptr,
     Store::AsRead,
     &P::EnableAlignment,
     nullptr,
     nullptr,
     false},

    InRange(kTest, "VpTarget", 0, 100, 1500, 0, &P::VpTarget),

    Flag(kMicrOcr, "AllowMissingCorvanOCR", 0, &P::AllowMissingCorvanOCR, true),
    Flag(kEngine, "EnableWMI", 1, &P::EnableWMI, true),
    AnyValue(kEngine, "Purge0", 1, &P::Purge0),
    AnyValue(kEngine, "Purge1", 15, &P::Purge1),
    AnyValue(kEngine, "Purge2", 200, &P::Purge2),
    AnyValue(kEngine, "Purge3", 400, &P::Purge3),
    AnyValue(kEngine, "Purge4", 1, &P::Purge4),
    AnyValue(kEngine, "PurgeUncappedDrops", 1000, &P::PurgeUncappedDrops),
    AnyValue(kEngine, "PurgeCappedDrops", 2500, &P::PurgeCappedDrops),
    AnyValue(kEngine, "PurgeMidprintingDrops", 200, &P::PurgeMidprintingDrops),
    AnyValue(kEngine, "PurgeUncappedTimeout", 1800, &P::PurgeUncappedTimeout),
    AnyValue(kEngine, "PurgeCappedTimeout", 1800, &P::PurgeCappedTimeout),
    AnyValue(kEngine, "PurgeBatchEndTimeout", 3, &P::PurgeBatchEndTimeout),
    AnyValue(kEngine, "BarcodeOCRTimeout", 1000, &P::BarcodeOCRTimeout),
    AnyValue(kEngine, "WaitPocketTimeOut", 1000, &P::WaitPocketTimeOut),
    AnyValue(kEngine, "WaitPocketLimit", 30000, &P::WaitPocketLimit),
    AnyValue(kEngine, "ChannelWaitLimit", 5000, &P::ChannelWaitLimit),
    AnyValue(kEngine, "Cmc7WaitLimit", 5000, &P::Cmc7WaitLimit),
    Flag(kEngine, "ServiceMode", 0, &P::ServiceMode),
};

const SummaryLine kSnippetThresholdLines[] = {
    {"CSorterDllApp::LoadRegistryParams: Snippet Threshold %u", &P::SnippetThresholdModifier},
    {"CSorterDllApp::LoadRegistryParams: Snippet Threshold Speed %u", &P::SnippetThresholdSpeed},
};

const SummaryLine kRecognitionLines[] = {
    {"CSorterDllApp::LoadRegistryParams: Micr+Ocr Libraries \"%s\"", &P::LibraryPath},
    {"CSorterDllApp::LoadRegistryParams: Micr+Ocr Rejects policy %u", &P::RejectsCorrectionPolicy},
    {"CSorterDllApp::LoadRegistryParams: Trelvin Engine %u", &P::TrelvinEngine},
    {"CSorterDllApp::LoadRegistryParams: Trelvin Micr Gain Factor %.2f", &P::MicrGainFactorPercent, Shown::Gain},
    {"CSorterDllApp::LoadRegistryParams: Trelvin Max Allowed Rejects %u", &P::MicrMaxAllowedRejects},
    {"CSorterDllApp::LoadRegistryParams: Micr Sampling Time %u", &P::MicrSamplingTime},
    {"CSorterDllApp::LoadRegistryParams: Micr HR Sampling Time %u", &P::MicrHRSamplingTime},
};

const SummaryLine kLastLines[] = {
    {"CSorterDllApp::LoadRegistryParams: DFD Type %u", &P::DFDType},
    {"CSorterDllApp::LoadRegistryParams: DFD US Tickness %u", &P::DfdUsPaperThickness},
    {"CSorterDllApp::LoadRegistryParams: DFD US Self-test %u", &P::DFDUsEnableSelfTest},
    {"CSorterDllApp::LoadRegistryParams: DFD US Self-test Retries %u", &P::DFDUsSelfTestRetries},
    {"CSorterDllApp::LoadRegistryParams: DFD US Self-test Delay %u ms", &P::DFDUsSelfTestRetriesDelay},
    {"CSorterDllApp::LoadRegistryParams: Purge0: %u", &P::Purge0},
    {"CSorterDllApp::LoadRegistryParams: Purge1: %u", &P::Purge1},
    {"CSorterDllApp::LoadRegistryParams: Purge2: %u", &P::Purge2},
    {"CSorterDllApp::LoadRegistryParams: Purge3: %u", &P::Purge3},
    {"CSorterDllApp::LoadRegistryParams: Purge4: %u", &P::Purge4},
    {"CSorterDllApp::LoadRegistryParams: PurgeMidprintingDrops: %u", &P::PurgeMidprintingDrops},
    {"CSorterDllApp::LoadRegistryParams: PurgeUncappedDrops: %u", &P::PurgeUncappedDrops},
    {"CSorterDllApp::LoadRegistryParams: PurgeCappedDrops: %u", &P::PurgeCappedDrops},
    {"CSorterDllApp::LoadRegistryParams: PurgeMidprintingThres: %u", &P::PurgeMidprintingThres},
    {"CSorterDllApp::LoadRegistryParams: CleanMidprintingThres: %u", &P::CleanMidprintingThres},
    {"CSorterDllApp::LoadRegistryParams: PurgeUncappedTimeout: %u", &P::PurgeUncappedTimeout},
    {"CSorterDllApp::LoadRegistryParams: PurgeCappedTimeout: %u", &P::PurgeCappedTimeout},
    {"CSorterDllApp::LoadRegistryParams: CappingIdleTimeout: %u", &P::CappingIdleTimeout},
    {"CSorterDllApp::LoadRegistryParams: PurgeBatchEndTimeout: %u", &P::PurgeBatchEndTimeout},
    {"CSorterDllApp::LoadRegistryParams: CappingDisconnectTimeout: %u", &P::CappingDisconnectTimeout},
    {"CSorterDllApp::LoadRegistryParams: Write Image Err Enable %u", &P::WriteImageErrEnable},
    {"CSorterDllApp::LoadRegistryParams: Write Image Err Path \"%s\"", &P::WriteImageErrPath},
    {"CSorterDllApp::LoadRegistryParams: USB Driver timeout %u ms", &P::UsbDriverTimeout},
    {"CSorterDllApp::LoadRegistryParams: Barcode OCR timeout %u ms", &P::BarcodeOCRTimeout},
    {"CSorterDllApp::LoadRegistryParams: WaitPocket timeout %u ms", &P::WaitPocketTimeOut},
    {"CSorterDllApp::LoadRegistryParams: WaitPocket limit %u ms", &P::WaitPocketLimit},
    {"CSorterDllApp::LoadRegistryParams: Channel wait limit %u ms", &P::ChannelWaitLimit},
    {"CSorterDllApp::LoadRegistryParams: CMC-7 decoder wait limit %u ms", &P::Cmc7WaitLimit},
    {"CSorterDllApp::LoadRegistryParams: Service mode %u", &P::ServiceMode},
};

}  // namespace

const registry_frame::Table kRegistryTable{
    {kCmc7OcrRows, kCmc7Thresholds, kE13bOcrRows, kE13bThresholds, kOcrPathRows, kSettings},
    {kSnippetThresholdLines, kSnippetToOcrPathLines, kRecognitionLines, kCalibrationToFeederLimitLines, kLastLines}};

void LoadRegistryParams(EngineRegistry& registry, RegistryParams& params) {
    LoadRegistrySettings(registry, params, kRegistryTable);
}

}  // namespace quirn
