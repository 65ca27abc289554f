// The documents in a simulated scanner's track, moving on the clock.
#include "sim/DocumentTimeline.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// The track runs at a metre a second.
constexpr double kMmPerMs = 1.0;
constexpr double kChequeMm = 152.4, kCardMm = 85.6;
constexpr double kMinGapMm = 20;

double LengthOf(const Document& d) {
    if (d.description) return d.description->widthMm;
    return d.kind == Document::Kind::Card ? kCardMm : kChequeMm;
}

}  // namespace

void DocumentTimeline::SetPace(uint32_t documentsPerMinute) {
    if (!documentsPerMinute) return;
    intervalMs_ = 60000 / documentsPerMinute;
    gapMm_ = std::max(kMinGapMm, static_cast<double>(intervalMs_) * kMmPerMs - kChequeMm);
}

bool DocumentTimeline::Feed(DocumentDeck& feeder, const FeedRecord& record, uint64_t nowMs, uint32_t* sorterError) {
    if (!TakesFeed() || feeder.Size() == 0) return false;
    Document* next = feeder.Current();
    DeckFault& fault = next->fault;
    if ((fault.kind == DeckFault::Kind::FeedFailure || fault.kind == DeckFault::Kind::FullUpFeeder) &&
        fault.times > 0) {
        // The feeder does not take the document: it stays, and the feed is reported failed.
        --fault.times;
        feedErrorUntil_ = nowMs + kFeedLatencyMs + kErrorPulseMs;
        feedErrorUnread_ = true;
        *sorterError = fault.kind == DeckFault::Kind::FullUpFeeder ? errorWords_.fullUpFeeder : errorWords_.feedFailure;
        return true;
    }
    InFlight d;
    d.document = std::make_shared<Document>(feeder.TakeCurrent());
    d.record = record;
    d.lengthMm = LengthOf(*d.document);
    d.startMs = std::max(nowMs + kFeedLatencyMs, nextStartMs_);
    nextStartMs_ = d.startMs + intervalMs_;
    JamsAt(d, DeckFault::Place::Feed, sorterError);
    track_.push_back(std::move(d));
    return true;
}

bool DocumentTimeline::SetPocket(uint32_t id, uint8_t pocket) {
    for (InFlight& d : track_)
        if (d.record.id == id && d.record.pocket == 0) {
            d.record.pocket = pocket;
            return true;
        }
    return false;
}

bool DocumentTimeline::PassAgain(uint32_t id, const Retake& retake, bool front, bool rear, uint8_t pocket,
                                 uint64_t nowMs) {
    for (InFlight& d : track_) {
        if (d.record.id != id || d.record.pocket != 0 || d.position < kDecisionPointMm) continue;
        d.again = retake(*d.document);
        d.record.frontImage = front;
        d.record.rearImage = rear;
        d.record.rearAgain = false;
        d.record.pocket = pocket;
        d.stages &= ~(kImagesStarted | kImagesWhole | kRearRescanned);
        // Back to the image sensors, the leading edge first, at the track's speed.
        d.startMs = std::max(d.startMs, nowMs + static_cast<uint64_t>((d.position - kImageSensorMm) / kMmPerMs));
        d.position = kImageSensorMm;
        return true;
    }
    return false;
}

bool DocumentTimeline::JamsAt(const InFlight& d, DeckFault::Place place, uint32_t* sorterError) {
    const DeckFault& fault = d.document->fault;
    if (fault.kind != DeckFault::Kind::Jam || fault.place != place) return false;
    jammed_ = true;
    lastJam_ = fault;
    *sorterError = errorWords_.jam;
    return true;
}

uint32_t DocumentTimeline::SideLines(const Document& d, bool front) const {
    const documents::NativeGeometry& g = front ? d.frontGeometry : d.rearGeometry;
    if (g.lines) return g.lines;
    return static_cast<uint32_t>((front ? d.front.size() : d.rear.size()) / DocumentDeck::kLineBytes);
}

// The lines a side's sensor took so far: in proportion to the document's travel past it.
uint32_t DocumentTimeline::LinesTaken(const InFlight& d, bool front) const {
    const uint32_t lines = SideLines(d.again ? *d.again : *d.document, front);
    const double past = d.position - kImageSensorMm;
    if (past <= 0) return 0;
    if (past >= d.lengthMm) return lines;
    return static_cast<uint32_t>(lines * (past / d.lengthMm));
}

void DocumentTimeline::SenseUltrasound(uint32_t id, bool doubleFeed) {
    constexpr int kThreshold = 300, kPulses = 8, kAmplitudes = 4;
    std::array<int, 40> words{};
    words[0] = static_cast<int>(id & 0xFFFF);
    words[1] = doubleFeed ? 2 : 1;
    words[2] = kPulses;
    words[3] = kAmplitudes;
    int weakest = 0xFFFF;
    for (int i = 0; i < kAmplitudes; ++i) {
        // One sheet lets most of the pulse through, two damp it to a tenth; the paper's grain
        // moves it a little from one reading to the next.
        const int grain = static_cast<int>((id * 7919u + static_cast<uint32_t>(i) * 104729u) % 41u) - 20;
        words[4 + static_cast<size_t>(i)] = (doubleFeed ? 70 : 680) + grain;
        weakest = std::min(weakest, words[4 + static_cast<size_t>(i)]);
    }
    words[39] = weakest - kThreshold;
    for (size_t i = 0; i < words.size(); ++i) {
        const auto word = static_cast<uint16_t>(words[i]);
        ultrasound_[2 * i] = static_cast<uint8_t>(word);
        ultrasound_[2 * i + 1] = static_cast<uint8_t>(word >> 8);
    }
}

bool DocumentTimeline::Stages(InFlight& d, uint64_t nowMs, uint32_t* sorterError) {
    using P = DeckFault::Place;
    const Document& doc = *d.document;
    const double trailing = d.position - d.lengthMm;
    const auto passes = [&](Stage stage, bool reached) {
        if ((d.stages & stage) || !reached) return false;
        d.stages |= stage;
        return true;
    };
    if (passes(kFed, d.position >= kFeedSensorMm)) {
        if (JamsAt(d, P::Fed, sorterError)) return false;
        Announce(0, d.record.id, 0);
        SenseUltrasound(d.record.id, doc.fault.kind == DeckFault::Kind::DoubleFeed);
        if (doc.fault.kind == DeckFault::Kind::DoubleFeed) {
            errorUntil_ = nowMs + kErrorPulseMs;
            errorUnread_ = true;
            *sorterError = errorWords_.doubleFeed;
        }
    }
    if (passes(kLength, trailing >= kFeedSensorMm)) {
        if (JamsAt(d, P::Length, sorterError)) return false;
        Announce(1, d.record.id, static_cast<uint32_t>(std::lround(d.lengthMm)));
        if (doc.fault.kind == DeckFault::Kind::CoverOpen) {
            coverOpen_ = true;
            return false;
        }
    }
    if (passes(kMicr, trailing >= kMicrHeadMm)) {
        if (JamsAt(d, P::Micr, sorterError)) return false;
        if (d.record.micr && doc.fault.kind != DeckFault::Kind::NoMicr) {
            Announce(2, d.record.id, static_cast<uint32_t>(doc.micr.size() / 2));
            data_[0].push_back(d.document);
            dataIds_[0].push_back(d.record.id);
        }
    }
    const auto announceImages = [&] {
        // The pass it is on again brings that pass's sides; the scanner's own fault was the first's.
        const std::shared_ptr<const Document> pass = d.again ? d.again : d.document;
        if (d.record.frontImage) {
            Announce(3, d.record.id, 0);
            data_[1].push_back(pass);
            dataIds_[1].push_back(d.record.id);
        }
        if (d.record.rearImage) {
            const bool zero = !d.again && doc.fault.kind == DeckFault::Kind::RearIdZero;
            Announce(4, d.record.id, 0, zero ? doc.fault.times : 0);
            data_[2].push_back(pass);
            dataIds_[2].push_back(d.record.id);
        }
    };
    if (passes(kImagesStarted, d.position >= kImageSensorMm)) {
        if (JamsAt(d, P::Images, sorterError)) return false;
        if (d.record.packetTransfer) announceImages();
    }
    if (passes(kImagesWhole, trailing >= kImageSensorMm) && !d.record.packetTransfer) announceImages();
    // The rear again, in one piece, once the document has left the printer behind it.
    if (d.record.rearImage && d.record.rearAgain && passes(kRearRescanned, trailing >= kRearRescanMm)) {
        Announce(4, d.record.id, 0);
        data_[2].push_back(rearRescan_ ? rearRescan_(doc, d.record.id) : d.document);
        dataIds_[2].push_back(d.record.id);
    }
    return true;
}

void DocumentTimeline::Step(uint64_t nowMs, uint32_t* sorterError) {
    double ahead = 1e12;  // the trailing edge of the document in front, less the gap
    for (auto it = track_.begin(); it != track_.end();) {
        InFlight& d = *it;
        if (nowMs >= d.startMs) {
            double limit = std::min(ahead, kPocketsMm + d.lengthMm);
            if (d.record.pocket == 0) limit = std::min(limit, kDecisionPointMm);
            if (d.position < limit) d.position = std::min(d.position + kMmPerMs, limit);
            if (!Stages(d, nowMs, sorterError)) return;
            if (d.position - d.lengthMm >= kPocketsMm) {
                if (JamsAt(d, DeckFault::Place::Pocket, sorterError)) return;
                Announce(5, d.record.id, d.record.pocket);
                pocketed_.push_back({d.record.id, d.record.pocket});
                if (d.document->fault.kind == DeckFault::Kind::FullPocket) {
                    fullPocket_ = true;
                    feedErrorUntil_ = nowMs + kErrorPulseMs;
                    *sorterError = errorWords_.fullPocket;
                }
                it = track_.erase(it);
                continue;
            }
        }
        ahead = d.position - d.lengthMm - gapMm_;
        ++it;
    }
}

void DocumentTimeline::AdvanceTo(uint64_t nowMs, uint32_t* sorterError) {
    if (nowMs <= nowMs_) return;
    // Millisecond by millisecond while something moves; a still track jumps to the time.
    for (uint64_t t = nowMs_ + 1; t <= nowMs; ++t) {
        if (Halted() || clearing_ || track_.empty()) break;
        Step(t, sorterError);
    }
    nowMs_ = nowMs;
}

TrackStatus DocumentTimeline::Status(const DocumentDeck& cheques, const DocumentDeck& cards, uint64_t nowMs) const {
    TrackStatus status;
    status.chequeFeeder = cheques.Size() > 0;
    status.cardFeeder = cards.Size() > 0;
    for (uint32_t kind = 0; kind < 6; ++kind) status.announced[kind] = !events_[kind].empty();
    for (const InFlight& d : track_) {
        if (d.record.pocket == 0 && d.position >= kDecisionPointMm) status.paused = true;
        if (!Halted() && d.position > kImageSensorMm && d.position - d.lengthMm < kImageSensorMm)
            status.acquiring = true;
    }
    status.coverOpen = coverOpen_;
    status.sorterError = jammed_ || nowMs < errorUntil_ || errorUnread_;
    status.feedingError = nowMs < feedErrorUntil_ || feedErrorUnread_;
    status.pocketFull = fullPocket_;
    return status;
}

TrackPhotocells DocumentTimeline::Photocells(const DocumentDeck& cheques, const DocumentDeck& cards) const {
    TrackPhotocells cells;
    cells.chequeFeeder = cheques.Size() > 0;
    cells.cardFeeder = cards.Size() > 0;
    for (const InFlight& d : track_) {
        if (d.position < kMicrHeadMm) cells.entry = true;
        else if (d.position < kDecisionPointMm) cells.middle = true;
        else cells.exit = true;
    }
    if (jammed_) cells.middle = true;
    return cells;
}

std::pair<uint32_t, uint32_t> DocumentTimeline::EventData(uint32_t kind) {
    if (kind == 6 || kind == 7) {
        const auto& waiting = data_[kind - 5];
        if (waiting.empty()) return {0, 0};
        return {0, SideLines(*waiting.front(), kind == 6)};
    }
    if (kind == 8) return {1, 0};
    if (kind > 5) return {0, 0};
    auto& queue = events_[kind];
    if (queue.empty()) return {0, 0};
    Announcement& head = queue.front();
    if (head.zeroReads > 0) {
        --head.zeroReads;
        return {0, 0};
    }
    const std::pair<uint32_t, uint32_t> value{head.first, head.second};
    queue.pop_front();
    return value;
}

std::shared_ptr<const Document> DocumentTimeline::NextData(uint32_t type) const {
    if (type > 2 || data_[type].empty()) return nullptr;
    return data_[type].front();
}

uint32_t DocumentTimeline::LinesTakenOf(const Document& document, bool front) const {
    for (const InFlight& d : track_) {
        // A document on its pass again has left its first pass's sides whole behind it.
        if (d.again.get() == &document || (d.document.get() == &document && !d.again)) return LinesTaken(d, front);
    }
    return SideLines(document, front);
}

std::optional<std::vector<uint8_t>> DocumentTimeline::TakeData(uint32_t type, int packet, size_t size, uint64_t nowMs) {
    (void)nowMs;
    if (type > 2 || data_[type].empty()) return std::nullopt;
    const std::shared_ptr<const Document> doc = data_[type].front();
    const std::vector<uint8_t>& bytes = type == 0 ? doc->micr : type == 1 ? doc->front : doc->rear;
    if (packet == 0) {
        data_[type].pop_front();
        dataIds_[type].pop_front();
        sent_[type] = 0;
        return bytes;
    }
    if (packet == 1) sent_[type] = 0;
    const size_t from = std::min(sent_[type], bytes.size());
    if (packet == 3) {
        data_[type].pop_front();
        dataIds_[type].pop_front();
        sent_[type] = 0;
        return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.end());
    }
    // A packet brings only what the sensor has taken.
    const uint32_t lines = std::max<uint32_t>(1, SideLines(*doc, type == 1));
    const uint32_t linesTaken = LinesTakenOf(*doc, type == 1);
    const size_t taken = linesTaken >= lines ? bytes.size() : linesTaken * (bytes.size() / lines);
    if (from + size > taken) return std::nullopt;
    sent_[type] = from + size;
    return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(from),
                                bytes.begin() + static_cast<ptrdiff_t>(from + size));
}

DocumentTimeline::Progress DocumentTimeline::PacketProgress(uint64_t nowMs) const {
    (void)nowMs;
    Progress p;
    for (const bool front : {true, false}) {
        const auto& waiting = data_[front ? 1 : 2];
        if (waiting.empty()) continue;
        const uint32_t lines = SideLines(*waiting.front(), front);
        const uint32_t taken = LinesTakenOf(*waiting.front(), front);
        const uint16_t final = taken == lines ? static_cast<uint16_t>(lines) : 0;
        (front ? p.frontLines : p.rearLines) = static_cast<uint16_t>(taken);
        (front ? p.frontFinal : p.rearFinal) = final;
    }
    return p;
}

uint32_t DocumentTimeline::FreeTrack(uint8_t pocket, uint64_t nowMs, uint32_t* sorterError) {
    if (coverOpen_) return 0;
    if (!clearing_) {
        if (track_.empty() && !jammed_) return 1;
        clearing_ = true;
        clearingUntil_ = nowMs + kFreeTrackMsPerDocument * std::max<size_t>(1, track_.size());
        return 2;
    }
    if (nowMs < clearingUntil_) return 2;
    Clear(pocket);
    *sorterError = 0;
    return 1;
}

void DocumentTimeline::Clear(uint8_t pocket) {
    for (const InFlight& d : track_) pocketed_.push_back({d.record.id, pocket});
    track_.clear();
    for (auto& queue : events_) queue.clear();
    for (auto& queue : data_) queue.clear();
    for (auto& ids : dataIds_) ids.clear();
    for (size_t& sent : sent_) sent = 0;
    jammed_ = false;
    clearing_ = false;
    SorterErrorRead();
}

}  // namespace sim
