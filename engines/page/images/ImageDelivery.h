// When a document's images go to the host: those the pocket decision needs as soon as they are
// there (the image-for-decision event), and all of them once every expected image of both sides
// has come (the images event), whatever the order of the sides. An image that could not be
// formatted counts all the same, so that the document still reaches the host with the images
// that were made.
#pragma once

#include <cstdint>

#include "common/DeviceParameters.h"

namespace page {

// What a document expects of its images, from the parameters of its type.
struct ImageDeliveryPlan {
    uint32_t expected[2] = {};  // front, rear
    bool frontDecision = false;
    bool rearDecision = false;  // a rear image decides; the front then does not
    bool frankedFront = false;  // a front image is taken after the franking
    uint32_t decisionImages = 0;
};

// What has come of them so far.
struct ImageDeliveryState {
    uint32_t stored[2] = {};
    uint32_t decisionStored = 0;
    bool decisionSent[2] = {};
    bool imagesSent = false;
};

struct ImageDeliveryEvents {
    bool forDecision = false;
    bool images = false;
};

// The plan of a record's four images: the rear decides when a rear image carries the decision
// flag, else the front when a front image does; the decision needs the rear's images, or the
// front's not franked (all of them when every one is).
ImageDeliveryPlan PlanImageDelivery(const _DeviceParameters& record);
// Counts one image of a side and says which events it raises; each event is raised once.
ImageDeliveryEvents CountImage(const ImageDeliveryPlan& plan, ImageDeliveryState& state, bool front, bool franked);

}  // namespace page
