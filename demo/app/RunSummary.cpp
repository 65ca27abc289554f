// The automatic run's summary.
#include "app/RunSummary.h"

#include <algorithm>
#include <map>

#include "model/DeviceErrors.h"
#include "model/Printf.h"

namespace demo {

namespace {

// "Doc 4, 5" or "no document".
std::string DocumentsText(const std::vector<uint32_t>& documents) {
    std::string text;
    for (uint32_t id : documents) {
        if (id == 0) continue;
        text += (text.empty() ? "Doc " : ", ") + std::to_string(id);
    }
    return text.empty() ? "no document" : text;
}

// Exceptions of one kind: the device error and the text that tells it.
struct Kind {
    uint32_t error;
    std::string said;
    std::vector<uint32_t> documents;
};

}  // namespace

RunSummary SummarizeRun(const CFeedRecord& feeds, const DeckPlan* plan, const DeckPlan::Fault* stoppedAt) {
    RunSummary summary;
    const size_t heard = feeds.HeardOfCount(), announced = feeds.AnnouncedCount();
    const size_t ended = feeds.EndedCount(), completed = feeds.CompletedCount();
    std::string fed = Printf("Documents: %zu fed", heard);
    if (announced < heard) fed += Printf(" (%zu of them named by an exception only)", heard - announced);
    summary.lines.push_back(
        fed + Printf(", %zu ended (%zu completed, %zu in exceptions)", ended, completed, ended - completed));
    summary.lines.push_back(Printf("Code lines: %zu read, %zu rejected", feeds.CodelinesRead(), feeds.Rejects()));

    std::vector<Kind> kinds;
    for (const CFeedRecord::Exception& e : feeds.Exceptions()) {
        auto kind = std::find_if(kinds.begin(), kinds.end(),
                                 [&](const Kind& k) { return k.error == e.error && k.said == e.Said(); });
        if (kind == kinds.end()) kind = kinds.insert(kinds.end(), Kind{e.error, e.Said(), {}});
        kind->documents.push_back(e.document);
    }
    summary.lines.push_back(kinds.empty() ? "Exceptions: none" : "Exceptions:");
    // Each kind of an error tells the next fault of that error the deck plans.
    std::map<uint32_t, size_t> told;
    for (const Kind& kind : kinds) {
        std::string how;
        if (kind.error == kErrorFeederEmpty) {
            how = "the end of a hopper run";
        } else if (const DeckPlan::Fault* fault = plan ? plan->Telling(kind.error, told[kind.error]++) : nullptr) {
            how = "planned: " + fault->name;
        } else {
            how = "not planned";
            summary.faults.push_back(Printf("an exception the deck does not plan: %s (device error %u, %s)",
                                            kind.said.c_str(), kind.error, DocumentsText(kind.documents).c_str()));
        }
        summary.lines.push_back(Printf("  %s: %s (device error %u, %s)", DocumentsText(kind.documents).c_str(),
                                       kind.said.c_str(), kind.error, how.c_str()));
    }

    if (const auto open = feeds.NotEnded(); !open.empty())
        summary.faults.push_back("documents that never ended: " + DocumentsText(open));
    if (const auto twice = feeds.EndedTwice(); !twice.empty())
        summary.faults.push_back("documents that ended more than once: " + DocumentsText(twice));
    // A run takes every document of its deck up to a fault that stopped it for good, and the
    // scanner names each one it takes: a document the page never heard of was lost on its way.
    size_t reached = plan ? plan->Documents() : 0;
    if (plan && stoppedAt && stoppedAt->document > 0 && stoppedAt->document <= reached) {
        reached = stoppedAt->document - 1;
        summary.lines.push_back(
            Printf("Left in the scanner: the deck's documents from its row %zu on, behind the "
                   "planned %s (its track is cleared by hand)",
                   stoppedAt->document, stoppedAt->name.c_str()));
    }
    if (plan && heard < reached)
        summary.faults.push_back(
            Printf("documents of the deck never heard of: %zu of its %zu", reached - heard, plan->Documents()));
    return summary;
}

}  // namespace demo
