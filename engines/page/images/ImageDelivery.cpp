// The plan of a document's images.
#include "page/images/ImageDelivery.h"

#include "device/ImageFormatRules.h"

namespace page {

void PlanImageDelivery(const _DeviceParameters& p, DocumentRecord& d) {
    const ImageSpec* sides[2][2] = {{&p.ImgF1, &p.ImgF2}, {&p.ImgR1, &p.ImgR2}};
    bool decision[2] = {};
    uint32_t frontFranked = 0;
    for (int side = 0; side < 2; ++side) {
        d.imagesExpected[side] = 0;
        for (const ImageSpec* image : sides[side]) {
            if (!IsImageEnabled(image->Format)) continue;
            ++d.imagesExpected[side];
            decision[side] = decision[side] || IsDecisionImage(image->Format);
            if (side == 0 && IsFrankedImage(image->Format)) ++frontFranked;
        }
        d.imageExpected[side] = d.imagesExpected[side] != 0;
    }
    d.frankedFront = frontFranked > 0;
    d.decisionWanted[1] = decision[1];
    d.decisionWanted[0] = !decision[1] && decision[0];
    const uint32_t front = d.imagesExpected[0];
    if (d.decisionWanted[1]) d.decisionNeeded = d.imagesExpected[1];
    else if (d.decisionWanted[0]) d.decisionNeeded = frontFranked == front ? front : front - frontFranked;
    else d.decisionNeeded = 0;
}

}  // namespace page
