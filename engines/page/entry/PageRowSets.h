// The page-scanner engine's own row set, which its export table lists beside the Halvo
// branch's (EngineExports.cpp).
#pragma once

#include <span>

#include "entry/EntryExport.h"

namespace page {

// The ink-jet drops counter and cartridge, the one-shot image read, the flash read, the
// compensation tables, the manufacturing data, the franking parameters and the CIS calibration
// values.
extern const std::span<const EntryExport> kPageRows;
// The automatic document feeder's command (PageAdfEntry.cpp).
extern const std::span<const EntryExport> kAdfRows;

}  // namespace page
