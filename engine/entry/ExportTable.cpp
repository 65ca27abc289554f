// An engine's export table from its row sets: each row's name and the name it is exported under.
#include "common/ExportNames.h"
#include "entry/EngineExports.h"
#include "entry/EntrySpec.h"

std::vector<EngineExport> ExportTableOf(std::initializer_list<std::span<const EntryExport>> sets) {
    std::vector<EngineExport> rows;
    for (std::span<const EntryExport> set : sets)
        for (const EntryExport& row : set) {
            std::string entry = row.spec->name;
            if (row.spec->form) entry += std::string(" ") + row.spec->form;
            rows.push_back({entry, ItaniumFunctionName(row.spec->name, row.type()), row.spec});
        }
    return rows;
}
