// The four print areas of the multi-line printer as one job per document: which area leads,
// which rows each one uses, the flags that chain the areas' jobs, and the jobs in queue order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "print/PrintJob.h"
#include "quirn/print/PrintingData.h"

namespace print {

inline constexpr int kPrintAreas = 4;
using PrintAreas = std::array<CPrintingData, kPrintAreas>;

struct AreaPlan {
    uint8_t firstIndex = 0;
    uint8_t enabledCount = 0;
    bool singleTrailing = false;
};

// The preparation of a commit: sets each enabled area's lines code and top row (area 3 takes the
// lower 50 rows when area 2 is enabled too) and its first-area flag; the first leading-edge area
// leads, else the first trailing-edge one.
AreaPlan PrepareAreas(PrintAreas& areas, bool pirella, uint32_t firmware);

// Each area's job flags (0 for a disabled area): 4 less the index of the next enabled area in
// cyclic order, the first-area and trailing-edge bits, and the sequence start on the leading area.
std::array<uint32_t, kPrintAreas> AreaJobFlags(const PrintAreas& areas, const AreaPlan& plan, bool pirella,
                                               uint32_t firmware);

// The enabled areas' jobs, in queue order (from the leading area on, cyclically), each with its
// flags and `documentId`. All areas are formatted before any job is handed back: null when one
// of them can't be, so that no part of a document's job is ever queued alone.
std::optional<std::vector<PrintJob>> FormatAreaJobs(const PrintAreas& areas, const AreaPlan& plan, uint32_t logTag,
                                                    uint8_t rotation, bool pirella, uint32_t documentId,
                                                    uint32_t firmware);

}  // namespace print
