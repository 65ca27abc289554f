// The engine's export table from its row sets.
#include "entry/EngineExports.h"

#include "common/ExportNames.h"
#include "entry/EntrySpec.h"
#include "quirn/entry/EngineRowSets.h"

const std::vector<EngineExport>& EngineExports() {
    static const std::vector<EngineExport> table = [] {
        std::vector<EngineExport> rows;
        for (std::span<const EntryExport> set : {kVersionAndErrorRows, kDeviceParameterRows, kFeedingRows,
                                                 kCodelineRows, kDeviceOperationRows, kServiceRows})
            for (const EntryExport& row : set) {
                std::string entry = row.spec->name;
                if (row.spec->form) entry += std::string(" ") + row.spec->form;
                rows.push_back({entry, ItaniumFunctionName(row.spec->name, row.type()), row.spec});
            }
        return rows;
    }();
    return table;
}

const std::vector<EngineExport>* SorvelEngineExports() { return &EngineExports(); }
