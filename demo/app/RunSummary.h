// The summary the demo's automatic run prints of what its first page saw: the documents fed
// and how they ended, the code lines read and rejected, each kind of exception with its text,
// and the faults of the run: an exception the deck did not plan (without a deck, any but the
// hopper's end), a document that never ended or ended twice, a document of the deck never
// heard of (of a run that a planned fault ended for good, only those the deck has before it).
#pragma once

#include <string>
#include <vector>

#include "app/DeckPlan.h"
#include "model/FeedRecord.h"

namespace demo {

struct RunSummary {
    std::vector<std::string> lines;   // without line breaks
    std::vector<std::string> faults;  // each fault, named; none when the run went as planned
};

// `plan`: the deck's plan, or null when the run had no deck. `stoppedAt`: the planned fault
// that ended the feeding for good (a scanner whose track only the operator's hands clear), the
// deck's documents from its row on left in the scanner; null when the run went through.
RunSummary SummarizeRun(const CFeedRecord& feeds, const DeckPlan* plan, const DeckPlan::Fault* stoppedAt = nullptr);

}  // namespace demo
