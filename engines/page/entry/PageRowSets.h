// The page-scanner engine's own row set, which its export table lists beside the Halvo
// branch's (EngineExports.cpp).
#pragma once

#include <span>

#include "entry/EntryExport.h"

namespace page {

// The ink-jet drops counter and cartridge, the one-shot image read, the flash read, the
// compensation tables, the manufacturing data, the franking parameters, the CIS calibration
// values and the automatic document feeder.
extern const std::span<const EntryExport> kPageRows;

}  // namespace page
