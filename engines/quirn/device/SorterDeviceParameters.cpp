// The device's parameters: the whole record a host sets and what it derives, the single
// parameters of the document types, the effects of the registry overrides when feeding starts,
// the move on line, the working modes and the sorter parameters of the firmware.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/EventLogger.h"
#include "device/ImageFormatRules.h"
#include "device/RecordOverrides.h"
#include "quirn/device/SorterDevice.h"
#include "ocr/OcrEngine.h"
#include "quirn/protocol/CommandRecords.h"
#include "quirn/protocol/FlashBlocks.h"
#include "quirn/protocol/FlashRecords.h"
#include "quirn/protocol/Requests.h"
#include "settings/RegistryParams.h"

namespace {

constexpr uint32_t kOverrideFirstSorterParameter = 130;
constexpr uint32_t kOverrideMaxDpm = 140;
constexpr uint32_t kOverrideMaxPocket = 141;
constexpr uint32_t kOverrideFeederLimit = 143;
constexpr uint32_t kOverrideHandDropDelay = 144;    // milliseconds
constexpr uint32_t kOverrideFrontAdjustment = 145;  // brightness, then contrast; rear at 147
constexpr uint32_t kOverrideDestPocket = 153;
constexpr uint32_t kOverrideFreeTrackPocket = 164;
constexpr uint32_t kOverrideFrankingAlignment = 168;
constexpr uint32_t kOverrideFrankingPosition = 169;
constexpr uint32_t kFastWorkingModeDpm = 101;
constexpr uint32_t kFastWorkingModeResolution = 200;
constexpr uint32_t kFirmwareCardReverseGen1 = 0x02010304;
constexpr uint32_t kFirmwareCardReverseGen2 = 0x0202010F;

unsigned Hex(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace

DeviceFacts CSorterDevice::ScannerFacts() const {
    DeviceFacts f;
    f.firmware = firmwareVersion_;
    f.highSpeedUsb = maxPacketSize_ == 512;
    {
        std::lock_guard<std::mutex> lock(acquisitionMutex_);
        f.sensor[0] = acquisition_.sensorType[0];
        f.sensor[1] = acquisition_.sensorType[1];
    }
    f.mechanicalReversibility = Configuration().mechanicalReversibility;
    f.pocketsInUse = maxPocket_;
    f.ocrReady = IsOcrReady();
    f.magneticModels = OCRMagneticFontCount();
    f.fontOverride = fontOverride_;
    return f;
}

bool CSorterDevice::CodelineOcrAvailable() const { return IsOcrReady() || OCRMagneticFontCount() == 2; }

bool CSorterDevice::FallbackOcrLoaded() const { return OCRIsVuvadLoaded() != 0; }

void CSorterDevice::SetGlyptorFontOverride(int on) { fontOverride_ = on != 0; }

bool CSorterDevice::MicrOcr() const { return micrOcr_; }

int CSorterDevice::GetDeviceParameters(_DeviceParameters* record) {
    if (record) *record = parameters_.Current();
    return 1;
}

bool CSorterDevice::ReplaceCodelineFont(_DeviceParameters& record) {
    return ::ReplaceCodelineFont(record, CodelineOcrAvailable(), fontOverride_, numericSerial_);
}

int CSorterDevice::LoadOverrides() {
    CParameterChecks& checks = *parameterChecks_;
    LOG_LINE(numericSerial_, LOG_CALL, "-CSorterDevice::LoadOverrides(%p)", static_cast<void*>(&checks.Overrides()));
    checks.Overrides().UpdateParamsStatus();
    const auto value = [&checks](uint32_t number, DWORD* v) { return checks.OverrideNumber(number, v); };
    DWORD v = 0;
    for (uint32_t number = kOverrideFirstSorterParameter; number < kOverrideMaxDpm; ++number)
        if (value(number, &v)) SendSorterParameter(number - kOverrideFirstSorterParameter, v);
    if (value(kOverrideMaxDpm, &v)) SetMaxDpm(static_cast<int>(v));
    if (value(kOverrideMaxPocket, &v) && v >= 1 && v <= Configuration().pockets) maxPocket_ = v;
    if (value(kOverrideFeederLimit, &v) && v <= 0xFF) SetFeederLimit(v);
    if (value(kOverrideHandDropDelay, &v)) SetHandDropDelay(v);
    DWORD pocket = 0, alignment = 0, position = 0;
    const bool pocketGiven = value(kOverrideDestPocket, &pocket);
    freeTrackPocketOverride_ = value(kOverrideFreeTrackPocket, &v) ? static_cast<uint8_t>(v) : 0;
    const bool alignmentGiven = value(kOverrideFrankingAlignment, &alignment);
    const bool positionGiven = value(kOverrideFrankingPosition, &position);
    bookkeeping_.Pockets().SetOverrides(pocketGiven ? static_cast<uint8_t>(pocket) : 0,
                                        alignmentGiven ? static_cast<int32_t>(alignment) : -1,
                                        positionGiven ? position : 0);
    for (int front = 1; front >= 0; --front) {
        const uint32_t first = kOverrideFrontAdjustment + (front ? 0 : 2);
        DWORD brightness = 0, contrast = 0;
        if (value(first, &brightness) && value(first + 1, &contrast) && brightness <= 200 && contrast <= 200)
            SetImageAdjustment(static_cast<int>(contrast) - 100, static_cast<int>(brightness) - 100, front);
    }
    LOG_LINE(numericSerial_, LOG_RETURN, "-CSorterDevice::LoadOverrides RetCode: %u", 1u);
    return 1;
}

// A refused record changes nothing: the checks run on a copy, and only an accepted record with
// what it derives becomes the device's.
int CSorterDevice::SetDeviceParameters(_DeviceParameters record) {
    if (services_.reloadSettings) services_.reloadSettings();
    TraceDeviceParameters(record, numericSerial_);
    CDeviceParameterSet::Hold hold(parameters_);
    _DeviceParameters checked = record;
    const bool fontReplaced = ReplaceCodelineFont(checked);
    parameterChecks_->LoadDevParamsOverrides(checked);
    const CParameterValidator validator(parameterChecks_->Facts(), numericSerial_);
    AcceptedRecord accepted;
    Refusal refusal;
    if (!validator.CheckDeviceParameters(checked, fontReplaced, accepted, refusal)) {
        SetDeviceError(refusal.deviceError, __LINE__);
        if (refusal.trapType >= 0) SendDeviceErrorTrap(refusal.trapType, refusal.trapText.c_str());
        return 0;
    }
    AcceptDeviceParameters(hold, checked, accepted, fontReplaced);
    return 1;
}

void CSorterDevice::AcceptDeviceParameters(CDeviceParameterSet::Hold& hold, const _DeviceParameters& r,
                                           const AcceptedRecord& a, bool fontReplaced) {
    if (a.micrOcr >= 0) micrOcr_ = a.micrOcr == 1;
    parameterChecks_->SetFontReplaced(fontReplaced);
    hold.SetPrinter(a.printer);
    hold.SetCurrent(r);
    for (uint32_t type : {kDocTypeCheque, kDocTypeCard}) {
        hold.Record(type) = r;
        hold.Row(type) = StoreDocTypeRow(r);
        SetAcquisitionColours(type, a.colour[0], a.colour[1]);
        SetImgAcqResolutions(type, r, nullptr);
    }
    const AcquisitionState acquisition = Acquisition();
    uint32_t resolution[2] = {NeededResolution(r.ImgF1, r.ImgF2, acquisition.resolution[0]),
                              NeededResolution(r.ImgR1, r.ImgR2, acquisition.resolution[1])};
    if (const RegistryParams* p = services_.params) {
        if (a.frontSnippets) resolution[0] = std::max<uint32_t>(resolution[0], p->SnippetFrontResolution);
        if (a.rearSnippets) resolution[1] = std::max<uint32_t>(resolution[1], p->SnippetRearResolution);
    }
    const uint32_t maximum = Configuration().maxResolution;
    for (int side = 0; side < 2; ++side) {
        hwColour_[side] = a.colour[side];
        hwResolution_[side] = std::min(resolution[side], maximum);
        hwColourDepth_[side] = 8;
    }
    LOG_LINE(numericSerial_, LOG_MESS, "-HWAcquisitionColorFront      = %u", hwColour_[0]);
    LOG_LINE(numericSerial_, LOG_MESS, "-HWAcquisitionColorRear       = %u", hwColour_[1]);
    LOG_LINE(numericSerial_, LOG_MESS, "-HWAcquisitionResolutionFront = %u", hwResolution_[0]);
    LOG_LINE(numericSerial_, LOG_MESS, "-HWAcquisitionResolutionRear  = %u", hwResolution_[1]);
    LOG_LINE(numericSerial_, LOG_MESS, "-HWAcquisitionColorDepthFront = %u", hwColourDepth_[0]);
    LOG_LINE(numericSerial_, LOG_MESS, "-HWAcquisitionColorDepthRear  = %u", hwColourDepth_[1]);
    LOG_LINE(numericSerial_, LOG_RETURN, "-CSorterDevice::devfunc025");
}

int CSorterDevice::SetProcessingParameter(uint32_t docType, uint32_t index, const void* value, uint32_t length) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SetProcessingParameter(%u,%u,%p,%u)", docType, index, value, length);
    // The entries are 32-bit: a value comes in one to four bytes (the host's size, never more,
    // is read), zero-extended.
    if (docType >= kDocTypes || index >= kDocTypeEntries || !value || length == 0 || length > sizeof(DWORD)) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    DWORD v = 0;
    std::memcpy(&v, value, length);
    CDeviceParameterSet::Hold hold(parameters_);
    TraceDocTypeParameter(docType, index, v, numericSerial_);
    DocTypeRow& cheque = hold.Row(kDocTypeCheque);
    if (docType == kDocTypeCheque && (index == kEntryMicrEnable || index == kEntryMicrFont) && CodelineOcrAvailable() &&
        cheque[kEntryMicrEnable] && cheque[kEntryMicrFont] <= 2) {
        LOG_LINE(numericSerial_, LOG_MESS, "-MICR+OCR: Replace Font %u with %u", cheque[kEntryMicrFont],
                 MicrOcrFont(cheque[kEntryMicrFont]));
        cheque[kEntryMicrFont] = MicrOcrFont(cheque[kEntryMicrFont]);
    }
    const CParameterValidator validator(parameterChecks_->Facts(), numericSerial_);
    if (!validator.CheckDocTypeParameterRange(docType, index, v)) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        LOG_LINE(numericSerial_, LOG_ERROR, "-Device Parameters out of range");
        return 0;
    }
    if (!validator.CompareDeviceParametersWithDeviceOptions(docType, index, v,
                                                            hold.Row(docType)[kEntryMicrEnable] != 0)) {
        SetDeviceError(kDeviceErrorNotEnabled, __LINE__);
        return 0;
    }
    hold.Row(docType)[index] = v;
    // The printer, one-document and feeding-mode entries hold for cheques and cards alike.
    if ((index >= kEntryPrinterEnable && index <= kEntryOneDoc) || index == kEntryFeedingMode) {
        for (uint32_t type : {kDocTypeCheque, kDocTypeCard}) {
            hold.Row(type)[index] = v;
            hold.Record(type) = BuildDocTypeRecord(hold.Row(type));
        }
    }
    hold.Record(docType) = BuildDocTypeRecord(hold.Row(docType));
    return 1;
}

int CSorterDevice::OnLine() {
    parameterChecks_->LoadDocTypeParamsOverrides(kDocTypeCheque);
    parameterChecks_->LoadDocTypeParamsOverrides(kDocTypeCard);
    bool cheque, card;
    {
        CDeviceParameterSet::Hold hold(parameters_);
        cheque = parameterChecks_->CheckDocType(hold, kDocTypeCheque);
        card = parameterChecks_->CheckDocType(hold, kDocTypeCard);
    }
    if (!cheque || !card) return 0;
    SetDeviceState(kDeviceStateOnLine, __LINE__, 1);
    return 1;
}

int CSorterDevice::SetDocTypeRecord(uint32_t docType, const _DeviceParameters& record) {
    if (docType >= kDocTypes) return 0;
    CDeviceParameterSet::Hold hold(parameters_);
    hold.Record(docType) = record;
    hold.Row(docType) = StoreDocTypeRow(record);
    return 1;
}

int CSorterDevice::CheckDocTypeParameters(uint32_t docType) {
    if (docType >= kDocTypes) return 0;
    CDeviceParameterSet::Hold hold(parameters_);
    return parameterChecks_->CheckDocType(hold, docType) ? 1 : 0;
}

int CSorterDevice::CheckDocTypeImages(uint32_t docType) {
    if (docType >= kDocTypes) return 0;
    CDeviceParameterSet::Hold hold(parameters_);
    return parameterChecks_->CheckDocTypeImages(hold, docType) ? 1 : 0;
}

uint32_t CSorterDevice::GetDeviceWorkingMode(uint32_t docType) {
    uint32_t mode = 2;
    if (docType == kDocTypeCheque) {
        const _DeviceParameters cheque = DocTypeRecord(kDocTypeCheque);
        const AcquisitionSetting acquired = Acquisition().settings[0];
        mode = speedLimit_ >= kFastWorkingModeDpm ? 1 : 0;
        for (int side = 0; side < 2; ++side)
            if (IsSideImageEnabled(cheque, side == 0) && acquired.resolution[side] > kFastWorkingModeResolution)
                mode = 0;
    }
    LOG_LINE(numericSerial_, LOG_MESS, "-Device working mode: Type[%u] = %u", docType, mode);
    return mode;
}

int CSorterDevice::GetCardReverseAcquisition() {
    const uint32_t firmware = firmwareVersion_;
    const uint32_t generation = firmware >> 16 & 0xFF;
    const bool supported =
        generation <= 1 ? firmware >= kFirmwareCardReverseGen1 : firmware >= kFirmwareCardReverseGen2;
    cardReverseAcquisition_ = false;
    if (!supported) {
        LOG_LINE(
            numericSerial_, LOG_WARN,
            "-Card Reverse Acquisition is requested but FW version does not support that feature (default is used)");
        return 0;
    }
    std::vector<uint8_t> system;
    if (!firmware_.ReadFlashBlock(quirn::kSystemData, system)) return 0;
    cardReverseAcquisition_ = BlockWord(system, quirn::system_data::kCardReverseAcquisition) == 1;
    LOG_LINE(numericSerial_, LOG_MESS, "-Card Reverse Acquisition Flag set to %u", cardReverseAcquisition_ ? 1u : 0u);
    return 1;
}

int CSorterDevice::SendSorterParameter(uint32_t number, uint32_t value) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SendSorterParameter(%d,%d)", static_cast<int>(number),
             static_cast<int>(value));
    return VendorCommand(true, quirn::kSorterParameter, value, number, nullptr, 0) ? 1 : 0;
}

int CSorterDevice::GetSorterParameter(uint32_t number, _AParameter* record) {
    LOG_LINE(numericSerial_, LOG_CALL, "-GetSorterParameter(%d,0x%08x)", static_cast<int>(number), Hex(record));
    if (!record) return 0;
    std::memset(record, 0, sizeof *record);
    namespace layout = quirn::sorter_parameter;
    uint8_t reply[layout::kBytes] = {};
    if (!VendorCommand(false, quirn::kSorterParameter, 0, number, reply, sizeof reply)) return 0;
    static_assert(sizeof record->description == layout::kDescriptionBytes && sizeof record->unit == layout::kUnitBytes);
    std::memcpy(record->description, reply + layout::kDescription, layout::kDescriptionBytes - 1);
    std::memcpy(record->unit, reply + layout::kUnit, layout::kUnitBytes - 1);
    std::memcpy(&record->actual, reply + layout::kActual, 2);
    std::memcpy(&record->defaultValue, reply + layout::kDefault, 2);
    std::memcpy(&record->minimum, reply + layout::kMinimum, 2);
    std::memcpy(&record->maximum, reply + layout::kMaximum, 2);
    return 1;
}

void CSorterDevice::SetDocTypesProcessing() {
    CDeviceParameterSet::Hold hold(parameters_);
    const AcquisitionState acquisition = Acquisition();
    for (uint32_t t = 0; t < kDocTypes; ++t) {
        ProcessingInputs in;
        in.firmware = firmwareVersion_;
        in.mechanicalReversibility = Configuration().mechanicalReversibility;
        in.fontOverrideInForce = parameterChecks_->FontReplaced();
        const AcquisitionSetting& setting = acquisition.settings[t == kDocTypeCard ? 1 : 0];
        in.acquisitionColour[0] = setting.colour[0];
        in.acquisitionColour[1] = setting.colour[1];
        hold.ProcessingFlags(t) = SetDocProcessing(hold.Record(t), in, hold.Processing(t), numericSerial_);
    }
}

int CSorterDevice::SelectDocTypeParameters(uint32_t docType) {
    if (docType >= kDocTypes) return 0;
    CDeviceParameterSet::Hold hold(parameters_);
    hold.Select(docType);
    const ProcessingSettings& s = hold.Processing(docType);
    micrOcr_ = s.micrOcr;
    hold.SetPrinter(s.printer);
    std::lock_guard<std::mutex> acquisition(acquisitionMutex_);
    currentDocType_ = docType;
    return 1;
}
