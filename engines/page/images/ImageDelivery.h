// What a page-scanner document expects of its images, from the parameters of its type: the
// images of each side, the side whose images decide its pocket and how many of them the
// decision needs, and whether a front image waits for the franking. The framework's document
// images raise the events from it (device/ImageDelivery.h).
#pragma once

#include "common/DeviceParameters.h"
#include "device/DocumentRecord.h"

namespace page {

// The plan of a record's four images into the document: the rear decides when a rear image
// carries the decision flag, else the front when a front image does; the decision needs the
// rear's images, or the front's not franked (all of them when every one is).
void PlanImageDelivery(const _DeviceParameters& parameters, DocumentRecord& document);

}  // namespace page
