// The row sets of the Halvo engine, which its export table lists (EngineExports.cpp); the
// engines built on the Halvo branch list the engine, device and service rows among their own.
#pragma once

#include <span>

#include "entry/EntryExport.h"

namespace halvo {

extern const std::span<const EntryExport> kEngineRows;    // versions, errors, start-up, the list, the log
extern const std::span<const EntryExport> kDeviceRows;    // the device entries of the Halvo branch
extern const std::span<const EntryExport> kHalvoOwnRows;  // the device entries of the Halvo engine alone
extern const std::span<const EntryExport> kServiceRows;   // the numbered service entries
// The numbered service entries of the Halvo engine alone.
extern const std::span<const EntryExport> kHalvoServiceRows;

}  // namespace halvo
