// The engine's export table from its row sets.
#include "entry/EngineExports.h"

#include "quirn/entry/EngineRowSets.h"

const std::vector<EngineExport>& EngineExports() {
    // Built on the first call and then reused, so the pointer from SorvelEngineExports stays valid
    // until static objects are destroyed.
    static const std::vector<EngineExport> table = ExportTableOf(
        {kVersionAndErrorRows, kDeviceParameterRows, kFeedingRows, kCodelineRows, kDeviceOperationRows, kServiceRows});
    return table;
}

const std::vector<EngineExport>* SorvelEngineExports() { return &EngineExports(); }
