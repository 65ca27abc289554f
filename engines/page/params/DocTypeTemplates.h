// The template of a page-scanner document type, built from the type's record when feeding
// starts: what each of its documents reads, prints and takes of each side (the framework's
// processing switches), the side whose images decide the pocket and the type's image-flags
// word; and the operations-flags request that tells the scanner what a type needs.
#pragma once

#include <cstdint>

#include "common/DeviceParameters.h"
#include "device/DocTypeParameters.h"

namespace page {

// The spare fourth type: values and a record, never selected for a document.
inline constexpr uint32_t kDocTypeSpare = 3;

// Bits of a type's image-flags word.
enum DocTypeImageFlag : uint16_t {
    kImageFlagMicr = 0x2,
    kImageFlagFront = 0x4,
    kImageFlagRear = 0x8,
    kImageFlagRearDecisionSnippet = 0x80,
};

// What the template needs of the device beyond the record.
struct TemplateInputs {
    bool mechanicalReversibility = false;
    // The MICR+OCR font replacement raised it: the code line's reading needs a front image
    // whether the host asked for one or not.
    bool forcedFrontImage = false;
    uint32_t colourMode[2] = {};  // the acquisition colour mode of front and rear
};

struct DocTypeTemplate {
    ProcessingSettings settings;
    uint16_t imageFlags = 0;
    bool sideImages[2] = {};     // front, rear: the side is taken (a forced front included)
    bool decisionRear = false;   // the rear's images decide the pocket
    bool decisionImage[2] = {};  // front, rear: that side's images carry the decision
    uint32_t decisionImageCount = 0;
};

// The template of a type's record: MICR and MICR+OCR (fonts 3 to 5), the printer's parts when
// it prints, the formats and images of each side, the decision side and its images, the
// snippets of each side (for the decision only with enable 257 on a scanner with mechanical
// reversibility), the franked fronts and the first-pass front, and the front image the code
// line's MICR+OCR reading forces. Logs each side's snippets.
DocTypeTemplate SetDocTypeProcessing(const _DeviceParameters& record, const TemplateInputs& in, uint32_t logSerial);

// The scanner's code of a document type: cheque 1, card 2, page 3, any other 0.
uint16_t DocTypeCode(uint32_t docType);

// What the operations flags of request 96 say of a document's processing.
struct OperationsDocument {
    bool magneticReading = false;
    bool frontAcquired = false;  // on the first pass
    bool rearAcquired = false;
    bool frontOutput = false;  // a franked front image
    bool endorsement = false;
};

// The operations flags of request 96, each bit set for what is absent (bit 0 the magnetic
// reading, 1 the front on the first pass, 2 rear images, 4 a franked front image, 7 printing;
// 0x97 without a document) and for each of the caller's three flags that is 0 (bit 5 the first,
// 6 the second, 3 the third).
uint8_t OperationsFlags(const OperationsDocument* document, uint32_t first, uint32_t second, uint32_t third);

// OUT request 96 for a type: wValue the operations flags of its template (none: 0x97 and the
// caller's), wIndex the type's code.
struct OperationsFlagsRequest {
    uint16_t flags = 0;
    uint16_t docTypeCode = 0;
};
OperationsFlagsRequest OperationsFlags(uint32_t docType, const DocTypeTemplate* docTemplate, uint32_t first,
                                       uint32_t second, uint32_t third);

}  // namespace page
