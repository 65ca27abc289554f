// When a Halvo document is asked its downstream options and its item output: once the host has
// heard of the document, its length is known (a card needs none), its magnetic code line has been
// announced, its snippets for optical reading are in (a card's rear ones aside) and its decision
// images have gone to the host; the item output then follows the downstream options.
#pragma once

#include "device/DocumentPockets.h"
#include "device/DocumentRecord.h"

namespace halvo {

DocumentPocketsDevice::ItemOutputSteps DueItemOutputSteps(const DocumentRecord& record);

}  // namespace halvo
