// The feeding host.
#include "FeedingHost.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "TerminalEvents.h"
#include "device/DeviceState.h"
#include "device/DocumentRecord.h"
#include "pipeline/EngineMemory.h"

namespace sorvel::test {

std::string Cheques(int count, const std::string& row) {
    std::string deck;
    for (int i = 0; i < count; ++i) deck += row + "\n";
    return deck;
}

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
            Entry<decltype(&devfunc037)>("devfunc037")(id_, id, static_cast<unsigned char>(pockets_ == 1 || id % 2 ? 1 : 2));
        } else if (code == kHostImages) {
            auto* images = reinterpret_cast<_ImagesStruct*>(value);
            for (uint32_t i = 0; i < kImageSlots; ++i) MemFree(images->table[i].buffer);
            MemFree(images->table);
            MemFree(images);
        } else if (code == kHostNewDocument && action_ && static_cast<uint32_t>(value) == actionId_) {
            action_();
        }
    });
}

void FeedingHost::OnNewDocument(uint32_t id, std::function<void()> action) {
    actionId_ = id;
    action_ = std::move(action);
}

void FeedingHost::Run(const std::string& deck, const FeedingRun& run, const sim::ScannerDescription& description) {
    std::string error;
    auto parsed = sim::DocumentDeck::Parse(deck, 7, &error);
    ASSERT_TRUE(parsed) << error;
    pockets_ = run.hostChoosesPockets && !run.onePocket ? 2 : 1;
    FeedDeck(
        description, std::move(*parsed),
        [&](_DeviceParameters& record) {
            record.FeedingMode = run.feedingMode;
            record.MicrEnable = run.micrEnable;
            if (run.frontFormat) {
                record.ImgF1.Format = run.frontFormat;
                // The dropouts are bilevel G4 (with their threshold), colour is JPEG (its quality).
                record.ImgF1.Comp = run.frontFormat == 6 ? 75 : 4;
                // A second image of each side could not be made from every acquisition.
                record.ImgF2.Format = record.ImgR2.Format = 0;
            }
        },
        [&] {
            if (pockets_ == 2) return;
            ASSERT_EQ(Entry<decltype(&devfunc019)>("devfunc019")(id_, 1), 1);
            // A speed above the one that needs the host's decision.
            if (!run.hostChoosesPockets) {
                ASSERT_EQ(Entry<decltype(&devfunc016)>("devfunc016")(id_, 300), 1);
            }
        });
}

std::map<uint32_t, std::vector<WPARAM>> FeedingHost::ByDocument() const { return EventsByDocument(HostEvents()); }

std::vector<uint32_t> FeedingHost::Exceptions() const {
    std::vector<uint32_t> codes;
    for (const auto& [code, value] : HostEvents())
        if (code == kHostException) codes.push_back(static_cast<uint32_t>(value & 0xFFFF));
    return codes;
}

size_t FeedingHost::Completed() const {
    const auto events = HostEvents();
    return std::count_if(events.begin(), events.end(), [](const HostEvent& e) { return e.first == kHostDocCompleted; });
}

bool FeedingHost::EveryDocumentEnded() const {
    for (const auto& [id, codes] : ByDocument())
        if (!HasEnded(codes)) return false;
    return true;
}

void FeedingHost::ExpectEveryDocumentEndsOnce() const {
    // The last ends are posted: they may still be on their way to the window.
    EXPECT_TRUE(WaitFor([&] { return EveryDocumentEnded(); }, 5000));
    uint32_t expectedId = 1;
    for (const auto& [id, codes] : ByDocument()) {
        EXPECT_EQ(id, expectedId++) << "a document is missing before " << id;
        EXPECT_EQ(TerminalEventFault(codes), "") << "document " << id;
    }
}

size_t FeedingHost::LeftInFeeder() {
    auto scanner = Scanner();
    return scanner ? scanner->Inspect([](sim::ScannerState& s) { return s.deck.Size() + s.cards.Size(); }) : 0;
}

}  // namespace sorvel::test
