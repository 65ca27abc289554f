// The device's parameters: the whole record a host sets and its checks, the single parameters
// of the document types, the registry overrides applied on top, the move on line, the sorter
// parameters of the firmware and the image adjustment.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/EventLogger.h"
#include "device/ImageFormatRules.h"
#include "quirn/device/SorterDevice.h"
#include "ocr/OcrEngine.h"
#include "quirn/protocol/CommandRecords.h"
#include "quirn/protocol/FlashBlocks.h"
#include "quirn/protocol/FlashRecords.h"
#include "quirn/protocol/Requests.h"
#include "settings/RegistryParams.h"

namespace {

constexpr uint32_t kOverrideRecordWords = 130;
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

// The numeric value of a present override.
bool OverrideValue(const OverrideEntry& entry, DWORD* value) {
    if (!entry.present || entry.type != REG_DWORD) return false;
    std::memcpy(value, entry.value, sizeof *value);
    return true;
}

// The record word a document-type override entry sets; -1 for entries that are not applied.
int DocTypeOverrideWord(uint32_t entry) {
    if (entry == kEntryMicrSpaces) return 3;
    if (entry == kEntryMicrSaveSamples) return 2;
    if (entry < kEntryPrinterEnable) return static_cast<int>(entry);
    if (entry >= kEntryFirstSnippet && entry < kEntryFeedingMode) return static_cast<int>(entry - 6);
    return -1;
}

// The magnetic fonts and the MICR+OCR font that replaces each.
DWORD MicrOcrFont(DWORD font) { return font == 0 ? 4 : font == 1 ? 3 : font == 2 ? 5 : font; }

}  // namespace

DeviceFacts CSorterDevice::Facts() const {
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
    f.veryLongDocuments = ExtendedValue(CExtendedParams::kEnableVLD, 0) != 0;
    f.ocrReady = IsOcrReady();
    f.magneticModels = OCRMagneticFontCount();
    f.fontOverride = fontOverride_;
    return f;
}

bool CSorterDevice::CodelineOcrAvailable() const { return IsOcrReady() || OCRMagneticFontCount() == 2; }

void CSorterDevice::SetGlyptorFontOverride(int on) { fontOverride_ = on != 0; }

bool CSorterDevice::MicrOcr() const { return micrOcr_; }

int CSorterDevice::GetDeviceParameters(_DeviceParameters* record) {
    if (record) *record = parameters_.Current();
    return 1;
}

bool CSorterDevice::ReplaceCodelineFont(_DeviceParameters& record) {
    const bool ocr = CodelineOcrAvailable();
    if (!ocr || !record.MicrEnable || !fontOverride_ || record.MicrFont > 5) return false;
    const DWORD font = MicrOcrFont(record.MicrFont);
    if (font != record.MicrFont) {
        LOG_LINE(numericSerial_, LOG_MESS, "-MICR+OCR: Replace Font %u with %u", record.MicrFont, font);
        record.MicrFont = font;
    }
    return true;
}

int CSorterDevice::LoadDevParamsOverrides(_DeviceParameters& record) {
    LOG_LINE(numericSerial_, LOG_CALL, "-CSorterDevice::LoadDevParamsOverrides(%p, %p)", static_cast<void*>(&record),
             static_cast<void*>(overrides_.get()));
    if (!overrides_) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Ovverides instance not created");
        return 0;
    }
    overrides_->UpdateParamsStatus();
    const CParameterValidator validator(Facts(), numericSerial_);
    RecordWords words = WordsOf(record);
    for (uint32_t k = 0; k < kOverrideRecordWords; ++k) {
        OverrideEntry entry;
        DWORD value;
        if (overrides_->GetParamEntry(k, &entry) != CParamsOverride::kOk || !OverrideValue(entry, &value)) continue;
        // The image fields are judged with their image as the overrides left it so far.
        if (!validator.AcceptsOverride(RecordOf(words), k, value, false)) continue;
        words[k] = k == 4 ? (value & 0xFF) : value;
    }
    record = RecordOf(words);
    LOG_LINE(numericSerial_, LOG_RETURN, "-CSorterDevice::LoadDevParamsOverrides RetCode: %u", 1u);
    return 1;
}

int CSorterDevice::LoadDocTypeParamsOverrides(uint32_t docType) {
    LOG_LINE(numericSerial_, LOG_CALL, "-CSorterDevice::LoadDocTypeParamsOverrides(type:%u, %p)", docType,
             static_cast<void*>(overrides_.get()));
    if (!overrides_ || docType >= kDocTypes) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-ParamsOverride instance not created or wrong DocType(%u)", docType);
        return 0;
    }
    overrides_->UpdateParamsStatus();
    const CParameterValidator validator(Facts(), numericSerial_);
    CDeviceParameterSet::Hold hold(parameters_);
    RecordWords words = WordsOf(hold.Record(docType));
    for (uint32_t entry = 0; entry < kDocTypeEntries; ++entry) {
        const int word = DocTypeOverrideWord(entry);
        OverrideEntry e;
        DWORD value;
        if (word < 0 || overrides_->GetDocTypeParamEntry(entry, &e, docType) != CParamsOverride::kOk ||
            !OverrideValue(e, &value))
            continue;
        if (!validator.AcceptsOverride(RecordOf(words), static_cast<uint32_t>(word), value, true)) continue;
        words[static_cast<size_t>(word)] = word == 4 ? (value & 0xFF) : value;
    }
    hold.Record(docType) = RecordOf(words);
    hold.Row(docType) = StoreDocTypeRow(hold.Record(docType));
    LOG_LINE(numericSerial_, LOG_RETURN, "-CSorterDevice::LoadDocTypeParamsOverrides RetCode: %u", 1u);
    return 1;
}

// The overrides that apply when feeding starts: the sorter parameters, the speed, the pockets
// in use, the image adjustments and the franking.
int CSorterDevice::LoadOverrides() {
    LOG_LINE(numericSerial_, LOG_CALL, "-CSorterDevice::LoadOverrides(%p)", static_cast<void*>(overrides_.get()));
    if (!overrides_) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-ParamsOverride instance not created");
        return 0;
    }
    overrides_->UpdateParamsStatus();
    const auto value = [this](uint32_t number, DWORD* v) {
        OverrideEntry entry;
        return overrides_->GetParamEntry(number, &entry) == CParamsOverride::kOk && OverrideValue(entry, v);
    };
    DWORD v = 0;
    for (uint32_t number = kOverrideFirstSorterParameter; number < kOverrideMaxDpm; ++number)
        if (value(number, &v)) SendSorterParameter(number - kOverrideFirstSorterParameter, v);
    if (value(kOverrideMaxDpm, &v)) SetMaxDpm(static_cast<int>(v));
    if (value(kOverrideMaxPocket, &v) && v >= 1 && v <= Configuration().pockets) maxPocket_ = v;
    if (value(kOverrideFeederLimit, &v) && v <= 0xFF) SetFeederLimit(v);
    if (value(kOverrideHandDropDelay, &v)) SetHandDropDelay(v);
    destPocketOverride_ = value(kOverrideDestPocket, &v) ? static_cast<uint8_t>(v) : 0;
    freeTrackPocketOverride_ = value(kOverrideFreeTrackPocket, &v) ? static_cast<uint8_t>(v) : 0;
    frankingAlignmentOverride_ = value(kOverrideFrankingAlignment, &v) ? static_cast<int32_t>(v) : -1;
    frankingPositionOverride_ = value(kOverrideFrankingPosition, &v) ? v : 0;
    for (int front = 1; front >= 0; --front) {
        const uint32_t first = kOverrideFrontAdjustment + (front ? 0 : 2);
        DWORD brightness = 0, contrast = 0;
        if (value(first, &brightness) && value(first + 1, &contrast) && brightness <= 200 && contrast <= 200)
            SetImageAdjustment(static_cast<int>(contrast) - 100, static_cast<int>(brightness) - 100, front);
    }
    LOG_LINE(numericSerial_, LOG_RETURN, "-CSorterDevice::LoadOverrides RetCode: %u", 1u);
    return 1;
}

int CSorterDevice::LoadExtendedParamsOverrides() {
    if (!extendedParams_) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Ovverides instance not created");
        return 0;
    }
    return extendedParams_->LoadOverrides();
}

DWORD CSorterDevice::ExtendedValue(DWORD number, DWORD fallback) const {
    DWORD type = 0, value = 0, size = sizeof value;
    if (!extendedParams_ || extendedParams_->GetParam(number, &type, &value, &size) != CExtendedParams::kOk)
        return fallback;
    return value;
}

int CSorterDevice::CheckExtendedParameters() {
    if (!extendedParams_) return 1;
    const _DeviceParameters record = CurrentParameters();
    const AcquisitionSetting cheque = Acquisition().settings[0];
    // The recognition flag is whether the code line is read by MICR+OCR (the feature length,
    // never 0, would let every MICR+OCR condition pass).
    return extendedParams_->CheckExtendedParameters(&record, MicrOcr() ? 1 : 0, cheque.colour[0], cheque.colour[1], 300,
                                                    300);
}

// A refused record changes nothing: the checks run on a copy, and only an accepted record with
// what it derives becomes the device's.
int CSorterDevice::SetDeviceParameters(_DeviceParameters record) {
    if (services_.reloadSettings) services_.reloadSettings();
    TraceDeviceParameters(record, numericSerial_);
    CDeviceParameterSet::Hold hold(parameters_);
    _DeviceParameters checked = record;
    const bool fontReplaced = ReplaceCodelineFont(checked);
    LoadDevParamsOverrides(checked);
    const CParameterValidator validator(Facts(), numericSerial_);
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
    fontReplaced_ = fontReplaced;
    fontOverrideInForce_ = fontReplaced;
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
    const CParameterValidator validator(Facts(), numericSerial_);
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
    LoadDocTypeParamsOverrides(kDocTypeCheque);
    LoadDocTypeParamsOverrides(kDocTypeCard);
    bool cheque, card;
    {
        CDeviceParameterSet::Hold hold(parameters_);
        cheque = CheckDocType(hold, kDocTypeCheque);
        card = CheckDocType(hold, kDocTypeCard);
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
    return CheckDocType(hold, docType) ? 1 : 0;
}

int CSorterDevice::CheckDocTypeImages(uint32_t docType) {
    if (docType >= kDocTypes) return 0;
    CDeviceParameterSet::Hold hold(parameters_);
    return CheckDocTypeImagesLocked(hold, docType) ? 1 : 0;
}

bool CSorterDevice::CheckDocType(CDeviceParameterSet::Hold& hold, uint32_t t) {
    _DeviceParameters& r = hold.Record(t);
    const CParameterValidator validator(Facts(), numericSerial_);
    const auto refuse = [this](const char* text) {
        LOG_LINE(numericSerial_, LOG_ERROR, "%s", text);
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return false;
    };
    if (t == kDocTypeCard) {
        r.MicrEnable = 0;
    } else if (r.MicrEnable) {
        const bool micrOcrFont = r.MicrFont >= 3 && r.MicrFont <= 5;
        if (micrOcrFont) {
            if (!IsSideImageEnabled(r, true) && !fontReplaced_) return refuse("-MICR+OCR needs Front image enabled");
            if (!validator.MicrOcrLibrariesReady()) {
                LOG_LINE(numericSerial_, LOG_ERROR, "-MICR+OCR need OCR libraries. (%u,%u)", IsOcrReady() ? 1u : 0u,
                         static_cast<unsigned>(OCRMagneticFontCount()));
                SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
                return false;
            }
        }
        micrOcr_ = micrOcrFont;
    }
    if (t == kDocTypeCheque) {
        PrinterSwitches printer;
        printer.printerEnabled = (r.PrtEnable & kPrinterEnableMask) != 0;
        printer.virtualEndorsement = (r.PrtEnable & kPrinterVirtualEndorsement) != 0;
        if (!printer.virtualEndorsement) {
            printer.printQuality = r.PrtEnable >> kPrinterQualityShift & 0xFF;
            if (printer.printQuality > 2) {
                LOG_LINE(numericSerial_, LOG_ERROR, "-PRINTER quality out of range (%d)",
                         static_cast<int>(printer.printQuality));
                SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
                return false;
            }
            printer.trailingEdge = (r.PrtEnable & kPrinterTrailingEdge) != 0;
        } else {
            if (!IsSideImageEnabled(r, false)) return refuse("-VirtualEndorsement needs Rear image enabled");
            for (const SnippetSpec& s : r.Snippets)
                if (s.Enable == kSnippetForDecision && s.Front == 0)
                    return refuse("-VirtualEndorsement is not compatible with Rear snippet for decision");
        }
        printer.pirella = (r.PrtEnable & kPrinterPirella) != 0;
        printer.multiArea = (r.PrtEnable & kPrinterMultiArea) != 0;
        hold.SetPrinter(printer);
    }
    return CheckDocTypeImagesLocked(hold, t);
}

bool CSorterDevice::CheckDocTypeImagesLocked(CDeviceParameterSet::Hold& hold, uint32_t t) {
    _DeviceParameters& r = hold.Record(t);
    const uint32_t setting = t == kDocTypeCard ? 1 : 0;
    const CParameterValidator validator(Facts(), numericSerial_);
    ImageSpec* images[4] = {&r.ImgF1, &r.ImgF2, &r.ImgR1, &r.ImgR2};
    bool result = validator.CheckFormatsCompatible(r.ImgF1, r.ImgF2);
    result = validator.CheckFormatsCompatible(r.ImgR1, r.ImgR2) && result;
    for (ImageSpec* image : images) {
        result = CheckImageQuality(*image) && CheckFormatVsDepth(*image) && result;
        ClearUnusedImageParam(*image);
    }
    hold.Row(t) = StoreDocTypeRow(r);
    uint32_t colour[2];
    for (int side = 0; side < 2; ++side) {
        colour[side] = validator.AcquisitionColour(r, side);
        if (!validator.CheckSensorVsAcquisitionColor(side, colour[side])) {
            LOG_LINE(numericSerial_, LOG_ERROR,
                     side == 0 ? "-IMAGE Front format is not compatible with the sensor"
                               : "-IMAGE Rear format is not compatible with the sensor");
            SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
            return false;
        }
    }
    if (!validator.CheckAcquisitionColors(colour[0], colour[1])) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-IMAGE Front and Rear format are not compatible (%d,%d)",
                 static_cast<int>(colour[0]), static_cast<int>(colour[1]));
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return false;
    }
    HarmoniseAcquisitionColours(colour[0], colour[1]);
    SetAcquisitionColours(setting, colour[0], colour[1]);
    if (!SetImgAcqResolutions(setting, r, nullptr)) return false;
    AcquisitionSetting acquired = Acquisition().settings[setting];
    for (int side = 0; side < 2; ++side)
        LOG_LINE(numericSerial_, LOG_CALL, "-CheckResolutionVsColor(%u,%u,%u)", t, acquired.resolution[side],
                 acquired.colour[side]);
    if (!CheckCalibrationsParameters(r, acquired.resolution[0], acquired.resolution[1])) {
        status_.ReportNotCalibrated(__LINE__);
        return false;
    }
    const DeviceConfiguration configuration = Configuration();
    const uint32_t maximum = t == kDocTypeCard ? configuration.cardMaxResolution : configuration.maxResolution;
    {
        std::lock_guard<std::mutex> lock(acquisitionMutex_);
        for (uint32_t& dpi : acquisition_.settings[setting].resolution) dpi = std::min(dpi, maximum);
    }
    hwColourDepth_[0] = hwColourDepth_[1] = 8;
    return result;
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
        in.fontOverrideInForce = fontOverrideInForce_;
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
