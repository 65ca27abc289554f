// The page-scanner family's search of a side (the framework's SideEdgeSearch): a page's by
// ImageCroppingPage with the steps of the engine's row, any other document's by ImageCropping,
// both with the three-component pattern and the presets that `rect` brings. The group size is
// that of the three-component rule whatever is asked.
#pragma once

#include <cstdint>

#include "imaging/DocumentBounds.h"
#include "platform/wintypes.h"

namespace page {

int DetectSideEdges(const BYTE* image, DocumentRectangle* rect, int32_t* colourPhase, int groupSize, bool front,
                    uint32_t documentType);

}  // namespace page
