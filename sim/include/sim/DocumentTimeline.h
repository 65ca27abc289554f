// The documents a simulated scanner has taken from its deck into the track: each one moves one
// step along its timeline per status read (fed, length, magnetic signal, images, pause, pocket)
// and shows in the status word and the event data until the host has read it. A document's
// fault (a row of the deck) happens at its place on the way.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "sim/DocumentDeck.h"

namespace sim {

class SORVEL_EXPORT DocumentTimeline {
public:
    // Feed command (request 17); false when the deck is empty or the track is jammed.
    bool Feed(DocumentDeck& deck, uint32_t id, uint8_t pocket);
    // The pocket of a paused document (request 16: continue code 2 pocket 2, 3 pocket 1).
    void SetPocket(uint32_t id, uint8_t pocket);
    // One status read: every document moves on; `sorterError` takes the fault's error word.
    void Tick(uint32_t* sorterError);
    // The status word of a scanner whose word at rest is `rest`, with what the documents show
    // now (a document in the track clears the idle bit), and the photocell bits.
    uint32_t Status(uint32_t rest, const DocumentDeck& deck) const;
    uint32_t PhotocellBits(const DocumentDeck& deck) const;
    // Request 113 IN of `kind`: {first, second}; reading an announcement takes it.
    std::pair<uint32_t, uint32_t> EventData(uint32_t kind);
    // The document whose data an acquired-data read of `type` (0 magnetic, 1 front, 2 rear)
    // brings: the oldest one announced and not yet read; null when none.
    std::shared_ptr<const Document> TakeData(uint32_t type);
    // Request 112: the track is cleared; true when there was something to clear or it was free.
    bool FreeTrack();
    bool Jammed() const { return jammed_; }
    size_t InTrack() const { return track_.size(); }

private:
    struct InFlight {
        std::shared_ptr<Document> document;
        uint32_t id = 0;
        uint8_t pocket = 0;
        uint32_t step = 0;
        uint32_t pocketStep = 0;  // the step at which its pocket was known
    };
    uint32_t StatusBits(const DocumentDeck& deck) const;
    void Announce(uint32_t kind, uint32_t first, uint32_t second);
    bool Fault(const InFlight& d, DeckFault::Place place) const;
    void Jam(uint32_t* sorterError);

    std::deque<InFlight> track_;
    std::deque<std::pair<uint32_t, uint32_t>> events_[6];
    std::deque<std::shared_ptr<const Document>> data_[3];
    uint32_t pulses_ = 0;        // bits shown for one status read
    uint32_t pendingPulses_ = 0;  // bits of a fault at the feed, shown from the next read
    uint32_t pendingError_ = 0;  // the sorter error of a fault at the feed, shown at the next read
    bool jammed_ = false;
};

}  // namespace sim
