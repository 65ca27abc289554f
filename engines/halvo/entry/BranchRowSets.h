// The row set of the Halvo branch's entries that the engines built on it list beside the Halvo
// engine's row sets (EngineRowSets.h).
#pragma once

#include <span>

#include "entry/EntryExport.h"

namespace halvo {

// The print data, the photocell and sorter status, double-feed detection, the image
// acquisition and compensation, the flash update and write, the image calibration, the
// magnetic samples, the resolutions, the firmware switch, the reboot, the historical data and
// the motor-control tables and statistics.
extern const std::span<const EntryExport> kBranchRows;

}  // namespace halvo
