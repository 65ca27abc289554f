// The page-scanner engine's device-error texts; its API and USB error texts are the Halvo
// branch's (halvo/entry/HalvoErrorTexts.h).
#pragma once

#include <cstdint>

namespace page {

// "Invalid Device Error" for a code without a text.
const char* DeviceErrorText(uint32_t code);

}  // namespace page
