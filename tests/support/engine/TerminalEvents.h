// What a host relies on most, written once for the engine's tests and the compliance suite:
// every document the scanner fed ends in exactly one terminal event.
//
// A document's terminal event is its completion (host event 9), or, for a document that does
// not complete, the exception that names it (its identifier in the upper 16 bits of the
// event) when the engine gives it up: the jam that stopped it, the side that was lost, the end
// of the run that found it unfinished. The engine names a document it gives up once the host
// has heard all else of it, so that:
//   - a document completes at most once, and nothing of it comes after its completion;
//   - a document that does not complete is named by an exception, and the last the host hears
//     of it is such an exception;
//   - a document's first event is its announcement (host event 2), unless it was given up
//     before it was announced (fed into a jam): then the exception naming it is all there is.
// An exception may name a document that goes on to complete (a card sent to another pocket, a
// code line that came too late): it reports a problem on the way and ends nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "device/DocumentRecord.h"
#include "platform/wintypes.h"

namespace sorvel::test {

// Per document, the host event codes it received in order, exceptions naming it included.
inline std::map<uint32_t, std::vector<WPARAM>> EventsByDocument(const std::vector<std::pair<WPARAM, LPARAM>>& events) {
    std::map<uint32_t, std::vector<WPARAM>> byDocument;
    for (const auto& [code, value] : events) {
        if (code == kHostException) {
            if (value >> 16) byDocument[static_cast<uint32_t>(value >> 16)].push_back(code);
        } else if (code >= kHostNewDocument && code <= kHostDocCompleted && code != kHostImages &&
                   code != kHostSnippets) {
            // The images and snippets events carry their records, not the document's identifier.
            if (value) byDocument[static_cast<uint32_t>(value)].push_back(code);
        }
    }
    return byDocument;
}

// True once the document's events hold its terminal event.
inline bool HasEnded(const std::vector<WPARAM>& codes) {
    return !codes.empty() && (codes.back() == kHostDocCompleted || codes.back() == kHostException);
}

// Empty when the document's events keep the rule above, else what breaks it.
inline std::string TerminalEventFault(const std::vector<WPARAM>& codes) {
    if (codes.empty()) return "no event";
    const auto completions = std::count(codes.begin(), codes.end(), kHostDocCompleted);
    if (completions > 1) return "completed more than once";
    if (completions == 1 && codes.back() != kHostDocCompleted) return "an event after its completion";
    if (completions == 0 && codes.back() != kHostException) return "neither completed nor named at its end";
    if (codes.front() != kHostNewDocument && !(codes.size() == 1 && codes.front() == kHostException))
        return "an event before its announcement";
    return "";
}

}  // namespace sorvel::test
