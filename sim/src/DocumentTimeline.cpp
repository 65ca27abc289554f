// The documents in a simulated scanner's track.
#include "sim/DocumentTimeline.h"

namespace sim {

namespace {

// Status bits.
constexpr uint32_t kIdle = 1u << 2, kChequeFeeder = 1u << 3, kFed = 1u << 5, kMagnetic = 1u << 7,
                   kFrontReady = 1u << 8, kRearReady = 1u << 9, kLength = 1u << 10, kCoverOpen = 1u << 11,
                   kSorterError = 1u << 12, kPaused = 1u << 14, kInPocket = 1u << 15, kFeedingError = 1u << 16;
constexpr uint32_t kAnnounced[6] = {kFed, kLength, kMagnetic, kFrontReady, kRearReady, kInPocket};

// Steps of a document's way after its feed.
constexpr uint32_t kStepFed = 1, kStepLength = 2, kStepMicr = 3, kStepImages = 4, kStepPocket = 8;
constexpr uint32_t kStepsToPocket = 3;  // after its pocket is known, for a paused document

// Sorter error words: category 5 (transport), code, pass, sensor.
constexpr uint32_t Transport(uint32_t code, uint32_t pass) { return 5u << 24 | code << 16 | pass << 8 | 1; }
constexpr uint32_t kFeedFailureError = Transport(16, 19), kDoubleFeedError = Transport(19, 19),
                   kJamError = Transport(1, 4), kFullPocketError = Transport(7, 4);
constexpr uint32_t kLineBytes = 1280;
constexpr uint32_t kMillimetresPerDocument = 152;

}  // namespace

bool DocumentTimeline::Fault(const InFlight& d, DeckFault::Place place) const {
    return d.document->fault.kind == DeckFault::Kind::Jam && d.document->fault.place == place;
}

void DocumentTimeline::Jam(uint32_t* sorterError) {
    jammed_ = true;
    *sorterError = kJamError;
}

bool DocumentTimeline::Feed(DocumentDeck& deck, uint32_t id, uint8_t pocket) {
    if (jammed_ || deck.Size() == 0) return false;
    Document* next = deck.Current();
    DeckFault& fault = next->fault;
    if (fault.kind == DeckFault::Kind::FeedFailure && fault.times > 0) {
        --fault.times;
        pendingPulses_ |= kFeedingError;
        pendingError_ = kFeedFailureError;
        return true;
    }
    InFlight d;
    d.document = std::make_shared<Document>(deck.TakeCurrent());
    d.id = id;
    d.pocket = pocket;
    if (d.document->fault.kind == DeckFault::Kind::DoubleFeed) {
        pendingPulses_ |= kSorterError;
        pendingError_ = kDoubleFeedError;
    }
    if (Fault(d, DeckFault::Place::Feed)) {
        jammed_ = true;
        pendingError_ = kJamError;
    }
    track_.push_back(std::move(d));
    return true;
}

void DocumentTimeline::SetPocket(uint32_t id, uint8_t pocket) {
    for (InFlight& d : track_)
        if (d.id == id && d.pocket == 0) {
            d.pocket = pocket;
            d.pocketStep = d.step;
        }
}

void DocumentTimeline::Announce(uint32_t kind, uint32_t first, uint32_t second) {
    events_[kind].emplace_back(first, second);
}

void DocumentTimeline::Tick(uint32_t* sorterError) {
    pulses_ = pendingPulses_;
    pendingPulses_ = 0;
    if (pendingError_) {
        *sorterError = pendingError_;
        pendingError_ = 0;
    }
    if (jammed_) return;
    for (auto it = track_.begin(); it != track_.end();) {
        InFlight& d = *it;
        ++d.step;
        const Document& doc = *d.document;
        const auto at = [&](DeckFault::Place place) {
            if (!Fault(d, place)) return false;
            Jam(sorterError);
            return true;
        };
        if (d.step == kStepFed) {
            if (at(DeckFault::Place::Fed)) return;
            Announce(0, d.id, 0);
        } else if (d.step == kStepLength) {
            if (at(DeckFault::Place::Length)) return;
            Announce(1, d.id, kMillimetresPerDocument);
            if (doc.fault.kind == DeckFault::Kind::CoverOpen) pulses_ |= kCoverOpen;
        } else if (d.step == kStepMicr) {
            if (at(DeckFault::Place::Micr)) return;
            if (doc.fault.kind != DeckFault::Kind::NoMicr) {
                Announce(2, d.id, static_cast<uint32_t>(doc.micr.size() / 2));
                data_[0].push_back(d.document);
            }
        } else if (d.step == kStepImages) {
            if (at(DeckFault::Place::Images)) return;
            Announce(3, d.id, 0);
            Announce(4, d.id, 0);
            data_[1].push_back(d.document);
            data_[2].push_back(d.document);
        }
        const bool arrives = d.pocket != 0 && d.step >= kStepPocket && d.step >= d.pocketStep + kStepsToPocket;
        if (arrives) {
            if (at(DeckFault::Place::Pocket)) return;
            Announce(5, d.id, d.pocket);
            if (doc.fault.kind == DeckFault::Kind::FullPocket) {
                pulses_ |= kFeedingError;
                *sorterError = kFullPocketError;
            }
            it = track_.erase(it);
            continue;
        }
        ++it;
    }
}

uint32_t DocumentTimeline::StatusBits(const DocumentDeck& deck) const {
    uint32_t bits = pulses_;
    if (jammed_) bits |= kSorterError;
    if (deck.Size() > 0) bits |= kChequeFeeder;
    for (uint32_t kind = 0; kind < 6; ++kind)
        if (!events_[kind].empty()) bits |= kAnnounced[kind];
    for (const InFlight& d : track_)
        if (d.pocket == 0 && d.step >= kStepImages) bits |= kPaused;
    return bits;
}

uint32_t DocumentTimeline::Status(uint32_t rest, const DocumentDeck& deck) const {
    const uint32_t status = rest | StatusBits(deck);
    return track_.empty() && !jammed_ ? status : status & ~kIdle;
}

uint32_t DocumentTimeline::PhotocellBits(const DocumentDeck& deck) const {
    uint32_t bits = deck.Size() > 0 ? 1u << 2 : 0;
    if (!track_.empty() || jammed_) bits |= 1u << 5;
    return bits;
}

std::pair<uint32_t, uint32_t> DocumentTimeline::EventData(uint32_t kind) {
    if (kind == 6 || kind == 7) {
        const auto& waiting = data_[kind - 5];
        if (waiting.empty()) return {0, 0};
        const Document& d = *waiting.front();
        const documents::NativeGeometry& geometry = kind == 6 ? d.frontGeometry : d.rearGeometry;
        if (geometry.lines) return {0, geometry.lines};
        return {0, static_cast<uint32_t>((kind == 6 ? d.front.size() : d.rear.size()) / kLineBytes)};
    }
    if (kind >= 6) return {kind == 8 ? 1u : 0u, 0};
    auto& queue = events_[kind];
    if (queue.empty()) return {0, 0};
    const auto value = queue.front();
    queue.pop_front();
    return value;
}

std::shared_ptr<const Document> DocumentTimeline::TakeData(uint32_t type) {
    if (type > 2 || data_[type].empty()) return nullptr;
    auto document = data_[type].front();
    data_[type].pop_front();
    return document;
}

bool DocumentTimeline::FreeTrack() {
    track_.clear();
    jammed_ = false;
    for (auto& queue : events_) queue.clear();
    for (auto& queue : data_) queue.clear();
    return true;
}

}  // namespace sim
