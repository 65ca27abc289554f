// The row sets of the Halvo engine, which its export table lists (EngineExports.cpp).
#pragma once

#include <span>

#include "entry/EntryExport.h"

namespace halvo {

extern const std::span<const EntryExport> kEngineRows;   // versions, errors, start-up, the list, the log
extern const std::span<const EntryExport> kDeviceRows;   // the device entries
extern const std::span<const EntryExport> kServiceRows;  // the numbered service entries

}  // namespace halvo
