#include "quirn/device/ParameterChecks.h"

#include <algorithm>
#include <cstring>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/ImageFormatRules.h"
#include "device/RecordOverrides.h"

CParameterChecks::CParameterChecks(CDeviceParameterSet& parameters, ParameterChecksDevice& device,
                                   const char* registryPath, uint32_t logSerial)
    : parameters_(parameters),
      device_(device),
      overrides_(nullptr, registryPath, logSerial, 1),
      extended_(registryPath, logSerial) {}

bool CParameterChecks::OverrideNumber(uint32_t number, DWORD* value) const {
    return ::OverrideNumber(overrides_, number, value);
}

DeviceFacts CParameterChecks::Facts() const {
    DeviceFacts f = device_.ScannerFacts();
    f.veryLongDocuments = ExtendedValue(CExtendedParams::kEnableVLD, 0) != 0;
    return f;
}

int CParameterChecks::LoadDevParamsOverrides(_DeviceParameters& record) {
    const uint32_t tag = device_.LogSerial();
    LOG_LINE(tag, LOG_CALL, "-CSorterDevice::LoadDevParamsOverrides(%p, %p)", static_cast<void*>(&record),
             static_cast<void*>(&overrides_));
    overrides_.UpdateParamsStatus();
    const CParameterValidator validator(Facts(), tag);
    ApplyRecordOverrides(overrides_, record, validator.OverrideRules(false));
    LOG_LINE(tag, LOG_RETURN, "-CSorterDevice::LoadDevParamsOverrides RetCode: %u", 1u);
    return 1;
}

int CParameterChecks::LoadDocTypeParamsOverrides(uint32_t docType) {
    const uint32_t tag = device_.LogSerial();
    LOG_LINE(tag, LOG_CALL, "-CSorterDevice::LoadDocTypeParamsOverrides(type:%u, %p)", docType,
             static_cast<void*>(&overrides_));
    if (docType >= kDocTypes) {
        LOG_LINE(tag, LOG_ERROR, "-ParamsOverride instance not created or wrong DocType(%u)", docType);
        return 0;
    }
    overrides_.UpdateParamsStatus();
    const CParameterValidator validator(Facts(), tag);
    CDeviceParameterSet::Hold hold(parameters_);
    ApplyDocTypeOverrides(overrides_, docType, hold.Record(docType), validator.OverrideRules(true));
    hold.Row(docType) = StoreDocTypeRow(hold.Record(docType));
    LOG_LINE(tag, LOG_RETURN, "-CSorterDevice::LoadDocTypeParamsOverrides RetCode: %u", 1u);
    return 1;
}

DWORD CParameterChecks::ExtendedValue(DWORD number, DWORD fallback) const {
    DWORD type = 0, value = 0, size = sizeof value;
    if (extended_.GetParam(number, &type, &value, &size) != CExtendedParams::kOk) return fallback;
    return value;
}

int CParameterChecks::CheckExtendedParameters(const _DeviceParameters& record, bool micrOcr,
                                              const AcquisitionSetting& cheque) {
    // The recognition flag is whether the code line is read by MICR+OCR (the feature length,
    // never 0, would let every MICR+OCR condition pass).
    return extended_.CheckExtendedParameters(&record, micrOcr ? 1 : 0, cheque.colour[0], cheque.colour[1], 300, 300);
}

bool CParameterChecks::CheckDocType(CDeviceParameterSet::Hold& hold, uint32_t t) {
    const uint32_t tag = device_.LogSerial();
    _DeviceParameters& r = hold.Record(t);
    const CParameterValidator validator(Facts(), tag);
    const auto refuse = [this, tag](const char* text) {
        LOG_LINE(tag, LOG_ERROR, "%s", text);
        device_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return false;
    };
    if (t == kDocTypeCard) {
        r.MicrEnable = 0;
    } else if (r.MicrEnable) {
        const bool micrOcrFont = r.MicrFont >= 3 && r.MicrFont <= 5;
        if (micrOcrFont) {
            if (!IsSideImageEnabled(r, true) && !fontReplaced_) return refuse("-MICR+OCR needs Front image enabled");
            if (!validator.MicrOcrLibrariesReady()) {
                LOG_LINE(tag, LOG_ERROR, "-MICR+OCR need OCR libraries. (%u,%u)", validator.Facts().ocrReady ? 1u : 0u,
                         static_cast<unsigned>(validator.Facts().magneticModels));
                device_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
                return false;
            }
        }
        device_.SetMicrOcr(micrOcrFont);
    }
    if (t == kDocTypeCheque) {
        PrinterSwitches printer;
        printer.printerEnabled = (r.PrtEnable & kPrinterEnableMask) != 0;
        printer.virtualEndorsement = (r.PrtEnable & kPrinterVirtualEndorsement) != 0;
        if (!printer.virtualEndorsement) {
            printer.printQuality = r.PrtEnable >> kPrinterQualityShift & 0xFF;
            if (printer.printQuality > 2) {
                LOG_LINE(tag, LOG_ERROR, "-PRINTER quality out of range (%d)", static_cast<int>(printer.printQuality));
                device_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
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
    return CheckDocTypeImages(hold, t);
}

bool CParameterChecks::CheckDocTypeImages(CDeviceParameterSet::Hold& hold, uint32_t t) {
    const uint32_t tag = device_.LogSerial();
    _DeviceParameters& r = hold.Record(t);
    const CParameterValidator validator(Facts(), tag);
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
            LOG_LINE(tag, LOG_ERROR,
                     side == 0 ? "-IMAGE Front format is not compatible with the sensor"
                               : "-IMAGE Rear format is not compatible with the sensor");
            device_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
            return false;
        }
    }
    if (!validator.CheckAcquisitionColors(colour[0], colour[1])) {
        LOG_LINE(tag, LOG_ERROR, "-IMAGE Front and Rear format are not compatible (%d,%d)", static_cast<int>(colour[0]),
                 static_cast<int>(colour[1]));
        device_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return false;
    }
    HarmoniseAcquisitionColours(colour[0], colour[1]);
    if (!device_.TakeDocTypeAcquisition(t, r, colour[0], colour[1])) return false;
    return result;
}
