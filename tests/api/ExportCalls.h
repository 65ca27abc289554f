// Every device export of the API library as a row of data, made from the entry table: how to
// call it with a DeviceID and sample arguments, which engine entry it must reach, and what
// that entry must receive. The exports whose call differs from their entry's are rows written
// out here too.
#pragma once

#include <cstdint>
#include <vector>

#include "EntryTable.h"

namespace sorvel::test {

struct ExportCall {
    const char* exportName;
    const char* entry;  // the entry it reaches
    EntryDoor door;     // how a missing entry is answered (Public, Service or Reported)
    const char* marks;  // whether the binder of each engine type looks for the entry
    // Calls the export; `zeros`: every argument after the DeviceID 0 or null instead of a sample.
    int64_t (*call)(uint32_t deviceId, bool zeros);
    // What the entry receives for the samples, the engine's handle first.
    std::vector<uint64_t> (*words)(uint64_t handle);
};

const std::vector<ExportCall>& ExportCalls();

}  // namespace sorvel::test
