// The image a family's tone post-processing is asked for: its document, side, document type and
// whether it is the side's image or one of its snippets.
#pragma once

#include <cstdint>

namespace compression {

struct ToneTarget {
    uint32_t documentId = 0;
    int side = 1;  // 1 front, 0 rear
    uint32_t documentType = 0;
    // 0 the side's image, k + 1 the snippet of entry k.
    uint32_t snippetIndex = 0;
};

}  // namespace compression
