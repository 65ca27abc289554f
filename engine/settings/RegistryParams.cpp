// The table of registry settings and the loader that reads and logs them.
#include "settings/RegistryParams.h"

#include <array>
#include <climits>
#include <cstdint>
#include <variant>

#include "common/EventLogger.h"
#include "common/PerformanceTimer.h"

namespace {

using P = RegistryParams;
using NumberField = P::Number P::*;
using TextField = SettingText P::*;

constexpr const char* kMicrOcr = "Micr+Ocr";
constexpr const char* kDravex = "Dravex";
constexpr const char* kSnippetSpotNoise = "SnippetSpotNoiseFilter";
constexpr const char* kSnippetThreshold = "SnippetThreshold";
constexpr const char* kWriteImageErr = "WriteImageErr";
constexpr const char* kFirmware = "Firmware";
constexpr const char* kTrelvin = "Trelvin";
constexpr const char* kEngine = "";
constexpr const char* kApi = "..";
constexpr const char* kTest = "Test";

// Which values are stored as read.
enum class Accept {
    Any,
    Flag,         // any non-zero value is stored as 1
    Range,        // low..high
    SignedRange,  // low..high, the value read as a signed number
    OneOf,        // one of `values`
};

// How an accepted value (or its fall-back) is stored.
enum class Store {
    AsRead,
    Minutes,  // as milliseconds
    PlusThree,
};

struct Setting {
    const char* section;
    const char* name;
    DWORD defaultValue;
    Accept accept;
    int64_t low;
    int64_t high;
    std::array<DWORD, 4> values;
    DWORD otherwise;
    NumberField otherwiseFrom;  // when set, the fall-back is this setting's current value
    Store store;
    NumberField field;
    TextField text;  // a text setting: its default is `textDefault`
    const char* textDefault;
    bool logAsRead;
};

constexpr Setting AnyValue(const char* section, const char* name, DWORD def, NumberField field) {
    return {section, name, def, Accept::Any, 0, 0, {}, 0, nullptr, Store::AsRead, field, nullptr, nullptr, false};
}
constexpr Setting Flag(const char* section, const char* name, DWORD def, NumberField field, bool logAsRead = false) {
    return {section, name, def, Accept::Flag, 0, 0, {}, 0, nullptr, Store::AsRead, field, nullptr, nullptr, logAsRead};
}
constexpr Setting InRange(const char* section, const char* name, DWORD def, int64_t low, int64_t high, DWORD otherwise,
                          NumberField field) {
    return {section,   name,    def,           Accept::Range, low,     high,    {},
            otherwise, nullptr, Store::AsRead, field,         nullptr, nullptr, false};
}
constexpr Setting Text(const char* section, const char* name, const char* def, TextField field) {
    return {section, name, 0, Accept::Any, 0, 0, {}, 0, nullptr, Store::AsRead, nullptr, field, def, false};
}
constexpr Setting Resolution(const char* name, DWORD def, std::array<DWORD, 4> values, DWORD otherwise,
                             NumberField otherwiseFrom, NumberField field) {
    return {kDravex,   name,          def,           Accept::OneOf, 0,       0,       values,
            otherwise, otherwiseFrom, Store::AsRead, field,         nullptr, nullptr, false};
}

// Every setting, in the order it is read: a setting whose fall-back is another one comes after it.
const Setting kSettings[] = {
    Flag(kMicrOcr, "Cmc7FullBinarization", 1, &P::Cmc7FullBinarization),
    InRange(kMicrOcr, "Cmc7BwSpeed", 4, 1, 9, 4, &P::Cmc7BwSpeed),
    InRange(kMicrOcr, "Cmc7BwDensity", 9, 1, 9, 9, &P::Cmc7BwDensity),
    InRange(kMicrOcr, "Cmc7BwDensity2", 3, 1, 9, 3, &P::Cmc7BwDensity2),
    Flag(kMicrOcr, "Cmc7SpotNoiseEnable", 1, &P::Cmc7SpotNoiseEnable),
    InRange(kMicrOcr, "Cmc7SpotNoiseMaxSize", 5, 1, 20, 5, &P::Cmc7SpotNoiseMaxSize),
    InRange(kMicrOcr, "Cmc7RejectThreshold", 800, 1, 1000, 800, &P::Cmc7RejectThreshold),
    InRange(kMicrOcr, "Cmc7RejectThreshold2", 780, 1, 1000, 780, &P::Cmc7RejectThreshold2),
    InRange(kMicrOcr, "Cmc7CodelineThreshold", 700, 1, 1000, 700, &P::Cmc7MinCodelineScore),
    InRange(kMicrOcr, "Cmc7CodelineThreshold", 75, 0, 100, 75, &P::Cmc7MaxRejectPercent),
    Flag(kMicrOcr, "E13bFullBinarization", 1, &P::E13bFullBinarization),
    InRange(kMicrOcr, "E13bBwSpeed", 4, 1, 9, 4, &P::E13bBwSpeed),
    InRange(kMicrOcr, "E13bBwDensity", 3, 1, 9, 3, &P::E13bBwDensity),
    Flag(kMicrOcr, "E13bSpotNoiseEnable", 1, &P::E13bSpotNoiseEnable),
    InRange(kMicrOcr, "E13bSpotNoiseMaxSize", 5, 1, 20, 5, &P::E13bSpotNoiseMaxSize),
    InRange(kMicrOcr, "E13bRejectThreshold", 970, 1, 1000, 970, &P::E13bRejectThreshold),
    InRange(kMicrOcr, "E13bCodelineThreshold", 800, 1, 1000, 800, &P::E13bMinCodelineScore),
    InRange(kMicrOcr, "E13bCodelineThreshold", 75, 0, 100, 75, &P::E13bMaxRejectPercent),
    Text(kMicrOcr, "ParamsPath", "", &P::ParamsPath),
    Text(kMicrOcr, "ConfigPath", "", &P::ConfigPath),
    Text(kMicrOcr, "EnginePath", "CorvanOCR.dll", &P::EnginePath),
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

bool Accepted(const Setting& s, DWORD value) {
    switch (s.accept) {
        case Accept::Any:
        case Accept::Flag: return true;
        case Accept::Range: return value >= s.low && value <= s.high;
        case Accept::SignedRange: return static_cast<int32_t>(value) >= s.low && static_cast<int32_t>(value) <= s.high;
        case Accept::OneOf:
            for (DWORD v : s.values)
                if (v == value) return true;
            return false;
    }
    return false;
}

void ReadSetting(EngineRegistry& registry, const Setting& s, P& params) {
    if (s.text) {
        (params.*s.text).Set(registry.GetProfileString(s.section, s.name, s.textDefault));
        return;
    }
    DWORD value = registry.GetProfileInt(s.section, s.name, s.defaultValue);
    if (s.accept == Accept::Flag) value = value != 0;
    if (!Accepted(s, value)) value = s.otherwiseFrom ? (params.*s.otherwiseFrom).load() : s.otherwise;
    if (s.store == Store::Minutes) value *= 60000;
    if (s.store == Store::PlusThree) value += 3;
    (params.*s.field) = value;
    if (s.logAsRead) LOG_LINE(0, LOG_MESS, "CSorterDllApp::LoadRegistryParams: %s %u", s.name, value);
}

// The closing lines, one per setting, in their order.
enum class Shown { Number, Minutes, Gain };
struct SummaryLine {
    const char* format;
    std::variant<NumberField, TextField> field;
    Shown shown = Shown::Number;
};

const SummaryLine kSummary[] = {
    {"CSorterDllApp::LoadRegistryParams: Snippet Threshold %u", &P::SnippetThresholdModifier},
    {"CSorterDllApp::LoadRegistryParams: Snippet Threshold Speed %u", &P::SnippetThresholdSpeed},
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
    {"CSorterDllApp::LoadRegistryParams: Micr+Ocr Libraries \"%s\"", &P::LibraryPath},
    {"CSorterDllApp::LoadRegistryParams: Micr+Ocr Rejects policy %u", &P::RejectsCorrectionPolicy},
    {"CSorterDllApp::LoadRegistryParams: Trelvin Engine %u", &P::TrelvinEngine},
    {"CSorterDllApp::LoadRegistryParams: Trelvin Micr Gain Factor %.2f", &P::MicrGainFactorPercent, Shown::Gain},
    {"CSorterDllApp::LoadRegistryParams: Trelvin Max Allowed Rejects %u", &P::MicrMaxAllowedRejects},
    {"CSorterDllApp::LoadRegistryParams: Micr Sampling Time %u", &P::MicrSamplingTime},
    {"CSorterDllApp::LoadRegistryParams: Micr HR Sampling Time %u", &P::MicrHRSamplingTime},
    {"CSorterDllApp::LoadRegistryParams: Auto-Calibration Enable %u", &P::AutoCalibEnable},
    {"CSorterDllApp::LoadRegistryParams: Auto-Calibration Frequency %u min", &P::AutoCalibFrequencyMs, Shown::Minutes},
    {"CSorterDllApp::LoadRegistryParams: Snippet Front resolution %u DPI", &P::SnippetFrontResolution},
    {"CSorterDllApp::LoadRegistryParams: Snippet Rear  resolution %u DPI", &P::SnippetRearResolution},
    {"CSorterDllApp::LoadRegistryParams: Auto Update Enable %u", &P::AutoUpdate},
    {"CSorterDllApp::LoadRegistryParams: Save Flash Enable %u", &P::SaveFlash},
    {"CSorterDllApp::LoadRegistryParams: Feeder limit type %u", &P::FeederLimitType},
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

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void LogSummaryLine(const SummaryLine& line, const P& params) {
    if (const auto* text = std::get_if<TextField>(&line.field)) {
        LOG_LINE(0, LOG_MESS, line.format, (params.**text).Get().c_str());
        return;
    }
    const DWORD value = params.*std::get<NumberField>(line.field);
    switch (line.shown) {
        case Shown::Number: LOG_LINE(0, LOG_MESS, line.format, value); break;
        case Shown::Minutes: LOG_LINE(0, LOG_MESS, line.format, value / 60000); break;
        case Shown::Gain: LOG_LINE(0, LOG_MESS, line.format, value / 100.0); break;
    }
}
#pragma GCC diagnostic pop

}  // namespace

void LoadRegistryParams(EngineRegistry& registry, RegistryParams& params) {
    const PerformanceTimer timer;
    LOG_LINE(0, LOG_CALL, "CSorterDllApp::LoadRegistryParams()");
    registry.OpenMachineKeys();
    for (const Setting& s : kSettings) ReadSetting(registry, s, params);
    for (const SummaryLine& line : kSummary) LogSummaryLine(line, params);
    LOG_LINE(0, LOG_RETURN, "CSorterDllApp::LoadRegistryParams (%.3f ms)", timer.ElapsedMs());
}
