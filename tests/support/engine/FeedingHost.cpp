// The feeding host.
#include "support/engine/FeedingHost.h"

#include <gtest/gtest.h>

#include "support/engine/FedDocuments.h"
#include "device/DeviceState.h"
#include "device/DocumentRecord.h"
#include "pipeline/EngineMemory.h"
#include "quirn/sim/QuirnScanner.h"

namespace sorvel::test {

void FeedingHost::SetUp() {
    StartedScanner::SetUp();
    // The placeholder documents' sides are noise, not documents: their images are kept whole.
    WriteEngineRegistry({{kEngineKey + "\\Overrides\\Extended", {{"IgnoreCropError", 1u}}}});
    // Pocket 1 for odd documents and 2 for even ones (with two pockets in use), chosen during
    // the item output.
    SetHostHandler([this](WPARAM code, LPARAM value) {
        if (answerDelayMs_) Sleep(answerDelayMs_);
        if (code == kHostSetItemOutput) {
            const uint32_t id = static_cast<uint32_t>(value);
            Entry<decltype(&devfunc037)>("devfunc037")(id_, id, PocketFor(id, pockets_));
        } else if (code == kHostImages) {
            auto* images = reinterpret_cast<_ImagesStruct*>(value);
            for (uint32_t i = 0; i < kImageSlots; ++i) MemFree(images->table[i].buffer);
            MemFree(images->table);
            MemFree(images);
        } else if (code == kHostNewDocument) {
            const auto action = actions_.find(static_cast<uint32_t>(value));
            if (action != actions_.end()) action->second();
        }
        if (holdAfterAnswerMs_) Sleep(holdAfterAnswerMs_);
    });
}

void FeedingHost::OnNewDocument(uint32_t id, std::function<void()> action) { actions_[id] = std::move(action); }

void FeedingHost::Run(const std::string& deck, const FeedingRun& run, const sim::ScannerDescription& description) {
    if (run.HasEngineSettings()) WriteEngineRegistry(run.EngineSettings());
    ASSERT_TRUE(Start(description, [&](sim::ScannerModel&) { LoadDeck(deck); })) << "the engine refused the start-up";
    if (HasFatalFailure()) return;
    SetUpAndFeedRun(run);
}

void FeedingHost::RunAgain(const FeedingRun& run) {
    ASSERT_TRUE(StartPlugged()) << "the engine refused the start-up";
    SetUpAndFeedRun(run);
}

void FeedingHost::LoadDeck(const std::string& deck) {
    std::string error;
    auto parsed = sim::DocumentDeck::Parse(deck, 7, &error);
    ASSERT_TRUE(parsed) << error;
    Scanner()->Inspect([&](sim::ScannerState& s) {
        s.deck = sim::DocumentDeck{};
        s.cards = sim::DocumentDeck{};
        sim::LoadFeeders(std::move(*parsed), s.deck, s.cards);
    });
}

void FeedingHost::SetUpAndFeedRun(const FeedingRun& run) {
    pockets_ = run.Pockets();
    SetUpAndFeed([&](_DeviceParameters& record) { run.Apply(record); },
                 [&] {
                     if (pockets_ == 1) {
                         ASSERT_EQ(Entry<decltype(&devfunc019)>("devfunc019")(id_, 1), 1);
                     }
                     if (run.MaxDocumentsPerMinute()) {
                         ASSERT_EQ(Entry<decltype(&devfunc016)>("devfunc016")(id_, run.MaxDocumentsPerMinute()), 1);
                     }
                     for (auto [entry, value] : run.CardEntries())
                         ASSERT_EQ(Entry<decltype(&devfunc075)>("devfunc075")(id_, 1, entry, &value, sizeof value), 1)
                             << "card entry " << entry;
                 });
}

std::map<uint32_t, std::vector<WPARAM>> FeedingHost::ByDocument() const { return FedByDocument(HostEvents()); }

std::vector<uint32_t> FeedingHost::Exceptions() const { return ExceptionCodes(HostEvents()); }

size_t FeedingHost::Completed() const { return CompletedDocuments(HostEvents()); }

void FeedingHost::ExpectEveryDocumentEndsOnce() const {
    ExpectEveryFedDocumentEndsOnce([this] { return HostEvents(); });
}

size_t FeedingHost::ExpectEveryTakenDocumentHeard() {
    return sorvel::test::ExpectEveryTakenDocumentHeard(Scanner(), [this] { return HostEvents(); });
}

size_t FeedingHost::LeftInFeeder() { return LeftInFeeders(Scanner()); }

bool FeedingHost::EveryDocumentEnded() const { return EveryFedDocumentEnded(HostEvents()); }

bool FeedingHost::FedAllItCan() const { return sorvel::test::FedAllItCan(Scanner()); }

}  // namespace sorvel::test
