// A host that feeds decks of simulated documents through a started scanner: it answers the
// item output with a pocket, frees the images it receives, can be slow to answer, and sorts
// what it received by document so that a test can account for every fed document.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/engine/FeedingRun.h"
#include "support/engine/StartedScanner.h"
#include "quirn/sim/QuirnScanner.h"

namespace sorvel::test {

class FeedingHost : public StartedScanner {
protected:
    void SetUp() override;

    // Starts the scanner of `description` with `deck`, takes it on line as `run` says and starts
    // feeding.
    void Run(const std::string& deck, const FeedingRun& run = {},
             const sim::ScannerDescription& description = sim::kQuirnScanner);

    // `deck` in the feeders of the scanner plugged in (the documents there before taken out).
    void LoadDeck(const std::string& deck);
    // Loads the engine again and starts the scanner plugged in, then sets it up and feeds as
    // Run does.
    void RunAgain(const FeedingRun& run = {});

    // Each event is answered `ms` of (virtual) time after it arrived.
    void SetAnswerDelay(DWORD ms) { answerDelayMs_ = ms; }
    // Having answered an event, the host goes on with it for `ms` before it returns.
    void SetHoldAfterAnswer(DWORD ms) { holdAfterAnswerMs_ = ms; }
    // Runs `action` on the host's thread when the new-document event of `id` arrives (one action
    // a document, set before the run).
    void OnNewDocument(uint32_t id, std::function<void()> action);

    // Per document: the host codes it received in order (exceptions naming it included).
    std::map<uint32_t, std::vector<WPARAM>> ByDocument() const;
    // The exception codes in order.
    std::vector<uint32_t> Exceptions() const;
    size_t Completed() const;
    // Every document the host heard of ends in exactly one terminal event (TerminalEvents.h);
    // the documents are numbered 1 to n without a gap.
    void ExpectEveryDocumentEndsOnce() const;
    // Every document the scanner took from its feeders was heard of; the number it took.
    size_t ExpectEveryTakenDocumentHeard();
    // The documents the simulated scanner still holds in its feeders.
    size_t LeftInFeeder();
    // Every document the host heard of ended.
    bool EveryDocumentEnded() const;
    // The scanner fed all it can (FedDocuments.h).
    bool FedAllItCan() const;

private:
    // Parameters of `run`, on line, feeding.
    void SetUpAndFeedRun(const FeedingRun& run);

    uint32_t pockets_ = 2;
    DWORD answerDelayMs_ = 0;
    DWORD holdAfterAnswerMs_ = 0;
    std::map<uint32_t, std::function<void()>> actions_;  // by document
};

}  // namespace sorvel::test
