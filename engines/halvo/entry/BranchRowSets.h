// The row set of the Halvo branch's entries that every engine built on it lists beside the Halvo
// engine's row sets (EngineRowSets.h).
#pragma once

#include <span>

#include "entry/EntryExport.h"

namespace halvo {

// The print data.
extern const std::span<const EntryExport> kBranchRows;

}  // namespace halvo
