// A device's parameter checks with the registry overrides under them: the overrides of the
// whole record and of the document types' entries, the numbered extended parameters with their
// overrides and their check before feeding, and the checks of a type's record (MICR+OCR,
// printer, image formats and acquisition colours) that put it on line. What the checks change
// of the device's acquisition is the device's to apply.
#pragma once

#include <cstdint>

#include "common/DeviceParameters.h"
#include "common/ExtendedParams.h"
#include "common/ParamsOverride.h"
#include "quirn/device/AcquisitionSettings.h"
#include "quirn/device/DeviceParameterSet.h"
#include "quirn/device/ParameterValidation.h"

// What the parameter checks ask of their device.
class ParameterChecksDevice {
public:
    virtual uint32_t LogSerial() const = 0;
    virtual int SetDeviceError(uint32_t code, int line) = 0;
    // What the checks know of the scanner, the recognition and the font override now; the
    // very-long-document switch is the checks' own extended parameter.
    virtual DeviceFacts ScannerFacts() const = 0;
    // The MICR+OCR state a checked cheque record asks for.
    virtual void SetMicrOcr(bool on) = 0;
    // A type's checked record with its acquisition colours (front, rear) becomes its
    // acquisition setting; false when it cannot be acquired so (the snippet colours do not fit
    // the colours, or an enabled side is not calibrated: device error 42).
    virtual bool TakeDocTypeAcquisition(uint32_t docType, const _DeviceParameters& record, uint32_t front,
                                        uint32_t rear) = 0;

protected:
    ~ParameterChecksDevice() = default;
};

class CParameterChecks {
public:
    // Opens the override keys and the extended parameters below `registryPath`.
    CParameterChecks(CDeviceParameterSet& parameters, ParameterChecksDevice& device, const char* registryPath,
                     uint32_t logSerial);
    CParameterChecks(const CParameterChecks&) = delete;
    CParameterChecks& operator=(const CParameterChecks&) = delete;

    // The registry overrides, and the numbered extended parameters the host sets and reads.
    CParamsOverride& Overrides() { return overrides_; }
    CExtendedParams& ExtendedParams() { return extended_; }
    // A present number override of the main table (as last read).
    bool OverrideNumber(uint32_t number, DWORD* value) const;
    // What the parameter validator knows of the device now.
    DeviceFacts Facts() const;

    // The overrides of the whole record, read again and applied to `record` where they pass.
    int LoadDevParamsOverrides(_DeviceParameters& record);
    // The overrides of a type's entries, read again and applied to its record and row; 0 for a
    // type out of range.
    int LoadDocTypeParamsOverrides(uint32_t docType);
    int LoadExtendedParamsOverrides() { return extended_.LoadOverrides(); }
    // An extended parameter's number value; `fallback` without that entry.
    DWORD ExtendedValue(DWORD number, DWORD fallback) const;
    // `record` against the extended parameters, with the MICR+OCR state and the colours of the
    // cheque's acquisition setting.
    int CheckExtendedParameters(const _DeviceParameters& record, bool micrOcr, const AcquisitionSetting& cheque);

    // The checks of a type's record, through the caller's hold of the parameter set: the whole
    // type, and its images and acquisition only.
    bool CheckDocType(CDeviceParameterSet::Hold& hold, uint32_t docType);
    bool CheckDocTypeImages(CDeviceParameterSet::Hold& hold, uint32_t docType);

    // Whether the record accepted last had its magnetic font replaced by the MICR+OCR one;
    // under the parameter set's hold.
    void SetFontReplaced(bool replaced) { fontReplaced_ = replaced; }
    bool FontReplaced() const { return fontReplaced_; }

private:
    CDeviceParameterSet& parameters_;
    ParameterChecksDevice& device_;
    CParamsOverride overrides_;
    mutable CExtendedParams extended_;  // its reads take its own lock
    bool fontReplaced_ = false;
};
