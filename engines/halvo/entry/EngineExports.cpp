// The engine's export table from its row sets.
#include "entry/EngineExports.h"

#include "halvo/entry/BranchRowSets.h"
#include "halvo/entry/EngineRowSets.h"

const std::vector<EngineExport>& EngineExports() {
    static const std::vector<EngineExport> table =
        ExportTableOf({halvo::kEngineRows, halvo::kDeviceRows, halvo::kHalvoOwnRows, halvo::kServiceRows,
                       halvo::kHalvoServiceRows, halvo::kBranchRows});
    return table;
}

const std::vector<EngineExport>* SorvelEngineExports() { return &EngineExports(); }
