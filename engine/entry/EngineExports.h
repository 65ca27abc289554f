// The engine's export table: every exported entry of the engine's row sets, each with the name
// it is exported and bound under (the device API library binds the entries by those names).
// A family's engine lists its own row sets in it; the names follow from each row's function type.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "entry/EntryExport.h"

#include "platform/wintypes.h"

struct EntrySpec;

struct EngineExport {
    std::string entry;    // the export's name, with its form after a blank for one of two overloads
    std::string mangled;  // the name it is exported and bound under
    const EntrySpec* spec;
};

// Every export of the engine, row set by row set.
const std::vector<EngineExport>& EngineExports();
// The export table of the row sets, in their order.
std::vector<EngineExport> ExportTableOf(std::initializer_list<std::span<const EntryExport>> sets);

// The same table from the engine library, for a program that loads the engine and looks for
// its exports there (the tests); the device API library binds by its own names.
extern "C" SORVEL_EXPORT const std::vector<EngineExport>* SorvelEngineExports();
inline constexpr const char* kEngineExportsSymbol = "SorvelEngineExports";
