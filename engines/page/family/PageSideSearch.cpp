// The page-scanner family's search of a side.
#include "page/family/PageSideSearch.h"

#include "page/family/EngineRow.h"
#include "page/images/DocumentTypes.h"
#include "page/images/ImageCropping.h"

namespace page {

int DetectSideEdges(const BYTE* image, DocumentRectangle* rect, int32_t* colourPhase, int /*groupSize*/, bool front,
                    uint32_t documentType) {
    // Both searches take the side as a number: 1 for the front, 0 for the rear.
    const uint32_t side = front ? 1 : 0;
    // The row's search steps reach pages only, so changing them leaves other documents' edges
    // alone.
    if (documentType == kPageDocumentType)
        return ImageCroppingPage(image, rect, colourPhase, kThreeComponents, side, 0, Row().pageSearch);
    return ImageCropping(image, rect, colourPhase, kThreeComponents, side, documentType, 0);
}

}  // namespace page
