// Which front images a front pass of a document gives, when the scanner takes the franked front
// images in a pass of their own.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace compression {

// A scanner that takes the franked front images (the franked flag of their format word set) in a
// second pass, after the franking, gives the others on its first. `pass` is the front side's
// pass (1 the first) and `firstPassFront` whether a front image is taken in the first pass at
// all: the first pass of such a document makes the images without the flag, any other pass only
// those with it; the formats of the images of the other pass become 0 (not requested in this pass).
void SelectFrontPassFormats(uint32_t pass, bool firstPassFront, const DWORD (&formatWords)[2], uint32_t (&formats)[2]);

}  // namespace compression
