// The row sets of the Quirn engine, which its export table lists (EngineExports.cpp).
#pragma once

#include <span>

#include "entry/EntryExport.h"

extern const std::span<const EntryExport> kVersionAndErrorRows;  // versions, errors, start-up
extern const std::span<const EntryExport> kDeviceParameterRows;  // state, parameters, speed, features
extern const std::span<const EntryExport> kFeedingRows;          // feeding, track, pockets, documents
extern const std::span<const EntryExport> kCodelineRows;         // code lines from images
extern const std::span<const EntryExport> kDeviceOperationRows;  // status, settings, counters, printing
extern const std::span<const EntryExport> kServiceRows;          // service entries, engine-level calls
