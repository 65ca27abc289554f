// The page-scanner family's USB identity: how the USB driver knows and prepares its scanners.
#pragma once

#include "framework/FamilyTraits.h"

namespace page {

inline constexpr uint16_t kProductId = 0x0021;

extern const UsbIdentity kUsbIdentity;

}  // namespace page
