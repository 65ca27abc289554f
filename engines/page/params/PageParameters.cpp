// The page scanner's device-parameter checks in their order, what an accepted record derives,
// and the per-type slots with their single values.
#include "page/params/PageParameters.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/ImageFormatRules.h"
#include "device/LogPointer.h"
#include "device/RecordOverrides.h"
#include "page/params/PageFormatRules.h"

namespace page {

namespace {

constexpr int32_t kTrapInvalidParameters = 19;
constexpr DWORD kMaxMicrFont = 5;
constexpr DWORD kFirstOcrFont = 3;
constexpr DWORD kMaxMicrSpaces = 2;
constexpr DWORD kMaxOrientation = 7;
constexpr DWORD kMaxSnippetColour = 2;
constexpr DWORD kColourSnippet = 2;
constexpr uint32_t kFastColourMode = 2;
constexpr uint32_t kMaxQuality = 2;
constexpr uint32_t kSnippetPassResolution = 300;
constexpr uint32_t kSamplingBits = 8;
constexpr const char* kOcrRefusal = "MICR+OCR need OCR libraries.";
// The override entry of the front brightness, feeding's first image adjustment (146 front
// contrast; 147, 148 the rear's).
constexpr DWORD kOverrideFrontBrightness = 145;
// The types whose passes a record sets, in the order it sets them.
const std::vector<uint32_t> kPassTypes = {kDocTypeCheque, kDocTypePage, kDocTypeCard};
// The types a going on line checks, in its order.
constexpr uint32_t kOnLineTypes[] = {kDocTypeCheque, kDocTypeCard, kDocTypePage};

// Value indexes of the four images' five fields, and the print quality.
constexpr uint32_t kFirstImageValue = 7;
constexpr uint32_t kLastImageValue = 26;
constexpr uint32_t kImageFields = 5;
enum ImageField : uint32_t { kFieldFormat, kFieldPaging, kFieldResolution, kFieldDepth };

std::string Text(const char* format, ...) {
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

ImageSpec* Images(_DeviceParameters& r, int side) { return side == 0 ? &r.ImgF1 : &r.ImgR1; }

bool IsCommonValue(uint32_t index) {
    return (index >= kEntryPrinterEnable && index <= kEntryOneDoc) || index == kEntryFeedingMode;
}

bool AnyRearDecisionSnippet(const _DeviceParameters& r) {
    for (const SnippetSpec& s : r.Snippets)
        if (s.Enable == kSnippetForDecision && s.Front == 0) return true;
    return false;
}

// Why a print quality is refused; none when it is accepted.
std::optional<std::string> PrinterQualityRefusal(uint32_t quality, const ParameterFacts& facts) {
    if (quality == 0) return std::nullopt;
    if (quality > kMaxQuality) return Text("PRINTER quality out of range (%u)", quality);
    if (!facts.printerPresent || !facts.qualityPrinter)
        return Text("PRINTER quality not available for this kind of printer (%u)", quality);
    return std::nullopt;
}

// A record's values: the printer's enabling is 0 or 1, its other switches have values of their
// own.
DocTypeRow UnpackValues(const _DeviceParameters& record) {
    DocTypeRow values = StoreDocTypeRow(record);
    values[kEntryPrinterEnable] = values[kEntryPrinterEnable] != 0 ? 1 : 0;
    return values;
}

// What an override of a record's field may take on this scanner: the device parameters' and a
// type's own alike.
RecordOverrideRules OverrideRules(const bool& highSpeed) {
    const auto formatValid = [](const void* context, DWORD format, int) {
        return IsValidImageFormat(format, false, *static_cast<const bool*>(context));
    };
    return RecordOverrideRules{formatValid, &highSpeed,  IsValidResolution, halvo::IsValidFeedingMode,
                               false,       kMaxMicrFont};
}

// The findings of the format check of one type that lower its result without a message: each
// side's two formats compatible, each image with a quality and a colour depth its format takes.
bool FormatsAgree(const _DeviceParameters& r) {
    bool ok = halvo::AreImageFormatsCompatible(r.ImgF1.Format, r.ImgF2.Format) &&
              halvo::AreImageFormatsCompatible(r.ImgR1.Format, r.ImgR2.Format);
    for (const ImageSpec* image : {&r.ImgF1, &r.ImgF2, &r.ImgR1, &r.ImgR2})
        ok = ok && CheckImageQuality(*image) && CheckFormatVsDepth(*image);
    return ok;
}

}  // namespace

CPageParameters::CPageParameters(ParametersOwner& owner, CParamsOverride* overrides)
    : owner_(owner), overrides_(overrides), current_(DefaultDeviceParameters()), records_{}, values_{} {
    for (uint32_t type : {kDocTypeCheque, kDocTypeCard, kDocTypePage}) {
        records_[type] = current_;
        values_[type] = UnpackValues(current_);
    }
}

int CPageParameters::Refuse(const Refusal& refusal) const {
    if (!refusal.text.empty()) LOG_LINE(owner_.LogSerial(), refusal.kind, "-%s", refusal.text.c_str());
    owner_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
    if (refusal.trap) owner_.SendDeviceErrorTrap(kTrapInvalidParameters, refusal.text.c_str());
    return 0;
}

int CPageParameters::SetDeviceParameters(_DeviceParameters record) {
    const uint32_t tag = owner_.LogSerial();
    LOG_LINE(tag, LOG_CALL, "-CSorterDevice::devfunc025(%p)", static_cast<void*>(&record));
    TraceDeviceParameters(record, tag);
    const ParameterFacts facts = owner_.Facts();
    Accepted accepted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        accepted.micrOcr = accepted_.micrOcr;
    }
    accepted.forcedFrontImage = ReplaceCodelineFont(record, facts.ocrLibraries != 0, facts.fontOverride != 0, tag);
    LoadDevParamsOverrides(record);
    if (!ValidateDeviceParameters(record)) {
        LOG_LINE(tag, LOG_ERROR, "-Device Parameters out of range");
        owner_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        owner_.SendDeviceErrorTrap(kTrapInvalidParameters, "SetDeviceParameters: Device Parameters out of range");
        return 0;
    }
    if (const std::optional<Refusal> refusal = Derive(record, facts, accepted, std::nullopt)) return Refuse(*refusal);
    // Only an accepted record reaches what is in force and the types' slots, all at once.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = record;
        accepted_ = accepted;
        for (uint32_t type : {kDocTypeCheque, kDocTypeCard, kDocTypePage}) {
            records_[type] = record;
            values_[type] = UnpackValues(record);
        }
    }
    const Acquisition& a = accepted.acquisition;
    LOG_LINE(tag, LOG_MESS, "-HWAcquisitionColorFront      = %u", a.colour[0]);
    LOG_LINE(tag, LOG_MESS, "-HWAcquisitionColorRear       = %u", a.colour[1]);
    LOG_LINE(tag, LOG_MESS, "-HWAcquisitionResolutionFront = %u", a.resolution[0]);
    LOG_LINE(tag, LOG_MESS, "-HWAcquisitionResolutionRear  = %u", a.resolution[1]);
    LOG_LINE(tag, LOG_RETURN, "-CSorterDevice::devfunc025");
    return 1;
}

std::optional<CPageParameters::Refusal> CPageParameters::Derive(_DeviceParameters& r, const ParameterFacts& facts,
                                                                Accepted& out, std::optional<uint32_t> docType) const {
    const uint32_t tag = owner_.LogSerial();
    // One type's refusals are only logged; its printing ones as messages.
    const bool trap = !docType;
    const LogKind printingKind = docType ? LOG_MESS : LOG_ERROR;
    const std::vector<uint32_t> types = docType ? std::vector<uint32_t>{*docType} : kPassTypes;
    const bool formatsAgree = !docType || FormatsAgree(r);
    const bool plainCard = docType == kDocTypeCard && facts.cardsWithoutMicrOrPrinting;
    if (plainCard) r.MicrEnable = 0;
    if (r.MicrEnable) {
        out.micrOcr = r.MicrFont >= kFirstOcrFont && r.MicrFont <= kMaxMicrFont;
        if (out.micrOcr && !IsSideImageEnabled(r, true) && !out.forcedFrontImage)
            return Refusal{"MICR+OCR needs Front image enabled", trap};
        if (out.micrOcr && facts.ocrLibraries == 0)
            return Refusal{Text("%s (%d)", docType && facts.typeOcrRefusal ? facts.typeOcrRefusal : kOcrRefusal,
                                facts.ocrLibraries),
                           trap};
    }

    // The printer word.
    const DWORD p = r.PrtEnable;
    PrintingSwitches& printing = out.printing;
    printing = PrintingSwitches{};
    printing.printerEnabled = (p & kPrinterEnableMask) != 0;
    if (printing.printerEnabled && plainCard && (p & kPrinterVirtualEndorsement) == 0) {
        r.PrtEnable = 0;
        printing.printerEnabled = false;
    }
    if (printing.printerEnabled) {
        printing.virtualEndorsement = (p & kPrinterVirtualEndorsement) != 0;
        if (printing.virtualEndorsement) {
            if (!IsSideImageEnabled(r, false))
                return Refusal{"VirtualEndorsement needs Rear image enabled", trap, printingKind};
            if (AnyRearDecisionSnippet(r))
                return Refusal{"VirtualEndorsement is not compatible with Rear snippet for decision", trap,
                               printingKind};
        } else {
            const uint32_t quality = p >> kPrinterQualityShift & 0xFF;
            if (std::optional<std::string> refusal = PrinterQualityRefusal(quality, facts))
                return Refusal{*refusal, trap, printingKind};
            printing.quality = quality;
            printing.endAligned = (p & kPrinterTrailingEdge) != 0;
        }
        printing.perDocument = (p & kPrinterPirella) != 0;
    }
    // A type printing in Pirella mode on paper decides on no rear snippet.
    if (docType && printing.perDocument && !printing.virtualEndorsement && AnyRearDecisionSnippet(r))
        return Refusal{"PRINTER Pirella is not enabled when deciding based on Rear Snippet", false};

    // Colour modes and first-pass resolutions of the sides.
    for (ImageSpec* image : {&r.ImgF1, &r.ImgF2, &r.ImgR1, &r.ImgR2}) ClearUnusedImageParam(*image);
    Acquisition& a = out.acquisition;
    for (int side = 0; side < 2; ++side) {
        const ImageSpec* images = Images(r, side);
        a.colour[side] = halvo::GetCisColourMode(images[0], images[1]);
    }
    for (uint32_t type : types) SetImgPassAcqColor(type, r, out.passes);
    for (int side = 0; side < 2; ++side)
        if (!halvo::CheckCisColourMode(facts.sensor, a.colour[side], tag))
            return Refusal{side == 0 ? "IMAGE Front format is not compatible with the sensor"
                                     : "IMAGE Rear format is not compatible with the sensor",
                           trap};
    for (int side = 0; side < 2; ++side) {
        ImageSpec* images = Images(r, side);
        a.resolution[side] = SideAcquisitionResolution(images[0], images[1]);
    }
    for (uint32_t type : types) SetImgPassAcqResolution(type, r, out.passes);
    // The template takes a front in the first pass for the optical reading of the code line.
    if (r.MicrEnable && out.micrOcr && out.forcedFrontImage)
        for (uint32_t type : types) SetFirstPassFrontForCodeline(type, out.passes);
    for (uint32_t type : types)
        if (!CheckMicrVsImage(type, r, out.passes, tag)) return Refusal{"", false};
    if (std::optional<Refusal> refusal = CheckSnippetsSettings(r, facts, types, a, out.passes)) return refusal;
    for (int side = 0; side < 2; ++side) {
        a.resolution[side] = std::min(a.resolution[side], kMaxAcquisitionResolution);
        a.depth[side] = kSamplingBits;
    }
    if (!formatsAgree) return Refusal{"", false};
    return std::nullopt;
}

std::optional<CPageParameters::Refusal> CPageParameters::CheckSnippetsSettings(const _DeviceParameters& r,
                                                                               const ParameterFacts& facts,
                                                                               const std::vector<uint32_t>& types,
                                                                               Acquisition& a,
                                                                               PassTables& passes) const {
    LOG_LINE(owner_.LogSerial(), LOG_CALL, "-CheckSnippetsSettings(%u,%p,%p,%p,%u,%u)", 0u,
             static_cast<const void*>(&r), static_cast<void*>(a.resolution), static_cast<void*>(a.colour),
             facts.snippetFrontResolution, facts.snippetRearResolution);
    bool snippets[2] = {};
    for (uint32_t n = 0; n < 10; ++n) {
        const SnippetSpec& s = r.Snippets[n];
        if (s.Enable == 0) continue;
        const int side = s.Front ? 0 : 1;
        snippets[side] = true;
        if (!IsSideImageEnabled(r, side == 0) || s.Color != kColourSnippet) continue;
        const uint32_t mode = a.colour[side];
        if (mode != kFastColourMode && mode != kTrueColourMode)
            return Refusal{Text("Snippet[%u] color options doesn't match the acquisition color. Color[%u]=%u", n,
                                static_cast<uint32_t>(side), mode),
                           false};
        if (side == 0 && r.MicrEnable) return Refusal{"Front color snippets cannot be used with MICR", false};
    }
    const uint32_t resolution[2] = {facts.snippetFrontResolution, facts.snippetRearResolution};
    for (int side = 0; side < 2; ++side) {
        if (!snippets[side]) continue;
        // High-resolution front snippets would slow the magnetic reading's pass.
        if (side == 0 && r.MicrEnable && resolution[0] > kSnippetPassResolution)
            return Refusal{"High resolution snippets cannot be used with MICR", false};
        const uint32_t wanted =
            resolution[side] > kSnippetPassResolution ? kMaxAcquisitionResolution : kSnippetPassResolution;
        a.resolution[side] = std::max(a.resolution[side], wanted);
        for (uint32_t type : types) {
            uint32_t& firstPass = passes.resolution[PassGroup(type) + side];
            firstPass = std::max(firstPass, wanted);
        }
    }
    return std::nullopt;
}

bool CPageParameters::ValidateDeviceParameters(const _DeviceParameters& r) const {
    const uint32_t tag = owner_.LogSerial();
    const ParameterFacts facts = owner_.Facts();
    bool ok = true;
    if (r.MicrEnable && !CheckMicrFields(tag, r, kMaxMicrFont)) ok = false;
    if (!halvo::IsValidFeedingMode(r.FeedingMode)) {
        LOG_LINE(tag, LOG_ERROR, "-Invalid feeding mode (%u)", r.FeedingMode);
        ok = false;
    }
    ok = CheckImagePair(r.ImgF1, r.ImgF2, facts.HighSpeedUsb()) && ok;
    ok = CheckImagePair(r.ImgR1, r.ImgR2, facts.HighSpeedUsb()) && ok;
    if (IsFrankedImage(r.ImgR1.Format) || IsFrankedImage(r.ImgR2.Format)) ok = false;

    const ImageCounts c = CountImages(r, tag);
    if (c.total > 0 && c.franked == c.total && c.decision > 0) {
        LOG_LINE(tag, LOG_ERROR, "-Franked image cannot be used for decision (%u,%u,%u)", c.total, c.franked,
                 c.decision);
        ok = false;
    }
    if (c.decisionPerSide[1] == 0 && c.decisionPerSide[0] > 0 && c.decisionPerSide[0] == c.franked) {
        LOG_LINE(tag, LOG_ERROR, "-Front Franked image cannot be used for decision (%u,%u,%u)", c.total, c.franked,
                 c.decision);
        return false;
    }
    for (const SnippetSpec& s : r.Snippets) {
        if (s.Enable != 0 && s.Enable != kSnippetOn && s.Enable != kSnippetForDecision) {
            ok = false;
            continue;
        }
        if (s.Enable == kSnippetForDecision) {
            if (!facts.mechanicalReversibility) {
                LOG_LINE(tag, LOG_ERROR, "-Snippet for decision isn't available without mechanical reversibility");
                ok = false;
            } else if (facts.pockets <= 1 && (r.PrtEnable & kPrinterPirella) == 0) {
                LOG_LINE(tag, LOG_ERROR, "-Snippet for decision doesn't make sense without pocket or Pirella");
                ok = false;
            }
        }
        if (s.Enable != 0 && IsSideImageEnabled(r, s.Front != 0) &&
            (s.Color > kMaxSnippetColour || s.Orientation > kMaxOrientation))
            ok = false;
    }
    return ok;
}

bool CPageParameters::CheckPrinterQuality(uint32_t quality) const {
    const std::optional<std::string> refusal = PrinterQualityRefusal(quality, owner_.Facts());
    if (refusal) LOG_LINE(owner_.LogSerial(), LOG_ERROR, "-%s", refusal->c_str());
    return !refusal;
}

bool CPageParameters::CheckDocTypeParameterRange(uint32_t docType, uint32_t index, DWORD v) const {
    // The spare type's own values go unchecked; those it shares reach cheque, card and page.
    if (docType == kDocTypeSpare && !IsCommonValue(index)) return true;
    const uint32_t tag = owner_.LogSerial();
    const bool card = docType == kDocTypeCard;
    switch (index) {
        case kEntryMicrEnable:
            if (card && v != 0) {
                LOG_LINE(tag, LOG_ERROR, "-Invalid parameter value: MICR not allowed for this type of document");
                return false;
            }
            return true;
        case kEntryMicrFont:
            if (!card && v > kMaxMicrFont) {
                LOG_LINE(tag, LOG_ERROR, "-Invalid MICR font (%u)", v);
                return false;
            }
            return true;
        case kEntryMicrSpaces:
            if (!card && v > kMaxMicrSpaces) {
                LOG_LINE(tag, LOG_ERROR, "-Invalid MICR spacing (%u)", v);
                return false;
            }
            return true;
        case kEntryRejectSymbol:
            if (!card && !IsValidMicrRejectSymbol(v)) {
                LOG_LINE(tag, LOG_ERROR, "-Invalid MICR reject symbol: '%c'", static_cast<char>(v));
                return false;
            }
            return true;
        case kEntryPrintQuality: return CheckPrinterQuality(v);
        case kEntryFeedingMode: return halvo::IsValidFeedingMode(v);
        default: break;
    }
    if (index < kFirstImageValue || index > kLastImageValue) return true;
    const uint32_t image = (index - kFirstImageValue) / kImageFields;
    switch ((index - kFirstImageValue) % kImageFields) {
        // Only a card's front images may not be franked or for the decision.
        case kFieldFormat: return IsValidImageFormat(v, card && image < 2, owner_.Facts().HighSpeedUsb());
        case kFieldPaging: return IsValidImagePaging(v);
        case kFieldResolution: return IsValidValueResolution(v);
        case kFieldDepth: return IsValidColorDepth(v);
        default: return true;
    }
}

int CPageParameters::SetProcessingParameter(uint32_t docType, uint32_t index, const DWORD* value, uint32_t size) {
    const uint32_t tag = owner_.LogSerial();
    LOG_LINE(tag, LOG_CALL, "-SetProcessingParameter(%u,%u,0x%08lx,%u)", docType, index, Hex(value), size);
    if (docType >= kDocTypes || index >= kDocTypeEntries || !value) {
        owner_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    const DWORD v = *value;
    const ParameterFacts facts = owner_.Facts();
    TraceDocTypeParameter(docType, index, v, tag);
    std::lock_guard<std::mutex> lock(mutex_);
    // Worked on a copy: a refused value leaves every type's values as they were.
    std::array<DocTypeRow, kDocTypes> values = values_;
    DocTypeRow& cheque = values[kDocTypeCheque];
    if (docType == kDocTypeCheque && (index == kEntryMicrEnable || index == kEntryMicrFont) &&
        facts.ocrLibraries != 0 && cheque[kEntryMicrEnable] && cheque[kEntryMicrFont] < kFirstOcrFont) {
        LOG_LINE(tag, LOG_MESS, "-MICR+OCR: Replace Font %u with %u", cheque[kEntryMicrFont],
                 MicrOcrFont(cheque[kEntryMicrFont]));
        cheque[kEntryMicrFont] = MicrOcrFont(cheque[kEntryMicrFont]);
    }
    if (!CheckDocTypeParameterRange(docType, index, v)) {
        owner_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        LOG_LINE(tag, LOG_ERROR, "-Device Parameters out of range");
        return 0;
    }
    values[docType][index] = v;
    if (IsCommonValue(index)) {
        for (uint32_t type : {kDocTypeCheque, kDocTypeCard, kDocTypePage}) {
            values[type][index] = v;
            records_[type] = BuildDocTypeRecord(values[type]);
        }
    }
    records_[kDocTypeCheque] = BuildDocTypeRecord(values[kDocTypeCheque]);
    records_[docType] = BuildDocTypeRecord(values[docType]);
    values_ = values;
    return 1;
}

int CPageParameters::LoadDevParamsOverrides(_DeviceParameters& record) const {
    const uint32_t tag = owner_.LogSerial();
    LOG_LINE(tag, LOG_CALL, "-CSorterDevice::LoadDevParamsOverrides(%p, %p)", static_cast<void*>(&record),
             static_cast<void*>(overrides_));
    if (!overrides_) {
        LOG_LINE(tag, LOG_ERROR, "-ParamsOverride instance not created");
        return 0;
    }
    overrides_->UpdateParamsStatus();
    const bool highSpeed = owner_.Facts().HighSpeedUsb();
    ApplyRecordOverrides(*overrides_, record, OverrideRules(highSpeed));
    LOG_LINE(tag, LOG_RETURN, "-CSorterDevice::LoadDevParamsOverrides RetCode: %u", 1u);
    return 1;
}

bool CPageParameters::ApplyDocTypeParamsOverrides(uint32_t docType, _DeviceParameters& record) const {
    const uint32_t tag = owner_.LogSerial();
    LOG_LINE(tag, LOG_CALL, "-CSorterDevice::LoadDocTypeParamsOverrides(type:%u, %p)", docType,
             static_cast<void*>(overrides_));
    if (!overrides_ || docType >= kDocTypes) {
        LOG_LINE(tag, LOG_ERROR, "-ParamsOverride instance not created or wrong DocType(%u)", docType);
        return false;
    }
    const bool highSpeed = owner_.Facts().HighSpeedUsb();
    ApplyDocTypeOverrides(*overrides_, docType, record, OverrideRules(highSpeed));
    LOG_LINE(tag, LOG_RETURN, "-CSorterDevice::LoadDocTypeParamsOverrides RetCode: %u", 1u);
    return true;
}

int CPageParameters::LoadDocTypeParamsOverrides(uint32_t docType) {
    std::lock_guard<std::mutex> lock(mutex_);
    _DeviceParameters record = docType < kDocTypes ? records_[docType] : _DeviceParameters{};
    if (!ApplyDocTypeParamsOverrides(docType, record)) return 0;
    records_[docType] = record;
    values_[docType] = UnpackValues(record);
    return 1;
}

int CPageParameters::OnLine() {
    const ParameterFacts facts = owner_.Facts();
    std::lock_guard<std::mutex> lock(mutex_);
    // Worked on copies: a type refused leaves every slot and what is in force as they were.
    std::array<_DeviceParameters, kDocTypes> records = records_;
    Accepted accepted = accepted_;
    for (uint32_t type : kOnLineTypes) {
        ApplyDocTypeParamsOverrides(type, records[type]);
        if (const std::optional<Refusal> refusal = Derive(records[type], facts, accepted, type))
            return Refuse(*refusal);
    }
    for (uint32_t type : kOnLineTypes) {
        records_[type] = records[type];
        values_[type] = UnpackValues(records[type]);
    }
    accepted_ = accepted;
    return 1;
}

void CPageParameters::SetDocTypesProcessing() {
    const uint32_t tag = owner_.LogSerial();
    const ParameterFacts facts = owner_.Facts();
    std::lock_guard<std::mutex> lock(mutex_);
    TemplateInputs in;
    in.mechanicalReversibility = facts.mechanicalReversibility;
    in.forcedFrontImage = accepted_.forcedFrontImage;
    in.colourMode[0] = accepted_.acquisition.colour[0];
    in.colourMode[1] = accepted_.acquisition.colour[1];
    for (uint32_t type : kOnLineTypes) templates_[type] = SetDocTypeProcessing(records_[type], in, tag);
}

int CPageParameters::SelectDocTypeParameters(uint32_t docType) {
    if (docType >= kDocTypeSpare) {
        LOG_LINE(owner_.LogSerial(), LOG_ERROR, "-SelectDocTypeParameters(%u): no such document type", docType);
        return owner_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__), 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const DocTypeTemplate& t = templates_[docType];
    current_ = records_[docType];
    currentTemplate_ = t;
    accepted_.micrOcr = t.settings.micrOcr;
    const PrinterSwitches& p = t.settings.printer;
    accepted_.printing =
        PrintingSwitches{p.printerEnabled, p.printQuality, p.trailingEdge, p.pirella, p.virtualEndorsement};
    return 1;
}

DocTypeTemplate CPageParameters::DocTypeProcessing(uint32_t docType) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return docType < kDocTypeSpare ? templates_[docType] : DocTypeTemplate{};
}

DocTypeTemplate CPageParameters::CurrentTemplate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentTemplate_;
}

_DeviceParameters CPageParameters::Current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

Acquisition CPageParameters::CurrentAcquisition() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_.acquisition;
}

PassTables CPageParameters::CurrentPasses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_.passes;
}

PrintingSwitches CPageParameters::Printing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_.printing;
}

int CPageParameters::LoadOverrides(halvo::FeedingOverrides* out) {
    return halvo::LoadFeedingOverrides(overrides_, owner_.LogSerial(), kOverrideFrontBrightness, handDrop_, out);
}

bool CPageParameters::MicrOcr() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_.micrOcr;
}

_DeviceParameters CPageParameters::DocTypeRecord(uint32_t docType) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return docType < kDocTypes ? records_[docType] : _DeviceParameters{};
}

DocTypeRow CPageParameters::DocTypeValues(uint32_t docType) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return docType < kDocTypes ? values_[docType] : DocTypeRow{};
}

}  // namespace page
