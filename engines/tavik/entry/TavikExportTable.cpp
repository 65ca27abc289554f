// The Tavik engine's export table from its row sets: the Halvo branch's, the page-scanner
// sources' (without the automatic document feeder's) and its own.
#include "entry/EngineExports.h"
#include "halvo/entry/BranchRowSets.h"
#include "halvo/entry/EngineRowSets.h"
#include "page/entry/PageRowSets.h"
#include "tavik/entry/TavikRowSets.h"

const std::vector<EngineExport>& EngineExports() {
    static const std::vector<EngineExport> table =
        ExportTableOf({halvo::kEngineRows, halvo::kDeviceRows, halvo::kBranchRows, page::kPageRows, tavik::kTavikRows,
                       halvo::kServiceRows});
    return table;
}

const std::vector<EngineExport>* SorvelEngineExports() { return &EngineExports(); }
