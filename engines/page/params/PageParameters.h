// The page scanner's device parameters: the host's record checked with the registry overrides
// applied and put in force for the cheque, card and page types at once, each type's slot (its
// record and its 134 values), the single values a host changes per type, and the going on line
// with each type's own overrides and checks. A refused record, value or going on line changes
// nothing: neither what is in force nor any type's slot.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/DeviceParameters.h"
#include "common/EventLogger.h"
#include "common/ParamsOverride.h"
#include "device/DocTypeParameters.h"
#include "halvo/params/HalvoFormatRules.h"
#include "halvo/params/HalvoParameters.h"
#include "page/params/DocTypeTemplates.h"
#include "page/params/PassTables.h"

namespace page {

// What the checks know of the device when a record or a value comes.
struct ParameterFacts {
    uint32_t maxPacketSize = 512;  // 64 full-speed host, 512 high-speed host
    halvo::CisSensor sensor;
    bool printerPresent = false;
    bool qualityPrinter = false;  // the ink-jet printer offers print qualities 1 and 2
    bool mechanicalReversibility = false;
    uint32_t pockets = 1;
    int ocrLibraries = 0;  // the code-line OCR libraries' state; non-zero loaded
    // The code-line font override: 0 keeps a whole record's magnetic font.
    uint32_t fontOverride = 1;
    uint32_t snippetFrontResolution = 200;
    uint32_t snippetRearResolution = 200;
    // A card type goes on line with its magnetic reading and its printing (but for a virtual
    // endorsement) switched off instead of checked.
    bool cardsWithoutMicrOrPrinting = false;
    // What a type's check says when the OCR libraries are missing; null: the whole record's.
    const char* typeOcrRefusal = nullptr;

    bool HighSpeedUsb() const { return maxPacketSize == 512; }
};

// The device a parameter set works for.
class ParametersOwner {
public:
    virtual uint32_t LogSerial() const = 0;
    virtual int SetDeviceError(uint32_t code, int line) = 0;
    virtual void SendDeviceErrorTrap(int32_t type, const char* text) = 0;
    virtual ParameterFacts Facts() const = 0;

protected:
    ~ParametersOwner() = default;
};

// The acquisition of each side and the printing switches of the record in force, as the
// branch's device reads them.
using halvo::Acquisition;
using halvo::PrintingSwitches;

class CPageParameters final : public halvo::ParametersInForce {
public:
    // `overrides` may be null: the device then has no override object. Cheque, card and page
    // start with the default record, the spare type with empty values.
    CPageParameters(ParametersOwner& owner, CParamsOverride* overrides);
    CPageParameters(const CPageParameters&) = delete;
    CPageParameters& operator=(const CPageParameters&) = delete;

    // Checks `record` with the overrides applied and, accepted, puts it in force with what it
    // derives and makes it the record of cheque, card and page: 1. Refused: 0 and device error
    // 37; the whole-record, MICR+OCR, printing and sensor refusals also send the SNMP
    // device-error trap 19 with their reason.
    int SetDeviceParameters(_DeviceParameters record) override;
    // One value of one type (0 to 3, index 0 to 133); `size` is only logged. The printer,
    // one-document and feeding-mode values hold for cheque, card and page alike. Refused: 0
    // and device error 37.
    int SetProcessingParameter(uint32_t docType, uint32_t index, const DWORD* value, uint32_t size);

    // The checks of a whole record, every message logged; true when all passed.
    bool ValidateDeviceParameters(const _DeviceParameters& record) const;
    // The rule of one value of one type; any index without a rule passes.
    bool CheckDocTypeParameterRange(uint32_t docType, uint32_t index, DWORD value) const;
    // 0 always; 1 and 2 on a printer that offers qualities.
    bool CheckPrinterQuality(uint32_t quality) const;
    int LoadDevParamsOverrides(_DeviceParameters& record) const;
    // The type's registry overrides (its MICR fields, images and snippets) written into its
    // slot, each when the field's rule takes it. 0 for a type past 3 or without the override
    // object; the spare type has no overrides.
    int LoadDocTypeParamsOverrides(uint32_t docType);
    // Cheque, card and page each with its overrides applied and checked for the scanner (its
    // MICR+OCR, printing, Pirella, format and sensor rules), deriving its passes and the
    // acquisition and printing that follow the last of them: 1 when all three pass, and the
    // device goes on line. Refused: 0 and device error 37, nothing changed.
    int OnLine() override;
    // The templates of cheque, card and page from their records, as a feeding start builds
    // them.
    void SetDocTypesProcessing();
    // Makes a type's record, template and image flags the current ones, with its MICR+OCR and
    // printing: 1. The spare type, never a document's, and any past it: 0 and device error 37.
    int SelectDocTypeParameters(uint32_t docType);
    // A copy of a type's template; empty for the spare type and any past it.
    DocTypeTemplate DocTypeProcessing(uint32_t docType) const;
    DocTypeTemplate CurrentTemplate() const;

    _DeviceParameters Current() const override;
    Acquisition CurrentAcquisition() const override;
    // The acquisition settings of the ten passes the record in force asks for.
    PassTables CurrentPasses() const;
    PrintingSwitches Printing() const override;
    bool MicrOcr() const override;
    // The overrides of feeding (the page scanner's image adjustments at entries 145 to 148), read
    // again; the hand-drop delay goes in force. 0 without the override object.
    int LoadOverrides(halvo::FeedingOverrides* out) override;
    int SetHandDropDelay(uint32_t milliseconds) override { return handDrop_.Set(milliseconds); }
    uint32_t HandDropDelayTicks() const override { return handDrop_.Ticks(); }
    // A copy of a type's record or values; empty for a type out of range.
    _DeviceParameters DocTypeRecord(uint32_t docType) const;
    DocTypeRow DocTypeValues(uint32_t docType) const;

private:
    struct Accepted {
        bool micrOcr = false;
        bool forcedFrontImage = false;
        PrintingSwitches printing;
        Acquisition acquisition;
        PassTables passes;  // of cheque, page and card
    };
    // Why a record was refused: the log line's text without its dash (none: nothing more is
    // logged), its kind, and whether the SNMP agent hears of it.
    struct Refusal {
        std::string text;
        bool trap = true;
        LogKind kind = LOG_ERROR;
    };
    // The checks from the MICR+OCR rule on, deriving what `record` puts in force: for a whole
    // record (no type) the passes of cheque, page and card, else those of the one type, whose
    // refusals the SNMP agent does not hear of.
    std::optional<Refusal> Derive(_DeviceParameters& record, const ParameterFacts& facts, Accepted& accepted,
                                  std::optional<uint32_t> docType) const;
    // The snippets against the acquisition: colour snippets, snippets beside MICR, and the
    // first-pass resolutions of `types` raised to the snippet resolutions.
    std::optional<Refusal> CheckSnippetsSettings(const _DeviceParameters& record, const ParameterFacts& facts,
                                                 const std::vector<uint32_t>& types, Acquisition& acquisition,
                                                 PassTables& passes) const;
    // Writes the type's overrides into `record`; false without the override object or for a
    // type past 3.
    bool ApplyDocTypeParamsOverrides(uint32_t docType, _DeviceParameters& record) const;
    int Refuse(const Refusal& refusal) const;

    ParametersOwner& owner_;
    CParamsOverride* overrides_;
    mutable std::mutex mutex_;
    _DeviceParameters current_;                               // under mutex_
    Accepted accepted_;                                       // under mutex_
    std::array<_DeviceParameters, kDocTypes> records_;        // under mutex_
    std::array<DocTypeRow, kDocTypes> values_;                // under mutex_
    std::array<DocTypeTemplate, kDocTypes - 1> templates_{};  // cheque, card, page; under mutex_
    DocTypeTemplate currentTemplate_;                         // under mutex_
    halvo::HandDropDelay handDrop_;
};

}  // namespace page
