// What every document of a Halvo feeding run needs, derived from the device parameters when
// feeding starts: the 16-bit document-processing flags that the feeding step and the magnetic
// path test, the framework's processing switches of the run, and the Halvo part of the
// template every new document's record starts from.
#pragma once

#include <cstdint>
#include <memory>

#include "common/DeviceParameters.h"
#include "device/DocTypeParameters.h"
#include "device/DocumentRecord.h"

namespace halvo {

enum DocumentFlag : uint16_t {
    kDocMicr = 0x0002,
    kDocFront = 0x0004,
    kDocRear = 0x0008,
    kDocPrinting = 0x0010,
    kDocPrintingOff = 0x0020,  // cleared with printing
    kDocFrontOcr = 0x0040,     // a front snippet for optical reading, or the code line's
    kDocRearOcr = 0x0080,
    kDocPrintTrailingEdge = 0x0200,
    kDocFrontTrueColour = 0x0400,
    kDocRearTrueColour = 0x0800,
    kDocMicrOcrDecision = 0x1000,  // the code line read optically for the pocket decision
    kDocPrintPirella = 0x8000,
};

// The printer word's switch that keeps the printer off (virtual endorsement).
inline constexpr DWORD kPrinterOff = 1u << 24;

// What the derivation needs of the device beyond the record.
struct DocProcessingInputs {
    uint32_t pockets = 1;
    bool micrOcrOn = false;       // the MICR+OCR setting
    bool micrOcrActive = false;   // and its reading can run (the recognition is there)
    uint32_t colourMode[2] = {};  // the acquisition colour mode of front and rear
};

// A Halvo document's fields beyond the framework's record.
struct HalvoDocumentPart final : DocumentExtension {
    bool frontSecondPass = false;  // a front output is taken after franking
    uint32_t snippets[2] = {};     // front, rear
    uint32_t ocrSnippets[2] = {};  // of them, those for optical reading
    bool paused = false;
    bool frankingComputed = false;

    std::unique_ptr<DocumentExtension> Clone() const override { return std::make_unique<HalvoDocumentPart>(*this); }
};

struct DocProcessing {
    uint16_t flags = 0;
    ProcessingSettings settings;  // the framework's switches of the run
    bool trueColour = false;      // colour mode 6 on either side: both sides go in one transfer
    bool frontOnlyForCodeline = false;
    bool purgePrinter = false;  // printing is on: the head is purged once
    uint32_t decisionImages = 0;
    HalvoDocumentPart part;  // the template's Halvo part

    // A run in true colour that takes both sides reads them in one transfer, on the rear's
    // announcement: the front's queues none of its own.
    bool BothSidesInOneTransfer() const { return trueColour && (flags & kDocFront) && (flags & kDocRear); }
};

DocProcessing SetDocProcessing(const _DeviceParameters& record, const DocProcessingInputs& in, uint32_t logSerial);

}  // namespace halvo
