// The Halvo device-parameter checks in their order, the image counts, the overrides and the
// derived acquisition of the record in force.
#include "halvo/params/HalvoParameters.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/ImageFormatRules.h"
#include "device/LogPointer.h"
#include "device/RecordOverrides.h"

namespace halvo {

namespace {

constexpr int32_t kTrapInvalidParameters = 19;
constexpr DWORD kMaxMicrFont = 8;
constexpr DWORD kFirstOcrFont = 3;
constexpr DWORD kFirstInfraredFont = 6;
constexpr DWORD kMaxOrientation = 7;
constexpr DWORD kMaxSnippetColour = 2;
constexpr DWORD kColourSnippet = 2;
constexpr uint32_t kFastColourMode = 2;
constexpr uint32_t kMicrOcrFrontResolution = 200;
constexpr uint32_t kQualityHeadType = 1;
constexpr uint32_t kMaxQuality = 2;
constexpr uint32_t kHighSpeedPacket = 512;
constexpr uint32_t kFullSpeedPacket = 64;
constexpr uint32_t kTickMs = 25;
constexpr uint32_t kMaxHandDropDelayMs = 60000;

// Override entries read when feeding starts.
constexpr DWORD kOverrideHandDropDelay = 144;
constexpr DWORD kHalvoFrontBrightness = 149;  // 150 contrast; 151, 152 the rear's
constexpr DWORD kOverrideDestPocket = 153;
constexpr DWORD kOverrideFirstPrinter = 154;  // to 163
constexpr DWORD kOverridePdfFileName = 165;
constexpr DWORD kOverrideOcrFont = 166;
constexpr DWORD kOverrideOcrThreshold = 167;
constexpr DWORD kOverrideFrankingAlign = 168;
constexpr DWORD kOverrideFrankingStart = 169;
constexpr int kAdjustmentBias = 100;

std::string Text(const char* format, ...) {
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

ImageSpec* Images(_DeviceParameters& r, int side) { return side == 0 ? &r.ImgF1 : &r.ImgR1; }

bool AnyTrueColour(const _DeviceParameters& r) {
    for (DWORD format : {r.ImgF1.Format, r.ImgF2.Format, r.ImgR1.Format, r.ImgR2.Format})
        if (IsTrueColorFormat(format)) return true;
    return false;
}

bool AnyDecisionSnippet(const _DeviceParameters& r, bool rearOnly) {
    for (const SnippetSpec& s : r.Snippets)
        if (s.Enable == kSnippetForDecision && (!rearOnly || s.Front == 0)) return true;
    return false;
}

int SideOf(const SnippetSpec& s) { return s.Front ? 0 : 1; }

}  // namespace

CHalvoParameters::CHalvoParameters(ParametersOwner& owner, CParamsOverride* overrides)
    : owner_(owner), overrides_(overrides), current_(DefaultDeviceParameters()) {}

int CHalvoParameters::Refuse(const Refusal& refusal) const {
    LOG_LINE(owner_.LogSerial(), LOG_ERROR, "-%s", refusal.log.c_str());
    owner_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
    owner_.SendDeviceErrorTrap(kTrapInvalidParameters, (refusal.trap.empty() ? refusal.log : refusal.trap).c_str());
    return 0;
}

int CHalvoParameters::SetDeviceParameters(_DeviceParameters record) {
    const uint32_t tag = owner_.LogSerial();
    LOG_LINE(tag, LOG_CALL, "-CSorterDevice::devfunc025(%p)", static_cast<void*>(&record));
    LOG_LINE(tag, LOG_CALL, "-TraceDeviceParameters(0x%08lx)", Hex(&record));
    TraceDeviceParameters(record, tag);
    LOG_LINE(tag, LOG_RETURN, "-TraceDeviceParameters()");
    const ParameterFacts facts = owner_.Facts();
    const bool fontReplaced = ReplaceCodelineFont(record, facts.MicrOcrAvailable(), facts.fontReplacement, tag);
    LoadDevParamsOverrides(record);
    if (!CheckParametersRange(record)) {
        LOG_LINE(tag, LOG_ERROR, "-Device Parameters out of range");
        owner_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        owner_.SendDeviceErrorTrap(kTrapInvalidParameters, "SetDeviceParameters: Device Parameters out of range");
        return 0;
    }
    Accepted accepted;
    if (const std::optional<Refusal> refusal = Derive(record, fontReplaced, facts, accepted)) return Refuse(*refusal);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = record;
        accepted_ = accepted;
    }
    const Acquisition& a = accepted.acquisition;
    LOG_LINE(tag, LOG_EVENT, "-HWAcquisitionColorFront      = %u", a.colour[0]);
    LOG_LINE(tag, LOG_EVENT, "-HWAcquisitionColorRear       = %u", a.colour[1]);
    LOG_LINE(tag, LOG_EVENT, "-HWAcquisitionResolutionFront = %u", a.resolution[0]);
    LOG_LINE(tag, LOG_EVENT, "-HWAcquisitionResolutionRear  = %u", a.resolution[1]);
    LOG_LINE(tag, LOG_EVENT, "-HWAcquisitionColorDepthFront = %u", a.depth[0]);
    LOG_LINE(tag, LOG_EVENT, "-HWAcquisitionColorDepthRear  = %u", a.depth[1]);
    LOG_LINE(tag, LOG_RETURN, "-CSorterDevice::devfunc025");
    return 1;
}

std::optional<CHalvoParameters::Refusal> CHalvoParameters::Derive(_DeviceParameters& r, bool fontReplaced,
                                                                  const ParameterFacts& facts, Accepted& out) const {
    const uint32_t tag = owner_.LogSerial();
    out = Accepted();
    if (r.MicrEnable && r.MicrFont >= kFirstOcrFont && r.MicrFont <= kMaxMicrFont) {
        if (!IsSideImageEnabled(r, true) && !fontReplaced) return Refusal{"MICR+OCR needs Front image enabled"};
        if (!facts.MicrOcrAvailable())
            return Refusal{Text("MICR+OCR needs OCR libraries. (%d,%d)", facts.ocrEngineStarted, facts.modelsState),
                           Text("MICR+OCR needs OCR libraries. (%d)", 0)};
        out.micrOcr = true;
    }
    if (out.micrOcr && r.MicrFont >= kFirstInfraredFont) return Refusal{"MICR+OCR IR not avalilable on Kvx"};

    // The printer word.
    const DWORD p = r.PrtEnable;
    PrintingSwitches& printing = out.printing;
    printing.printerEnabled = (p & kPrinterEnableMask) != 0;
    if (printing.printerEnabled) {
        printing.virtualEndorsement = (p & kPrinterVirtualEndorsement) != 0;
        if (printing.virtualEndorsement) {
            if (!IsSideImageEnabled(r, false)) return Refusal{"VirtualEndorsement needs Rear image enabled"};
            if (AnyDecisionSnippet(r, true))
                return Refusal{"VirtualEndorsement is not compatible with Rear snippet for decision"};
        } else {
            const uint32_t quality = p >> kPrinterQualityShift & 0xFF;
            if (quality > kMaxQuality)
                return Refusal{Text("PRINTER quality out of range (%d)", static_cast<int>(quality))};
            if (quality > 0 && !(facts.printerPresent && facts.printHeadType == kQualityHeadType))
                return Refusal{Text("PRINTER quality not available for this kind of printer (%d)",
                                    static_cast<int>(facts.printHeadType))};
            printing.quality = quality;
            printing.endAligned = (p & kPrinterTrailingEdge) != 0;
        }
        printing.perDocument = (p & kPrinterPirella) != 0;
        if (printing.perDocument && AnyTrueColour(r)) {
            if (out.micrOcr) return Refusal{"PRINTER Pirella and MICR+OCR not compatible with TrueColor"};
            if (AnyDecisionSnippet(r, false)) return Refusal{"PRINTER Pirella from Img not compatible with TrueColor"};
        }
    }

    // Colour modes of the sides.
    for (ImageSpec* image : {&r.ImgF1, &r.ImgF2, &r.ImgR1, &r.ImgR2}) ClearUnusedImageParam(*image);
    Acquisition& a = out.acquisition;
    for (int side = 0; side < 2; ++side) {
        const ImageSpec* images = Images(r, side);
        a.colour[side] = GetCisColourMode(images[0], images[1]);
        if (!CheckCisColourMode(facts.sensor, a.colour[side], tag))
            return Refusal{side == 0 ? "IMAGE Front format is not compatible with the sensor"
                                     : "IMAGE Rear format is not compatible with the sensor"};
    }
    // True colour is acquired on both sides.
    if (a.colour[0] == kTrueColourMode || a.colour[1] == kTrueColourMode) a.colour[0] = a.colour[1] = kTrueColourMode;

    bool snippets[2] = {};
    for (const SnippetSpec& s : r.Snippets) {
        if (s.Enable == 0) continue;
        const int side = SideOf(s);
        snippets[side] = true;
        if (IsSideImageEnabled(r, side == 0) && s.Color == kColourSnippet && a.colour[side] != kFastColourMode &&
            a.colour[side] != kTrueColourMode)
            return Refusal{"Snippet color options doesn't match the acquisition color"};
    }

    // Resolutions.
    const uint32_t snippetResolution[2] = {facts.snippetFrontResolution, facts.snippetRearResolution};
    for (int side = 0; side < 2; ++side) {
        ImageSpec* images = Images(r, side);
        uint32_t dpi = GetAcquisitionResolution(images[0], images[1], a.colour[side]);
        if (side == 0 && out.micrOcr) dpi = std::max(dpi, kMicrOcrFrontResolution);
        if (snippets[side]) dpi = std::max(dpi, snippetResolution[side]);
        a.resolution[side] = std::min(dpi, kMaxAcquisitionResolution);
    }
    return std::nullopt;
}

int CHalvoParameters::CheckParametersRange(const _DeviceParameters& r) const {
    const uint32_t tag = owner_.LogSerial();
    const ParameterFacts facts = owner_.Facts();
    bool ok = true;
    if (r.MicrEnable && !CheckMicrFields(tag, r, kMaxMicrFont)) return 0;
    if (!IsValidFeedingMode(r.FeedingMode)) return 0;
    if (!CheckSideFormats(r.ImgF1, r.ImgF2, facts.HighSpeedUsb())) return 0;
    if (!CheckSideFormats(r.ImgR1, r.ImgR2, facts.HighSpeedUsb())) return 0;
    if (IsFrankedImage(r.ImgR1.Format) || IsFrankedImage(r.ImgR2.Format)) return 0;

    const ImageCounts c = CountImages(r);
    if (c.total > 0 && c.franked == c.total && c.decision > 0) {
        LOG_LINE(tag, LOG_ERROR, "-Franked image cannot be used for decision (%u,%u,%u)", c.total, c.franked,
                 c.decision);
        ok = false;
    }
    if (c.decisionPerSide[1] == 0 && c.decisionPerSide[0] > 0 && c.decisionPerSide[0] == c.franked) {
        LOG_LINE(tag, LOG_ERROR, "-Front Franked image cannot be used for decision (%u,%u,%u)", c.total, c.franked,
                 c.decision);
        return 0;
    }
    for (const SnippetSpec& s : r.Snippets) {
        if (s.Enable != 0 && s.Enable != kSnippetOn && s.Enable != kSnippetForDecision) {
            ok = false;
            continue;
        }
        if (s.Enable == kSnippetForDecision && facts.pockets <= 1 && (r.PrtEnable & kPrinterPirella) == 0) {
            LOG_LINE(tag, LOG_ERROR, "-Snippet for decision doesn't make sense without pocket or Pirella");
            ok = false;
            continue;
        }
        if (s.Enable != 0 && IsSideImageEnabled(r, s.Front != 0) &&
            (s.Color > kMaxSnippetColour || s.Orientation > kMaxOrientation))
            return 0;
    }
    return ok ? 1 : 0;
}

ImageCounts CHalvoParameters::CountImages(const _DeviceParameters& r) const {
    ImageCounts c;
    const bool frontDecision = IsDecisionImage(r.ImgF1.Format) || IsDecisionImage(r.ImgF2.Format);
    const bool rearDecision = IsDecisionImage(r.ImgR1.Format) || IsDecisionImage(r.ImgR2.Format);
    for (DWORD format : {r.ImgF1.Format, r.ImgF2.Format}) {
        if (!IsImageEnabled(format)) continue;
        ++c.total;
        ++(IsFrankedImage(format) ? c.franked : c.notFranked);
        ++c.perSide[0];
        if (frontDecision) ++c.decisionPerSide[0];
    }
    uint32_t frontShare = 0;
    if (c.perSide[0] > 0 && frontDecision) {
        c.decision = c.franked == c.total ? c.total : c.total - c.franked;
        frontShare = c.decision;
    }
    for (DWORD format : {r.ImgR1.Format, r.ImgR2.Format}) {
        if (!IsImageEnabled(format)) continue;
        ++c.total;
        ++c.perSide[1];
        if (rearDecision) {
            ++c.decision;
            ++c.decisionPerSide[1];
        }
    }
    const uint32_t tag = owner_.LogSerial();
    if (frontShare > 0 && c.decisionPerSide[1] > 0) {
        LOG_LINE(tag, LOG_EVENT, "-Image for Decision(%u) set for both FRONT(%u) and REAR(%u) -> set REAR only",
                 c.decision, c.decisionPerSide[0], c.decisionPerSide[1]);
        c.decision -= frontShare;
        c.decisionPerSide[0] = 0;
    }
    LOG_LINE(tag, LOG_RETURN, "-Image counters %u  (Franked %u, Decision %u)", c.total, c.franked, c.decision);
    return c;
}

int CHalvoParameters::LoadDevParamsOverrides(_DeviceParameters& record) {
    const uint32_t tag = owner_.LogSerial();
    LOG_LINE(tag, LOG_CALL, "-CSorterDevice::LoadDevParamsOverrides(%p, %p)", static_cast<void*>(&record),
             static_cast<void*>(overrides_));
    if (!overrides_) {
        LOG_LINE(tag, LOG_ERROR, "-ParamsOverride instance not created");
        return 0;
    }
    overrides_->UpdateParamsStatus();
    const bool highSpeed = owner_.Facts().HighSpeedUsb();
    const auto formatValid = [](const void* context, DWORD format, int) {
        return IsFormatSupported(format, *static_cast<const bool*>(context));
    };
    ApplyRecordOverrides(*overrides_, record,
                         RecordOverrideRules{formatValid, &highSpeed, IsValidResolution, IsValidFeedingMode, false});
    LOG_LINE(tag, LOG_RETURN, "-CSorterDevice::LoadDevParamsOverrides RetCode: %u", 1u);
    return 1;
}

int LoadFeedingOverrides(CParamsOverride* overrides, uint32_t tag, DWORD firstAdjustmentEntry, HandDropDelay& handDrop,
                         FeedingOverrides* out) {
    LOG_LINE(tag, LOG_CALL, "-CSorterDevice::LoadOverrides(%p)", static_cast<void*>(overrides));
    if (!overrides) {
        LOG_LINE(tag, LOG_ERROR, "-ParamsOverride instance not created");
        return 0;
    }
    overrides->UpdateParamsStatus();
    FeedingOverrides o;
    DWORD v = 0;
    const auto number = [overrides](DWORD entry, DWORD* value) { return OverrideNumber(*overrides, entry, value); };
    if (number(kOverrideHandDropDelay, &v)) {
        o.handDropDelayMs = v;
        handDrop.Set(v);
    }
    for (int side = 0; side < 2; ++side) {
        DWORD brightness = 0, contrast = 0;
        const DWORD first = firstAdjustmentEntry + 2 * static_cast<DWORD>(side);
        if (number(first, &brightness) && number(first + 1, &contrast))
            o.adjustment[side] = std::array<int, 2>{static_cast<int>(brightness) - kAdjustmentBias,
                                                    static_cast<int>(contrast) - kAdjustmentBias};
    }
    if (number(kOverrideDestPocket, &v)) o.destPocket = static_cast<uint8_t>(v);
    if (number(kOverrideOcrFont, &v)) o.ocrFont = v;
    if (number(kOverrideOcrThreshold, &v)) o.ocrThreshold = v;
    if (number(kOverrideFrankingAlign, &v)) o.frankingTrailingEdgeAlign = static_cast<int32_t>(v);
    if (number(kOverrideFrankingStart, &v)) o.frankingStartPos = v;
    overrides->GetParamEntry(kOverridePdfFileName, &o.pdfFileName);
    for (DWORD k = 0; k < o.printer.size(); ++k) overrides->GetParamEntry(kOverrideFirstPrinter + k, &o.printer[k]);
    if (out) *out = o;
    LOG_LINE(tag, LOG_RETURN, "-CSorterDevice::LoadOverrides RetCode: %u", 1u);
    return 1;
}

int HandDropDelay::Set(uint32_t milliseconds) {
    if (milliseconds < kTickMs || milliseconds > kMaxHandDropDelayMs) return 0;
    ticks_ = milliseconds / kTickMs;
    return 1;
}

int CHalvoParameters::LoadOverrides(FeedingOverrides* out) {
    return LoadFeedingOverrides(overrides_, owner_.LogSerial(), kHalvoFrontBrightness, handDrop_, out);
}

std::optional<uint32_t> CHalvoParameters::SelectFeedingStateForSpeed(uint32_t a, uint32_t b, uint32_t c) const {
    const uint32_t packet = owner_.Facts().maxPacketSize;
    std::lock_guard<std::mutex> lock(mutex_);
    if (packet == kFullSpeedPacket)
        return IsSideImageEnabled(current_, true) || IsSideImageEnabled(current_, false) ? a : b;
    if (packet == kHighSpeedPacket) return accepted_.acquisition.colour[0] == kTrueColourMode ? a : c;
    return std::nullopt;
}

_DeviceParameters CHalvoParameters::Current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

Acquisition CHalvoParameters::CurrentAcquisition() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_.acquisition;
}

PrintingSwitches CHalvoParameters::Printing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_.printing;
}

bool CHalvoParameters::MicrOcr() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_.micrOcr;
}

}  // namespace halvo
