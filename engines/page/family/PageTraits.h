// The family row of the engine the page-scanner sources are built into: what the framework
// knows of the scanner and its engine (page/family/EngineRow.h).
#pragma once

#include "framework/FamilyTraits.h"

namespace page {

inline constexpr uint32_t kMinimumFirmware = 0x02010004;

// The Halvo branch's status word, timings and recogniser family under the engine's names, USB
// identity, SNMP type, minimum firmware, registry key and buffer pool.
const FamilyTraits& Traits();

// What the family rows of the engines built from these sources start from: the Halvo branch's
// row with the page scanner's USB identity, the minimum firmware, no outside libraries and no
// spot-noise filter; each engine's row adds its names, SNMP type, registry key and buffers.
FamilyTraits SharedTraits();

}  // namespace page
