// The decision and images events of a document's images.
#include "page/images/ImageDelivery.h"

#include "device/ImageFormatRules.h"

namespace page {

ImageDeliveryPlan PlanImageDelivery(const _DeviceParameters& r) {
    ImageDeliveryPlan plan;
    const ImageSpec* sides[2][2] = {{&r.ImgF1, &r.ImgF2}, {&r.ImgR1, &r.ImgR2}};
    bool decision[2] = {};
    uint32_t frontFranked = 0;
    for (int side = 0; side < 2; ++side) {
        for (const ImageSpec* image : sides[side]) {
            if (!IsImageEnabled(image->Format)) continue;
            ++plan.expected[side];
            decision[side] = decision[side] || IsDecisionImage(image->Format);
            if (side == 0 && IsFrankedImage(image->Format)) ++frontFranked;
        }
    }
    plan.frankedFront = frontFranked > 0;
    plan.rearDecision = decision[1];
    plan.frontDecision = !decision[1] && decision[0];
    if (plan.rearDecision) plan.decisionImages = plan.expected[1];
    else if (plan.frontDecision)
        plan.decisionImages = frontFranked == plan.expected[0] ? plan.expected[0] : plan.expected[0] - frontFranked;
    return plan;
}

ImageDeliveryEvents CountImage(const ImageDeliveryPlan& plan, ImageDeliveryState& state, bool front, bool franked) {
    ImageDeliveryEvents events;
    const int side = front ? 0 : 1;
    ++state.stored[side];
    if (plan.decisionImages > 0) {
        // A franked front image is taken after the pocket is decided: it never counts for it.
        if (front ? plan.frontDecision && !franked : plan.rearDecision) ++state.decisionStored;
        const bool complete = state.decisionStored >= plan.decisionImages;
        if (plan.frontDecision && !state.decisionSent[0] && complete) {
            state.decisionSent[0] = true;
            events.forDecision = true;
        } else if (plan.rearDecision && !state.decisionSent[1] && complete) {
            state.decisionSent[1] = true;
            // The rear decides before the front is taken only when the front waits for the franking.
            events.forDecision = plan.frankedFront;
        }
    }
    if (!state.imagesSent && state.stored[0] >= plan.expected[0] && state.stored[1] >= plan.expected[1]) {
        state.imagesSent = true;
        events.images = true;
    }
    return events;
}

}  // namespace page
