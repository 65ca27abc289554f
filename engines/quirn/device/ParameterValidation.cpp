// The checks of the device-parameter record and of single document-type parameters.
#include "quirn/device/ParameterValidation.h"

#include <cstdio>

#include "common/EventLogger.h"
#include "device/DocTypeParameters.h"
#include "device/ErrorCodes.h"
#include "device/ImageFormatRules.h"

namespace {

constexpr int32_t kTrapParameters = 19;
constexpr int32_t kTrapDevice = 12;

constexpr uint32_t kFirmwarePirella = 0x02010003;
constexpr uint32_t kFirmwareCard600 = 0x02010004;
constexpr uint32_t kFirmwareMultiArea = 0x02010100;
constexpr uint32_t kFirmwareMultiAreaPirella = 0x02010200;
constexpr uint32_t kFirmwareHighResolutionGen1 = 0x02010300;
constexpr uint32_t kFirmwareHighResolutionGen2 = 0x02020100;

std::string Format(const char* format, unsigned a, unsigned b = 0, unsigned c = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

const ImageSpec& ImageOf(const _DeviceParameters& r, int index) {
    const ImageSpec* images[4] = {&r.ImgF1, &r.ImgF2, &r.ImgR1, &r.ImgR2};
    return *images[index];
}

// The snippet whose Enable is 257 on the rear side.
bool HasRearDecisionSnippet(const _DeviceParameters& r) {
    for (const SnippetSpec& s : r.Snippets)
        if (s.Enable == kSnippetForDecision && s.Front == 0) return true;
    return false;
}

bool AnyImage(const _DeviceParameters& r, bool (*test)(DWORD), int first, int last) {
    for (int i = first; i <= last; ++i)
        if (test(ImageOf(r, i).Format)) return true;
    return false;
}

}  // namespace

bool CParameterValidator::Refuse(Refusal& refusal, uint32_t error, int32_t trapType, const std::string& text) const {
    LOG_LINE(tag_, LOG_ERROR, "-%s", text.c_str());
    refusal.deviceError = error;
    refusal.trapType = trapType;
    refusal.trapText = text;
    return false;
}

bool CParameterValidator::CheckImagePair(const ImageSpec& first, const ImageSpec& second, int side) const {
    bool ok = true;
    for (const ImageSpec* image : {&first, &second}) {
        ok = IsValidImageFormat(image->Format, facts_.sensor[side], facts_.highSpeedUsb, 0) && ok;
        ok = CheckImageQuality(*image) && ok;
        ok = CheckImageResolution(*image) && ok;
        ok = CheckImageDepth(*image) && ok;
        ok = CheckFormatVsDepth(*image) && ok;
    }
    return CheckFormatsCompatible(first, second) && ok;
}

bool CParameterValidator::CheckFormatsCompatible(const ImageSpec& first, const ImageSpec& second) const {
    if (CheckImageFormatsCompatibility(first.Format, second.Format)) return true;
    LOG_LINE(tag_, LOG_ERROR, "-Image Formats are not compatible Image 1:%d Image 2:%d",
             static_cast<int>(FormatCode(first.Format)), static_cast<int>(FormatCode(second.Format)));
    return false;
}

bool CParameterValidator::CheckDeviceParametersRange(const _DeviceParameters& r) const {
    bool ok = true;
    if (r.MicrEnable) {
        if (r.MicrFont > 8) {
            LOG_LINE(tag_, LOG_ERROR, "-Invalid MICR font (%u)", r.MicrFont);
            ok = false;
        }
        if (r.MicrSpaces > 2) {
            LOG_LINE(tag_, LOG_ERROR, "-Invalid MICR spacing (%u)", r.MicrSpaces);
            ok = false;
        }
        if (!IsValidMicrRejectSymbol(r.MicrRejectSymbol)) {
            LOG_LINE(tag_, LOG_ERROR, "-Invalid MICR reject symbol: '%c'", static_cast<char>(r.MicrRejectSymbol));
            ok = false;
        }
    }
    if (!IsValidFeedingMode(r.FeedingMode)) {
        LOG_LINE(tag_, LOG_ERROR, "-Invalid feeding mode (%u)", r.FeedingMode);
        ok = false;
    }
    ok = CheckImagePair(r.ImgF1, r.ImgF2, 0) && ok;
    ok = CheckImagePair(r.ImgR1, r.ImgR2, 1) && ok;
    ok = !AnyImage(r, IsFrankedImage, 2, 3) && !AnyImage(r, IsPrintedImage, 0, 1) && ok;
    if (!ok) return false;

    const ImageCounts counts = CountImages(r, tag_);
    if (counts.decision && counts.franked == counts.total) {
        LOG_LINE(tag_, LOG_ERROR, "-Franked image cannot be used for decision (%u,%u,%u)", counts.total, counts.franked,
                 counts.decision);
        return false;
    }
    const DWORD printer = r.PrtEnable;
    if (counts.decision && (printer & kPrinterEnableMask) && (printer & kPrinterVirtualEndorsement) &&
        (printer & kPrinterPirella)) {
        LOG_LINE(tag_, LOG_ERROR, "-Compressed Images for Decision cannot be used with Vesk Virtual Endorsement");
        return false;
    }

    bool decisionSnippet = false;
    for (const SnippetSpec& s : r.Snippets) {
        if (s.Enable != 0 && s.Enable != kSnippetOn && s.Enable != kSnippetForDecision) return false;
        if (s.Enable == kSnippetForDecision) {
            decisionSnippet = true;
            if (!facts_.mechanicalReversibility) {
                LOG_LINE(tag_, LOG_ERROR, "-Snippet for Decision isn't available without mechanical reversibility");
                return false;
            }
            if (facts_.pocketsInUse < 2 && !(printer & kPrinterPirella)) {
                LOG_LINE(tag_, LOG_ERROR, "-Snippet for Decision doesn't make sense without pocket or Pirella");
                return false;
            }
        }
        if (s.Enable != 0 && IsSideImageEnabled(r, s.Front != 0) && (s.Color > 2 || s.Orientation > 7)) return false;
    }

    if ((IsPrintedImage(r.ImgR1.Format) || IsPrintedImage(r.ImgR2.Format)) &&
        !(decisionSnippet && (printer & kPrinterPirella))) {
        LOG_LINE(tag_, LOG_ERROR, "-PRINTED IMAGE flag requires Pirella AND Snippet for decision");
        return false;
    }
    return true;
}

bool CParameterValidator::CompareDeviceParametersWithDeviceOptions(const _DeviceParameters& r) const {
    return ::CompareDeviceParametersWithDeviceOptions(tag_, r);
}

uint32_t CParameterValidator::AcquisitionColour(const _DeviceParameters& r, int side) const {
    const uint32_t generation = facts_.firmware >> 16 & 0xFF;
    const bool allowed = generation <= 1 ? facts_.firmware >= kFirmwareHighResolutionGen1
                                         : facts_.firmware >= kFirmwareHighResolutionGen2;
    bool refused = false;
    const uint32_t colour = SideAcquisitionColour(ImageOf(r, 2 * side), ImageOf(r, 2 * side + 1), allowed, &refused);
    if (refused)
        LOG_LINE(tag_, LOG_WARN,
                 "-High Resolution for Card document is requested but FW version does not support that feature "
                 "(using Default)");
    return colour;
}

bool CParameterValidator::CheckSensorVsAcquisitionColor(int side, uint32_t c) const {
    bool ok = true;
    switch (facts_.sensor[side] & 0x1F) {
        case 2:
            if (c >= 2 && c != 11) {
                LOG_LINE(tag_, LOG_ERROR, "-IMAGE CIS Green only not compatible with image format (%u)", c);
                ok = false;
            }
            break;
        case 10:
            if (c != 0 && c != 1 && c != 7 && c != 11) {
                LOG_LINE(tag_, LOG_ERROR, "-IMAGE CIS Green-Ir not compatible with image format (%u)", c);
                ok = false;
            }
            break;
        case 7:
            if (c > 6 && c != 11) {
                LOG_LINE(tag_, LOG_ERROR, "-IMAGE CIS RGB not compatible with image format (%u)", c);
                ok = false;
            }
            break;
        case 15:
            if (c >= 10 && c != 11) {
                LOG_LINE(tag_, LOG_ERROR, "-IMAGE CIS RGB-Ir not compatible with image format (%u)", c);
                ok = false;
            }
            break;
        default: break;
    }
    if (!ok) LOG_LINE(tag_, LOG_ERROR, "-IMAGE format is not compatible with the sensor");
    return ok;
}

bool CParameterValidator::CheckAcquisitionColors(uint32_t f, uint32_t r) const {
    const auto in = [r](std::initializer_list<uint32_t> codes) {
        for (uint32_t c : codes)
            if (r == c) return true;
        return false;
    };
    bool refused = false;
    switch (f) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 7:
        case 9:
        case 10: refused = in({6, 11}); break;
        case 6:
        case 11: refused = in({2, 3, 4, 5, 9}); break;
        case 8: refused = in({2, 3, 4, 5, 6, 7, 9, 11}); break;
        default: break;
    }
    if (refused)
        LOG_LINE(tag_, LOG_ERROR, "-IMAGE Acq FR colors not compatible (%d,%d)", static_cast<int>(f),
                 static_cast<int>(r));
    return !refused;
}

bool CParameterValidator::CheckSnippetColors(const _DeviceParameters& r, const uint32_t colour[2], bool* front,
                                             bool* rear) const {
    bool anyFront = false, anyRear = false;
    for (const SnippetSpec& s : r.Snippets) {
        if (s.Enable == 0) continue;
        const int side = s.Front ? 0 : 1;
        (side == 0 ? anyFront : anyRear) = true;
        if (!IsSideImageEnabled(r, side == 0)) continue;
        if (s.Color == 2 && colour[side] != 2 && colour[side] != 6) {
            LOG_LINE(tag_, LOG_ERROR, "-Snippet color options doesn't match the acquisition color");
            return false;
        }
    }
    if (front) *front = anyFront;
    if (rear) *rear = anyRear;
    return true;
}

bool CParameterValidator::CheckPrinter(const _DeviceParameters& r, AcceptedRecord& a, Refusal& refusal) const {
    const DWORD printer = r.PrtEnable;
    a.printer.printerEnabled = (printer & kPrinterEnableMask) != 0;
    if (!a.printer.printerEnabled) return true;
    a.printer.virtualEndorsement = (printer & kPrinterVirtualEndorsement) != 0;
    if (a.printer.virtualEndorsement) {
        if (!IsSideImageEnabled(r, false))
            return Refuse(refusal, kDeviceErrorWrongParameters, kTrapParameters,
                          "VirtualEndorsement needs Rear image enabled");
        if (HasRearDecisionSnippet(r))
            return Refuse(refusal, kDeviceErrorWrongParameters, kTrapParameters,
                          "VirtualEndorsement is not compatible with Rear snippet for decision");
    } else {
        a.printer.printQuality = printer >> kPrinterQualityShift & 0xFF;
        if (a.printer.printQuality > 2)
            return Refuse(refusal, kDeviceErrorWrongParameters, kTrapParameters,
                          Format("PRINTER quality out of range (%d)", a.printer.printQuality));
        a.printer.trailingEdge = (printer & kPrinterTrailingEdge) != 0;
        if (a.printer.trailingEdge && facts_.veryLongDocuments) {
            LOG_LINE(tag_, LOG_ERROR, "-PRINTER Trailing edge alignment not compatible with VLD Mode");
            refusal = {kDeviceErrorWrongParameters, kTrapParameters,
                       "PRINTER Trailing edge alignment not compatible with VLD Mode)"};
            return false;
        }
    }
    a.printer.multiArea = (printer & kPrinterMultiArea) != 0;
    if (a.printer.multiArea && facts_.firmware < kFirmwareMultiArea) {
        LOG_LINE(tag_, LOG_ERROR, "-PRINTER MultiArea is available from FW version %06x", kFirmwareMultiArea);
        refusal = {kDeviceErrorWrongParameters, kTrapParameters,
                   Format("PRINTER MultiArea available from FW version %06x", kFirmwareMultiArea)};
        return false;
    }
    if (a.printer.multiArea && facts_.veryLongDocuments)
        return Refuse(refusal, kDeviceErrorWrongParameters, kTrapParameters,
                      "PRINTER MultiArea not compatible with VLD Mode");
    if (facts_.firmware < kFirmwarePirella) {
        LOG_LINE(tag_, LOG_ERROR, "-PRINTER Pirella is available from FW version %06x", kFirmwarePirella);
        refusal = {kDeviceErrorWrongParameters, kTrapParameters,
                   Format("PRINTER Pirella available from FW version %06x", kFirmwarePirella)};
        return false;
    }
    a.printer.pirella = (printer & kPrinterPirella) != 0;
    if (a.printer.pirella) {
        if (a.printer.multiArea && facts_.firmware < kFirmwareMultiAreaPirella) {
            LOG_LINE(tag_, LOG_ERROR, "-PRINTER MultiArea Pirella is available from FW version %06x",
                     kFirmwareMultiAreaPirella);
            refusal = {kDeviceErrorWrongParameters, kTrapParameters,
                       Format("PRINTER MultiArea Pirella available from FW version %06x", kFirmwareMultiAreaPirella)};
            return false;
        }
        if (facts_.veryLongDocuments)
            return Refuse(refusal, kDeviceErrorWrongParameters, kTrapParameters,
                          "PRINTER Pirella not compatible with VLD Mode");
    } else if (IsPrintedImage(r.ImgR1.Format)) {
        return Refuse(refusal, kDeviceErrorWrongParameters, kTrapParameters,
                      "PRINTER upstream is not compatible with PRINTED IMAGE");
    }
    return true;
}

bool CParameterValidator::CheckDeviceParameters(_DeviceParameters& r, bool fontReplaced, AcceptedRecord& a,
                                                Refusal& refusal) const {
    a = AcceptedRecord();
    if (!CheckDeviceParametersRange(r)) {
        LOG_LINE(tag_, LOG_ERROR, "-Device Parameters out of range");
        refusal = {kDeviceErrorWrongParameters, kTrapParameters, "SetDeviceParameters: Device Parameters out of range"};
        return false;
    }
    if (!CompareDeviceParametersWithDeviceOptions(r)) {
        refusal = {kDeviceErrorNotEnabled, kTrapDevice,
                   "SetDeviceParameters: Device Parameters not supported by the device options"};
        return false;
    }
    if (r.MicrEnable) {
        if (r.MicrFont >= 3 && r.MicrFont <= 8) {
            if (!IsSideImageEnabled(r, true) && !fontReplaced)
                return Refuse(refusal, kDeviceErrorWrongParameters, kTrapParameters,
                              "MICR+OCR needs Front image enabled");
            if (!MicrOcrLibrariesReady()) {
                LOG_LINE(tag_, LOG_ERROR, "-MICR+OCR needs OCR libraries. (%d,%d)", facts_.ocrReady ? 1 : 0,
                         facts_.magneticModels);
                refusal = {kDeviceErrorWrongParameters, kTrapParameters, "MICR+OCR needs OCR libraries. (0)"};
                return false;
            }
            a.micrOcr = 1;
        } else {
            a.micrOcr = 0;
        }
    }
    if (!CheckPrinter(r, a, refusal)) return false;
    for (ImageSpec* image : {&r.ImgF1, &r.ImgF2, &r.ImgR1, &r.ImgR2}) ClearUnusedImageParam(*image);
    static const char* const kSensorTexts[2] = {"IMAGE Front format is not compatible with the sensor",
                                                "IMAGE Rear format is not compatible with the sensor"};
    for (int side = 0; side < 2; ++side) {
        a.colour[side] = AcquisitionColour(r, side);
        if (!CheckSensorVsAcquisitionColor(side, a.colour[side]))
            return Refuse(refusal, kDeviceErrorWrongParameters, kTrapParameters, kSensorTexts[side]);
    }
    if (!CheckAcquisitionColors(a.colour[0], a.colour[1]))
        return Refuse(refusal, kDeviceErrorWrongParameters, kTrapParameters,
                      Format("IMAGE Front and Rear format are not compatible (%d,%d)", a.colour[0], a.colour[1]));
    HarmoniseAcquisitionColours(a.colour[0], a.colour[1]);
    if (!CheckSnippetColors(r, a.colour, &a.frontSnippets, &a.rearSnippets)) {
        refusal = {kDeviceErrorWrongParameters, -1, {}};
        return false;
    }
    return true;
}

bool CParameterValidator::IsValidDocTypeResolution(DWORD dpi, bool card) const {
    if (dpi == 100 || dpi == 200 || dpi == 300) return true;
    return card && dpi == 600 && facts_.firmware >= kFirmwareCard600;
}

bool CParameterValidator::CheckDocTypeParameterRange(uint32_t t, uint32_t index, DWORD v) const {
    if (t != kDocTypeCheque && t != kDocTypeCard) return true;
    const bool card = t == kDocTypeCard;
    const uint32_t mode = card ? 1 : 0;
    switch (index) {
        case kEntryMicrEnable:
            if (card && v != 0) {
                LOG_LINE(tag_, LOG_ERROR, "-Invalid parameter value: MICR not allowed for this type of document");
                return false;
            }
            return true;
        case kEntryMicrFont:
            if (!card && v >= 9) {
                LOG_LINE(tag_, LOG_ERROR, "-Invalid MICR font (%u)", v);
                return false;
            }
            return true;
        case kEntryMicrSpaces:
            if (!card && v >= 3) {
                LOG_LINE(tag_, LOG_ERROR, "-Invalid MICR spacing (%u)", v);
                return false;
            }
            return true;
        case kEntryRejectSymbol: return card || IsValidMicrRejectSymbol(v);
        case 7:
        case 12: return IsValidImageFormat(v, facts_.sensor[0], facts_.highSpeedUsb, mode);
        case 17:
        case 22: return IsValidImageFormat(v, facts_.sensor[1], facts_.highSpeedUsb, mode);
        case 8:
        case 13:
        case 18:
        case 23: return IsValidImagePaging(v);
        case 9:
        case 14:
        case 19:
        case 24: return IsValidDocTypeResolution(v, card);
        case 10:
        case 15:
        case 20:
        case 25: return IsValidColorDepth(v);
        case kEntryPirella:
            if (!card && facts_.firmware < kFirmwarePirella) {
                LOG_LINE(tag_, LOG_ERROR, "-PRINTER Pirella is available from FW version %06x", kFirmwarePirella);
                return false;
            }
            return true;
        case kEntryFeedingMode: return IsValidFeedingMode(v);
        default: return true;
    }
}

bool CParameterValidator::CompareDeviceParametersWithDeviceOptions(uint32_t t, uint32_t index, DWORD v,
                                                                   bool micrEnabled) const {
    LOG_LINE(tag_, LOG_CALL, "-CompareDeviceParametersWithDeviceOptions(%u,%u,%u)", t, index, v);
    if (index == kEntryMicrFont && micrEnabled && v > 8) {
        LOG_LINE(tag_, LOG_ERROR, "-MICR Invalid Parameter");
        return false;
    }
    const DWORD code = FormatCode(v);
    const bool invalid = IsImageEnabled(v) && (code == 16 || code == 17 || (code >= 20 && code <= 22) || code > 25);
    if ((index == 7 || index == 12) && invalid) {
        LOG_LINE(tag_, LOG_ERROR, "-FRONT IMG Invalid Format");
        return false;
    }
    if ((index == 17 || index == 22) && invalid) {
        LOG_LINE(tag_, LOG_ERROR, "-REAR IMG Invalid Format");
        return false;
    }
    return true;
}

RecordOverrideRules CParameterValidator::OverrideRules(bool docTypeTable) const {
    const auto formatValid = [](const void* context, DWORD format, int image) {
        const DeviceFacts& facts = *static_cast<const DeviceFacts*>(context);
        return IsValidImageFormat(format, facts.sensor[image / 2], facts.highSpeedUsb, 0);
    };
    return RecordOverrideRules{formatValid, &facts_, IsValidResolution, IsValidFeedingMode, docTypeTable};
}
