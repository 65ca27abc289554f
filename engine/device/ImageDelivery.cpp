// The decision and images events of a document's images.
#include "device/ImageDelivery.h"

ImageDeliveryEvents CountDeliveredImage(DocumentRecord& r, bool front, bool franked) {
    ImageDeliveryEvents events;
    const int side = front ? 0 : 1;
    ++r.imagesDone[side];
    if (r.decisionNeeded > 0) {
        // A franked front image is taken after the pocket is decided: it never counts for it.
        const bool rearDecides = r.decisionWanted[1];
        const bool frontDecides = r.decisionWanted[0] && !rearDecides;
        if (front ? frontDecides && !franked : rearDecides) ++r.decisionReceived;
        const bool complete = r.decisionReceived >= r.decisionNeeded;
        if (frontDecides && !r.decisionSent[0] && complete) {
            r.decisionSent[0] = true;
            events.forDecision = true;
        } else if (rearDecides && !r.decisionSent[1] && complete) {
            r.decisionSent[1] = true;
            // The rear decides before the front is taken only when the front waits for the franking.
            events.forDecision = r.frankedFront;
        }
    }
    if (!r.imagesSent && r.imagesDone[0] >= r.imagesExpected[0] && r.imagesDone[1] >= r.imagesExpected[1]) {
        r.imagesSent = true;
        events.images = true;
    }
    return events;
}
