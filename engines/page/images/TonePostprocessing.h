// The page scanner's tone post-processing of grey and true-colour images before they are
// encoded: the GVLBC steps of the device's settings (vertical streaks on pages only, gamma,
// brightness and contrast), and the fixed tone table some grey scans ask for.
#pragma once

#include <cstdint>

#include "compression/DebugDumps.h"
#include "compression/ToneTarget.h"
#include "imaging/ToneFilters.h"
#include "page/images/DocumentTypes.h"
#include "page/images/ToneSettings.h"
#include "platform/wintypes.h"

namespace page {

// The image a post-processing is for: its document, side, document type and snippet index.
using ToneTarget = compression::ToneTarget;

// Runs the set of the image's kind (TC for true colour, else GL) on the 8- or 24-bit `image`
// in place, each step's result dumped when the crop dumps are on (`dumps` may be null). 1 when
// it ran; 0 for no image, a disabled set ("... Not Done" logged), or a set whose only step is
// the streaks' on a document other than a page (nothing logged).
int ApplyGVLBCPostproc(BYTE* image, bool trueColour, const ToneTarget& target, const GvlbcSettings& settings,
                       const compression::CDebugDumps* dumps, uint32_t logSerial);

// The fixed tone table: output by input value.
const LookUpTable& ToneTable();
// Maps every pixel of an 8-bit image through the tone table; nothing for no image, another
// depth or no rows.
void ApplyGammaLUT(BYTE* image, uint32_t logSerial);

}  // namespace page
