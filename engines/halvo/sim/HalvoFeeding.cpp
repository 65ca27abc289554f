// The simulated Halvo scanner's feeding in time, over the shared track.
#include "halvo/sim/HalvoFeeding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "halvo/protocol/Requests.h"
#include "halvo/protocol/StatusBits.h"
#include "halvo/sim/HalvoScannerState.h"

using namespace halvo;

namespace sim {

namespace {

// The shared track's events, by kind.
enum Announced : uint32_t { kFedEvent, kLengthEvent, kMicrEvent, kFrontEvent, kRearEvent, kPocketEvent };

// Jam details {sensor, pass, error, state} of each track event.
constexpr uint8_t kJamLost[4] = {1, 1, 2, 0};      // DOC LOST at track sensor 1
constexpr uint8_t kJamMultiple[4] = {0, 1, 7, 0};  // MULTIPLE FEED ATTEMPT at the feed sensor
constexpr uint8_t kJamFeed[4] = {0, 1, 1, 0};      // FEED FAILURE at the feed sensor
// The sorter error code of a full pocket.
constexpr uint32_t kFullPocketError = 0x0301;

// Bits of a document type's operations flags (request 96): no front image in the first pass, no
// franked front image.
constexpr uint16_t kNoFirstPassFrontImage = 0x02;
constexpr uint16_t kNoFrankedFrontImage = 0x10;
// The post-acquisition code that sends a document to pocket 2 past the franking.
constexpr uint8_t kPastFrankingToPocketTwo = 4;
// A document sent on to a second pause reaches it after this long (its trip past the printer).
constexpr uint64_t kSecondPauseMs = 300;
// A feed that finds the feeders empty turns the rollers this long.
constexpr uint64_t kEmptyFeedMs = 400;
// The sensor's pixels past the valid ones and the lines behind a side: the dark track, inverted.
constexpr uint8_t kTrackInverted = 0xE0;
constexpr uint32_t kUnitLines = 16;

// The details of a jam whose error code the deck names: where the document stopped, on its pass.
std::array<uint8_t, 4> NamedJam(const HalvoScannerState& state, const DeckFault& fault) {
    using P = DeckFault::Place;
    const HalvoFeedingState& f = state.feeding;
    const HalvoScannerState::JamSensors& at = state.jamSensors;
    uint8_t sensor = at.track2;
    if (fault.place == P::Feed) sensor = f.lastFedCard ? at.rigidFeed : f.lastFedPage ? at.page : at.feed;
    else if (f.lastFedCard) sensor = at.rigidTrack;
    else if (fault.place == P::Fed || fault.place == P::Length || fault.place == P::Micr) sensor = at.track1;
    return {sensor, f.pass, fault.jamError, 0};
}

void TakeTrackEvent(HalvoScannerState& state, uint32_t event) {
    HalvoFeedingState& f = state.feeding;
    const uint8_t* details = nullptr;
    std::array<uint8_t, 4> named{};
    switch (event) {
        case kJamEvent:
            details = kJamLost;
            if (state.track.LastJam().jamError) {
                named = NamedJam(state, state.track.LastJam());
                details = named.data();
            }
            break;
        case kDoubleFeedEvent: details = kJamMultiple; break;
        case kFeedFailureEvent: details = kJamFeed; break;
        case kFullPocketEvent: state.sorterError[0] = kFullPocketError; return;
        default: return;
    }
    std::copy_n(details, 4, state.jamDetails.begin());
    f.jamLatched = true;
    if (event == kFeedFailureEvent) f.feedUnderWay = 0;
}

// The shared track's announcements read into this scanner's status bits.
void TakeAnnouncements(HalvoScannerState& state) {
    HalvoFeedingState& f = state.feeding;
    DocumentTimeline& track = state.track;
    const TrackStatus s = track.Status(state.deck, state.cards, 0);
    if (s.announced[kFedEvent]) {
        const uint32_t id = track.EventData(kFedEvent).first;
        if (id == f.feedUnderWay) f.feedUnderWay = 0;
        f.fed = true;
        f.lastFedCard = f.cards.count(id) != 0;
        f.lastFedPage = f.pages.count(id) != 0;
        f.pass = 1;
    }
    if (s.announced[kLengthEvent]) {
        const uint32_t mm = track.EventData(kLengthEvent).second;
        state.documentLength = mm & 0xFFFF;
        f.lengthReady = true;
    }
    if (s.announced[kMicrEvent]) {
        track.EventData(kMicrEvent);
        f.micrReady = true;
    }
    // A side is ready once the track has it to read; its announcement is taken with it.
    if (s.announced[kFrontEvent]) {
        track.EventData(kFrontEvent);
        f.frontReady = true;
    }
    if (s.announced[kRearEvent]) {
        track.EventData(kRearEvent);
        f.rearReady = true;
    }
    if (s.announced[kPocketEvent]) {
        track.EventData(kPocketEvent);
        f.inPocket = true;
    }
}

// The acquisition the host set: resolutions (request 53) and scan colours (request 129); a
// scanner with numbered settings takes a pass's front with its setting `frontSetting` and its rear
// with the next (their front values).
documents::ScanSettings AcquisitionSettings(const HalvoScannerState& state, documents::ScanSettings settings,
                                            uint16_t frontSetting) {
    const auto kept = [&](uint8_t request, size_t at) -> std::pair<const std::vector<uint8_t>*, size_t> {
        if (!state.numbered.count) {
            const auto it = state.settings.find(request);
            return {it == state.settings.end() ? nullptr : &it->second, at};
        }
        const auto it = state.numbered.records.find({request, static_cast<uint16_t>(frontSetting + (at ? 1 : 0))});
        return {it == state.numbered.records.end() ? nullptr : &it->second, 0};
    };
    const auto resolution = [&](size_t at, uint32_t current) {
        static constexpr uint32_t kDpi[] = {0, 100, 200, 300, 120, 240, 600};
        const auto [bytes, i] = kept(kAcquisitionDpi, at);
        if (!bytes || bytes->size() <= i || (*bytes)[i] == 0 || (*bytes)[i] >= std::size(kDpi)) return current;
        return kDpi[(*bytes)[i]];
    };
    const auto colour = [&](size_t at) {
        const auto [bytes, i] = kept(kScanColour, at);
        const uint8_t code = !bytes || bytes->size() <= i ? 2 : (*bytes)[i];
        if (state.numbered.count && state.variant.settingColourMode)
            return state.variant.settingColourMode(state, static_cast<uint16_t>(frontSetting + (at ? 1 : 0)), code);
        return code == 0 ? 6 : code == 1 ? 7 : 1;
    };
    settings.front.dpi = resolution(0, settings.front.dpi);
    settings.rear.dpi = resolution(2, settings.rear.dpi);
    settings.front.colourMode = colour(0);
    settings.rear.colourMode = colour(2);
    // True colour runs at the sensor's own 300 dpi on the Halvo scanner.
    if (state.variant.trueColourAt300) {
        if (settings.front.colourMode == 6) settings.front.dpi = 300;
        if (settings.rear.colourMode == 6) settings.rear.dpi = 300;
    }
    settings.cardsReversed = false;
    // The magnetic samples are the Halvo head's.
    settings.micr.family = 2;
    return settings;
}

bool FeederIdle(const HalvoScannerState& state, const TrackStatus& s, uint64_t nowMs) {
    const HalvoFeedingState& f = state.feeding;
    return state.track.TakesFeed() && !s.coverOpen && !s.pocketFull && f.feedUnderWay == 0 &&
           nowMs >= f.emptyFeedUntilMs;
}

}  // namespace

void HalvoFeeding::Advance(HalvoScannerState& state, uint64_t nowMs) {
    uint32_t event = kNoTrackEvent;
    state.track.AdvanceTo(nowMs, &event);
    TakeTrackEvent(state, event);
    TakeAnnouncements(state);
    HalvoFeedingState& f = state.feeding;
    if (f.secondPauseAtMs && nowMs >= f.secondPauseAtMs) f.secondPauseAtMs = 0;
    // A full pocket's error lasts until the operator empties it.
    if (state.sorterError[0] == kFullPocketError && !state.track.PocketFull()) state.sorterError[0] = 0;
}

uint32_t HalvoFeeding::Status(HalvoScannerState& state, uint32_t base, uint64_t nowMs, bool read) {
    HalvoFeedingState& f = state.feeding;
    const TrackStatus s = state.track.Status(state.deck, state.cards, nowMs);
    uint32_t bits = base & ~kStatusIdle;
    if ((base & kStatusIdle) && FeederIdle(state, s, nowMs)) bits |= kStatusIdle;
    // A document taken and not yet at the feed sensor is still seen by its feeder's sensor.
    const bool cardUnderWay = f.feedUnderWay && f.cards.count(f.feedUnderWay) != 0;
    if (s.chequeFeeder || (f.feedUnderWay && !cardUnderWay)) bits |= kStatusDocumentInFeeder;
    if (s.cardFeeder || cardUnderWay) bits |= kStatusCardInFeeder;
    if (s.acquiring) bits |= f.lastFedCard ? kStatusCardAcquiring : kStatusAcquiring;
    if (f.fed) bits |= f.lastFedCard ? kStatusCardFed : kStatusFed;
    if (f.fed && f.lastFedPage) bits |= state.pageBit;
    if (f.lengthReady) bits |= kStatusLengthReady;
    if (f.micrReady) bits |= kStatusMicrReady;
    if (f.frontReady) bits |= kStatusFrontReady;
    if (f.rearReady) bits |= kStatusRearReady;
    if (s.paused && f.secondPauseAtMs == 0) bits |= kStatusPaused;
    if (f.inPocket) bits |= kStatusInPocket;
    if (f.jamLatched) bits |= kStatusJam;
    if (s.coverOpen) bits |= kStatusCover;
    if (s.pocketFull) bits |= kStatusSorterError;
    bits |= f.franking;
    if (read) {
        f.frontReady = f.rearReady = false;
        f.franking = 0;
    }
    return bits;
}

uint16_t HalvoFeeding::TrackPhotocells(const HalvoScannerState& state) {
    const sim::TrackPhotocells cells = state.track.Photocells(state.deck, state.cards);
    uint16_t bits = 0;
    if (cells.entry) bits |= 1u << 2;
    if (cells.middle) bits |= 1u << 3;
    if (cells.exit) bits |= state.exitPhotocell;
    return bits;
}

void HalvoFeeding::EnableFeeder(HalvoScannerState& state, bool enable, uint64_t nowMs) {
    HalvoFeedingState& f = state.feeding;
    f.fed = false;
    f.feederEnabled = enable;
    if (!enable) return;
    f.inPocket = false;
    const TrackStatus s = state.track.Status(state.deck, state.cards, nowMs);
    if (!FeederIdle(state, s, nowMs)) return;
    const bool card = state.cards.Size() > 0;
    DocumentDeck& feeder = card ? state.cards : state.deck;
    if (feeder.Size() == 0) {
        // The rollers turn once for paper that is not there; the feeder is busy until they stop.
        f.emptyFeedUntilMs = nowMs + kEmptyFeedMs;
        return;
    }
    const documents::DocumentDescription* description = feeder.At(0).description.get();
    const bool page = description && (description->kind == documents::DocumentKind::FullPage ||
                                      description->kind == documents::DocumentKind::BlankPage);
    documents::ScanSettings settings = AcquisitionSettings(state, feeder.Settings(), card ? 9 : page ? 5 : 1);
    feeder.SetScanSettings(settings);
    FeedRecord record;
    record.feeder = card ? 2 : 1;
    record.micr = !card;
    // A scanner whose operations flags go per document type takes the first pass's front only
    // when the flags sent before the feed ask for one.
    record.frontImage = !state.documentTypeOperations || (state.operationsFlags[0] & kNoFirstPassFrontImage) == 0;
    record.rearImage = true;
    record.id = f.nextId;
    // Without a pause the document goes straight to pocket 1.
    record.pocket = f.pause ? 0 : 1;
    record.packetTransfer = settings.front.colourMode == 6 || settings.rear.colourMode == 6;
    const size_t waiting = feeder.Size();
    uint32_t event = kNoTrackEvent;
    state.track.Feed(feeder, record, nowMs, &event);
    // A document that jams at its feed is the one in the track.
    if (event == kJamEvent) {
        f.lastFedCard = card;
        f.lastFedPage = page;
        f.pass = 1;
    }
    TakeTrackEvent(state, event);
    if (feeder.Size() < waiting) {
        f.feedUnderWay = record.id;
        if (card) f.cards.insert(record.id);
        if (page) f.pages.insert(record.id);
        ++f.nextId;
    }
}

void HalvoFeeding::Pause(HalvoScannerState& state, uint8_t value) { state.feeding.pause = value; }

void HalvoFeeding::PostAcquisition(HalvoScannerState& state, uint8_t code, uint64_t nowMs) {
    HalvoFeedingState& f = state.feeding;
    const std::vector<uint32_t> waiting = state.track.AwaitingPocket();
    if (waiting.empty()) return;
    const uint32_t id = waiting.front();
    // A scanner of two passes sends a document of its first pass that goes on (code 0) or to
    // pocket 2 past the franking (code 4) through the image sensors again, with the second
    // pass's settings of the document's type. Its front is taken when the operations flags of the
    // document in hand (those sent before its feed) ask for a franked front image; the rear is the
    // first pass's only. Then it pauses again (code 0 with the pause set), or goes on to pocket 1
    // (code 0) or 2.
    if (state.secondPass && !f.lastFedCard && f.pass == 1 && (code == 0 || code == kPastFrankingToPocketTwo)) {
        const bool front = (state.operationsFlags[0] & kNoFrankedFrontImage) == 0;
        const uint16_t frontSetting = f.lastFedPage ? 7 : 3;
        const auto retake = [&](const Document& document) {
            auto again = std::make_shared<Document>(document);
            Rescan(*again, AcquisitionSettings(state, document.scanned, frontSetting));
            return std::shared_ptr<const Document>(std::move(again));
        };
        const uint8_t pocket = code == kPastFrankingToPocketTwo ? 2 : f.pause ? 0 : 1;
        if (state.track.PassAgain(id, retake, front, false, pocket, nowMs)) {
            ++f.pass;
            return;
        }
    }
    if (code == 0 && f.pause) {
        // On to a second pause: the document stops again once past the printer.
        f.secondPauseAtMs = nowMs + kSecondPauseMs;
        ++f.pass;
        return;
    }
    f.secondPauseAtMs = 0;
    state.track.SetPocket(id, code == 2 || code == 4 ? 2 : 1);
}

void HalvoFeeding::LengthRead(HalvoScannerState& state) { state.feeding.lengthReady = false; }

void HalvoFeeding::ClearTrackByHand(HalvoScannerState& state) {
    state.track.ClearByHand();
    HalvoFeedingState& f = state.feeding;
    f.feedUnderWay = 0;
    f.fed = f.lengthReady = f.micrReady = f.inPocket = f.frontReady = f.rearReady = false;
    f.franking = 0;
    f.secondPauseAtMs = 0;
    f.micrSent = 0;
    f.sides[0] = f.sides[1] = {};
}

void HalvoFeeding::JamDetailsRead(HalvoScannerState& state) { state.feeding.jamLatched = false; }

HalvoSideStream HalvoFeeding::MakeSide(std::shared_ptr<const Document> document, bool front) {
    const Document& d = *document;
    return SideOfLines(std::move(document), front ? d.front : d.rear, front ? d.frontGeometry : d.rearGeometry);
}

HalvoSideStream HalvoFeeding::SideOfLines(std::shared_ptr<const Document> document, const std::vector<uint8_t>& source,
                                          const documents::NativeGeometry& g) {
    HalvoSideStream side;
    const uint32_t stride = g.pixelsPerLine ? g.pixelsPerLine : DocumentDeck::kLineBytes;
    const uint32_t valid = std::min<uint32_t>(g.validPixels ? g.validPixels : stride, stride);
    const uint32_t lines = static_cast<uint32_t>(source.size() / stride);
    side.document = std::move(document);
    side.sourceLines = lines;
    side.lineBytes = LineBytes(valid);
    side.validPixels = static_cast<uint16_t>(valid);
    side.lines = static_cast<uint16_t>(std::min<uint32_t>((lines + kUnitLines - 1) / kUnitLines * kUnitLines, 0xFFF0));
    side.bytes.assign(static_cast<size_t>(side.lines) * side.lineBytes, kTrackInverted);
    for (uint32_t i = 0; i < std::min<uint32_t>(lines, side.lines); ++i) {
        const uint8_t* in = source.data() + static_cast<size_t>(i) * stride;
        uint8_t* out = side.bytes.data() + static_cast<size_t>(i) * side.lineBytes;
        // Both sensors' pixels run from the top of the document down, so that either side,
        // turned a quarter round, stands on the track floor along its first row.
        for (uint32_t j = 0; j < valid; ++j) out[j] = static_cast<uint8_t>(255 - in[valid - 1 - j]);
    }
    return side;
}

namespace {

// The side of `kind` (1 front, 2 rear) in hand: the next one the track has to read. The scanner
// keeps one acquisition a side: what the host left unread of a side (one cut short) goes once the
// next document's side of its kind is taken.
HalvoSideStream* SideInHand(HalvoScannerState& state, uint32_t kind, uint64_t nowMs) {
    while (state.track.DataWaiting(kind) > 1) {
        state.track.TakeData(kind, 0, 0, nowMs);
        state.feeding.sides[kind - 1] = {};
    }
    const std::shared_ptr<const Document> next = state.track.NextData(kind);
    if (!next) return nullptr;
    HalvoSideStream& side = state.feeding.sides[kind - 1];
    if (side.document != next)
        side = state.variant.makeSide ? state.variant.makeSide(state, next, kind == 1)
                                      : HalvoFeeding::MakeSide(next, kind == 1);
    return &side;
}

// The lines of the side the sensor has taken so far, and whether it is whole.
uint32_t LinesTaken(const HalvoScannerState& state, const HalvoSideStream& side, uint32_t kind, uint64_t nowMs,
                    bool* whole) {
    const DocumentTimeline::Progress p = state.track.PacketProgress(nowMs);
    const uint16_t taken = kind == 1 ? p.frontLines : p.rearLines;
    const uint16_t final = kind == 1 ? p.frontFinal : p.rearFinal;
    *whole = final != 0 || taken >= side.sourceLines;
    return *whole ? side.lines : std::min<uint32_t>(taken, side.lines);
}

}  // namespace

bool HalvoFeeding::SideSize(HalvoScannerState& state, uint32_t kind, uint16_t reply[4], uint64_t nowMs) {
    HalvoSideStream* side = SideInHand(state, kind, nowMs);
    if (!side) return false;
    bool whole = false;
    reply[0] = side->lineBytes;
    reply[1] = static_cast<uint16_t>(LinesTaken(state, *side, kind, nowMs, &whole));
    reply[2] = side->validPixels;
    const documents::ScanSettings& scanned = side->document->scanned;
    reply[3] = static_cast<uint16_t>(kind == 1 ? scanned.front.colourMode : scanned.rear.colourMode);
    return true;
}

int HalvoFeeding::StageSide(HalvoScannerState& state, uint32_t kind, uint32_t blocks, uint64_t nowMs) {
    HalvoSideStream* side = SideInHand(state, kind, nowMs);
    if (!side) return 1;
    const uint32_t id = state.track.NextDataId(kind);
    const DeckFault& fault = side->document->fault;
    if (fault.kind == DeckFault::Kind::LostSide &&
        fault.place == (kind == 1 ? DeckFault::Place::Front : DeckFault::Place::Rear)) {
        // A lost side: the read fails and the side is gone.
        state.track.TakeData(kind, 0, 0, nowMs);
        state.feeding.sides[kind - 1] = {};
        return 2;
    }
    bool whole = false;
    const size_t taken = static_cast<size_t>(LinesTaken(state, *side, kind, nowMs, &whole)) * side->lineBytes;
    const size_t block = state.variant.imageBlockBytes;
    const size_t asked = static_cast<size_t>(blocks) * block;
    const size_t rest = taken - std::min(taken, side->sent);
    // The rest of a whole side goes when the host's blocks hold it; a slice of a side still
    // being taken never fills the last block the host asked for where the host asks one more
    // than it wants.
    const size_t room = state.variant.spareImageBlock ? asked - std::min(asked, block) : asked;
    const size_t n = whole && rest <= asked ? rest : std::min(rest, room);
    // The image endpoints and the magnetic one have FIFOs of their own.
    state.StageOn(ReadEndpoint(kind), id, kind);
    state.bulkIn.assign(side->bytes.begin() + static_cast<ptrdiff_t>(side->sent),
                        side->bytes.begin() + static_cast<ptrdiff_t>(side->sent + n));
    side->sent += n;
    if (whole && side->sent >= side->bytes.size()) {
        state.track.TakeData(kind, 0, 0, nowMs);
        state.feeding.sides[kind - 1] = {};
    }
    return 0;
}

bool HalvoFeeding::StageMicr(HalvoScannerState& state, size_t bytes) {
    HalvoFeedingState& f = state.feeding;
    if (!f.micrReady) return false;
    const std::shared_ptr<const Document> next = state.track.NextData(0);
    if (!next) {
        f.micrReady = false;
        return false;
    }
    const std::vector<uint8_t>& samples = next->micr;
    const size_t from = std::min(f.micrSent, samples.size());
    const size_t n = std::min(bytes, samples.size() - from);
    state.StageOn(ReadEndpoint(0), state.track.NextDataId(0), 0);
    state.bulkIn.assign(samples.begin() + static_cast<ptrdiff_t>(from),
                        samples.begin() + static_cast<ptrdiff_t>(from + n));
    f.micrSent = from + n;
    if (f.micrSent >= samples.size()) {
        state.track.TakeData(0, 0, 0, 0);
        f.micrSent = 0;
        f.micrReady = false;
    }
    return true;
}

uint32_t HalvoFeeding::MicrSamplesWaiting(const HalvoScannerState& state) {
    const HalvoFeedingState& f = state.feeding;
    const std::shared_ptr<const Document> next = f.micrReady ? state.track.NextData(0) : nullptr;
    if (!next) return 0;
    return static_cast<uint32_t>((next->micr.size() - std::min(f.micrSent, next->micr.size())) / 2);
}

}  // namespace sim
