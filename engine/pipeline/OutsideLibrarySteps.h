// The steps of a side that the maker's outside libraries make, when the device bound them: the
// micro-perforation reading and the print-quality analysis on a grey copy of the side, and the
// money-order filter on the front. A missing library or entry point skips its step.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

class CDocumentCodelines;
class ICompressionDevice;

namespace compression {
struct ExtendedParameters;
}

// The cropped, upright side the steps work on.
struct OutsideStepSide {
    uint32_t documentId = 0;
    int front = 1;
    int layoutSide = 1;  // the side whose byte order the three-byte pixels have
    int colourMode = 1;
    int colourPhase = 0;
    uint32_t acquisitionDpi = 200;
    BYTE* cropped = nullptr;
};

// Micro-perforation reading (with UseMicroPerforationOcr) and, when the analysis library says
// it is on, print-quality analysis of the rear: bridge events 24 (the strings are stored) and
// 25 (the packed statuses, in the event's identifier). The code line read and the strings
// stored are the document's in `codelines`.
void ReadMicroPerforationAndPrintQuality(ICompressionDevice& device, CDocumentCodelines& codelines,
                                         const OutsideStepSide& side, const compression::ExtendedParameters& extended);
// The money-order filter of the front, which changes the cropped image in place.
void ApplyMoneyOrderFilter(ICompressionDevice& device, CDocumentCodelines& codelines, const OutsideStepSide& side,
                           const compression::ExtendedParameters& extended);
