// The page-scanner family's row of traits: what the framework knows of the page scanner and its
// engine.
#pragma once

#include "framework/FamilyTraits.h"

namespace page {

inline constexpr uint32_t kMinimumFirmware = 0x02010004;

// The Halvo branch's status word, timings and recogniser family under the page scanner's names,
// USB identity, SNMP type, minimum firmware, registry key and buffer pool.
const FamilyTraits& Traits();

}  // namespace page
