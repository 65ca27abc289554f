// When a document's images go to the host: those the pocket decision needs as soon as they are
// there (the image-for-decision event), and all of them once every expected image of both sides
// has come (the images event), whatever the order of the sides. Each event goes once. An image
// that could not be formatted counts all the same, so that the document still reaches the host
// with the images that were made.
#pragma once

#include "device/DocumentRecord.h"

struct ImageDeliveryEvents {
    bool forDecision = false;
    bool images = false;
};

// Counts one stored image of a side of the record (its images expected and done, its decision
// side, needed count and franked front) and says which events it raises. A record that wants
// no decision raises the images event alone.
ImageDeliveryEvents CountDeliveredImage(DocumentRecord& record, bool front, bool franked);
