// Which rear images a rear pass of a document gives, when the scanner takes the rear twice.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace compression {

// A scanner that takes the rear again after its printer gives the printed rear images (the
// printed flag of their format word set) on its second pass and the others on its first.
// `pass` is the side's transfer count (1 the first); the formats of the images that belong to
// the other pass become 0 (not requested in this pass).
void SelectRearPassFormats(uint32_t pass, const DWORD (&formatWords)[2], uint32_t (&formats)[2]);

}  // namespace compression
