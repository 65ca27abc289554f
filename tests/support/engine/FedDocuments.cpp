// The accounting of fed documents.
#include "support/engine/FedDocuments.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/engine/TerminalEvents.h"
#include "support/WaitFor.h"

namespace sorvel::test {

std::map<uint32_t, std::vector<WPARAM>> FedByDocument(const ReceivedEvents& events) { return EventsByDocument(events); }

std::vector<uint32_t> ExceptionCodes(const ReceivedEvents& events) {
    std::vector<uint32_t> codes;
    for (const auto& [code, value] : events)
        if (code == kHostException) codes.push_back(static_cast<uint32_t>(value & 0xFFFF));
    return codes;
}

size_t CompletedDocuments(const ReceivedEvents& events) {
    return std::count_if(events.begin(), events.end(), [](const auto& e) { return e.first == kHostDocCompleted; });
}

bool EveryFedDocumentEnded(const ReceivedEvents& events) {
    for (const auto& [id, codes] : EventsByDocument(events))
        if (!HasEnded(codes)) return false;
    return true;
}

void ExpectEveryFedDocumentEndsOnce(const std::function<ReceivedEvents()>& received) {
    // The last ends are posted: they may still be on their way to the window.
    EXPECT_TRUE(WaitFor([&] { return EveryFedDocumentEnded(received()); }, 5000));
    uint32_t expectedId = 1;
    for (const auto& [id, codes] : EventsByDocument(received())) {
        EXPECT_EQ(id, expectedId++) << "a document is missing before " << id;
        EXPECT_EQ(TerminalEventFault(codes), "") << "document " << id;
    }
}

size_t ExpectEveryTakenDocumentHeard(const std::shared_ptr<sim::ScannerModel>& scanner,
                                     const std::function<ReceivedEvents()>& received) {
    const auto [pocketed, inTrack] =
        scanner->Inspect([](sim::CommonState& s) { return std::make_pair(s.track.Pocketed(), s.track.InTrack()); });
    std::vector<uint32_t> taken = inTrack;
    for (const sim::PocketedDocument& p : pocketed) taken.push_back(p.id);
    const auto unheard = [&] {
        const auto heard = EventsByDocument(received());
        std::vector<uint32_t> ids;
        for (uint32_t id : taken)
            if (!heard.count(id)) ids.push_back(id);
        return ids;
    };
    WaitFor([&] { return unheard().empty(); }, 5000);
    for (uint32_t id : unheard()) ADD_FAILURE() << "document " << id << " was taken from the feeder unheard of";
    return taken.size();
}

size_t LeftInFeeders(const std::shared_ptr<sim::ScannerModel>& scanner) {
    return scanner ? scanner->Inspect([](sim::CommonState& s) { return s.deck.Size() + s.cards.Size(); }) : 0;
}

bool FedAllItCan(const std::shared_ptr<sim::ScannerModel>& scanner) {
    return !scanner || scanner->Inspect([](sim::CommonState& s) {
        return s.track.Idle() && (s.deck.Size() + s.cards.Size() == 0 || s.track.PocketFull());
    });
}

}  // namespace sorvel::test
