// The checks a device-parameter record and a single document-type parameter pass before the
// device takes them: field ranges, the rules that tie fields together, the scanner's sensors,
// firmware and options, and the acquisition colours of both sides. Every refusal is logged
// with its own text; a refused whole record also names its device error and SNMP trap.
#pragma once

#include <cstdint>
#include <string>

#include "common/DeviceParameters.h"
#include "device/DocTypeParameters.h"
#include "device/RecordOverrides.h"

// What the checks know of the device.
struct DeviceFacts {
    uint32_t firmware = 0;
    bool highSpeedUsb = false;  // a USB 2.0 connection (maximum packet 512)
    uint32_t sensor[2] = {};    // front, rear sensor type
    bool mechanicalReversibility = false;
    uint32_t pocketsInUse = 1;
    bool veryLongDocuments = false;  // extended parameter EnableVLD
    bool ocrReady = false;           // the recognition front end
    int magneticModels = -1;         // magnetic-font models of the neural recogniser; 2 = both
    bool fontOverride = true;        // MICR+OCR font override switch
};

// Why a whole record was refused.
struct Refusal {
    uint32_t deviceError = 0;
    int32_t trapType = -1;  // SNMP device-error trap type; -1: none
    std::string trapText;
};

// What a record that passed tells the device to do.
struct AcceptedRecord {
    int micrOcr = -1;  // 1 on, 0 off, -1 as it was (code line not read)
    PrinterSwitches printer;
    uint32_t colour[2] = {};  // acquisition colour codes, front and rear
    bool frontSnippets = false;
    bool rearSnippets = false;
};

class CParameterValidator {
public:
    CParameterValidator(const DeviceFacts& facts, uint32_t logSerial) : facts_(facts), tag_(logSerial) {}

    // The whole-record checks after the font replacement and the overrides, in their order,
    // on `record` (whose unused paging words are cleared). `fontReplaced`: the override turned
    // a magnetic font into a MICR+OCR one. False with `refusal` filled at the first refusal.
    bool CheckDeviceParameters(_DeviceParameters& record, bool fontReplaced, AcceptedRecord& accepted,
                               Refusal& refusal) const;

    bool CheckDeviceParametersRange(const _DeviceParameters& record) const;
    bool CompareDeviceParametersWithDeviceOptions(const _DeviceParameters& record) const;
    // One entry of a type's row; `micrEnabled` is that type's MICR enable entry.
    bool CheckDocTypeParameterRange(uint32_t docType, uint32_t index, DWORD value) const;
    bool CompareDeviceParametersWithDeviceOptions(uint32_t docType, uint32_t index, DWORD value,
                                                  bool micrEnabled) const;
    bool IsValidDocTypeResolution(DWORD dpi, bool card) const;
    // Side 0 front, 1 rear.
    bool CheckSensorVsAcquisitionColor(int side, uint32_t colour) const;
    bool CheckAcquisitionColors(uint32_t front, uint32_t rear) const;
    // Colour snippets need a side acquired in colour; tells whether front and rear snippets
    // are enabled.
    bool CheckSnippetColors(const _DeviceParameters& record, const uint32_t colour[2], bool* front, bool* rear) const;
    // The acquisition colour of one side of `record`, with its log line when 600-dpi grey is
    // refused by the firmware.
    uint32_t AcquisitionColour(const _DeviceParameters& record, int side) const;
    // The two images of one side may be produced together; logged when not.
    bool CheckFormatsCompatible(const ImageSpec& first, const ImageSpec& second) const;
    // MICR+OCR can run: the recognition front end, or both magnetic-font models.
    bool MicrOcrLibrariesReady() const { return facts_.ocrReady || facts_.magneticModels == 2; }
    // What a registry override of the record's words may take. `docTypeTable`: the
    // document-type overrides, which take paging and snippet colours unchecked.
    RecordOverrideRules OverrideRules(bool docTypeTable) const;

    const DeviceFacts& Facts() const { return facts_; }

private:
    bool CheckImagePair(const ImageSpec& first, const ImageSpec& second, int side) const;
    bool CheckPrinter(const _DeviceParameters& record, AcceptedRecord& accepted, Refusal& refusal) const;
    bool Refuse(Refusal& refusal, uint32_t error, int32_t trapType, const std::string& text) const;

    DeviceFacts facts_;
    uint32_t tag_;
};
