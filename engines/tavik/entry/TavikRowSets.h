// The Tavik engine's own row set, which its export table lists beside those of the page-scanner
// sources and the Halvo branch (TavikExportTable.cpp).
#pragma once

#include <span>

#include "entry/EntryExport.h"

namespace tavik {

// The single parameter value of a document type and the code-line font override.
extern const std::span<const EntryExport> kTavikRows;

}  // namespace tavik
