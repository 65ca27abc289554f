// The simulated Halvo scanner's feeding in time, over the shared track: the feeder enable and
// disable of request 132 takes one document from the card feeder (cards first) or the cheque
// feeder; the pause setting of request 130 makes it stop at the decision point, where the
// post-acquisition command of request 131 sends it on (codes 1 and 3 to pocket 1, 2 and 4 to
// pocket 2, 0 to pocket 1 without a pause set, else to a second pause; on a scanner of two
// passes codes 0 and 4 of the first pass send it back through the image sensors for its second
// pass, after which code 0 pauses it again or, without a pause set, sends it to pocket 1, and
// code 4 to pocket 2); each stage it passes shows in the status word:
//   Idl          the feeder can feed (no feed under way, the rollers of a feed that found no
//                paper stopped, track neither jammed nor open, no full pocket)
//   Dif, CcIF    documents in the cheque and the card feeder (one taken stays seen there until
//                it reaches the feed sensor)
//   Acq, CcAcq   a cheque or a card passes the image sensors
//   Fed, CcFed   the document was fed, until the feeder is disabled or enabled again
//   Len          its length, until request 83 reads it
//   Mr           its magnetic samples, until read selector 0 has brought them
//   Fr, Rr       a side to read: reported once, by the status read that first sees it (a side
//                of true colour as its acquisition starts, any other once it is whole)
//   Pau          the document waits at the decision point for its command
//   Fd, FTO      the document the command franked was franked, or its franking timed out:
//                reported once, by the status read that first sees it
//   Dip          the document arrived in its pocket, until the feeder is enabled again
//   Jam, Lid, Err  a jam or a double or failed feed (until request 97 reads its details), the
//                cover open, a full pocket (until the operator empties it)
//   Page         (a scanner with a page bit) the fed document is a full page
// A jam's details name the sensor where it stopped (the feed sensor at the feed, track sensor 1
// up to the magnetic head, track sensor 2 from the images on; a card's rigid sensors and a
// page's page sensor at the feed), the pass it was on and the deck's error code for it (DOC
// LOST unless it names one).
// A side travels as the scanner's sensor takes it: sensor lines of PxL bytes (448, 864 and 1280
// at 100, 200 and 300 dpi), each inverted and the valid pixels of the front running from the
// top of the document down (the engine turns the lines a quarter round), whole 16-line units,
// the last lines of the track behind the document.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "sim/DocumentDeck.h"
#include "sim/DocumentTimeline.h"

namespace sim {

struct HalvoScannerState;

// What the shared track reports of its errors, in words of the feeding's own, which it turns
// into the status bits and the jam details.
enum HalvoTrackEvent : uint32_t { kNoTrackEvent, kJamEvent, kDoubleFeedEvent, kFullPocketEvent, kFeedFailureEvent };
inline constexpr TrackErrorWords kHalvoTrackEvents{.jam = kJamEvent,
                                                   .doubleFeed = kDoubleFeedEvent,
                                                   .fullPocket = kFullPocketEvent,
                                                   .feedFailure = kFeedFailureEvent,
                                                   .fullUpFeeder = kFeedFailureEvent};

// One side as the scanner sends it.
struct HalvoSideStream {
    std::shared_ptr<const Document> document;  // the side's document (null: none in hand)
    std::vector<uint8_t> bytes;                // every sensor line of the side, whole
    uint16_t lineBytes = 0;                    // PxL
    uint16_t validPixels = 0;                  // VPxl
    uint16_t lines = 0;                        // its lines once whole (a multiple of 16)
    uint32_t sourceLines = 0;                  // the lines of the side's picture
    size_t sent = 0;                           // bytes sent of it
};

struct HalvoFeedingState {
    bool feederEnabled = false;
    uint8_t pause = 0;          // the pause value of the last request 130
    uint32_t nextId = 1;        // the scanner's own count of its feeds
    uint32_t feedUnderWay = 0;  // the feed taken and not yet at the feed sensor (its id)
    std::set<uint32_t> cards;   // ids of the cards fed
    std::set<uint32_t> pages;   // ids of the full pages fed
    bool lastFedCard = false;   // the document in the track is a card
    bool lastFedPage = false;   // ... a full page
    uint8_t pass = 1;           // the pass the document in the track is on
    bool fed = false, lengthReady = false, micrReady = false, inPocket = false;
    bool frontReady = false, rearReady = false;  // reported once each
    uint32_t franking = 0;                       // Fd or FTO of the last franking, reported once
    bool jamLatched = false;                     // a jam, double or failed feed, until its details are read
    uint64_t secondPauseAtMs = 0;                // a document sent on to a second pause reaches it then
    uint64_t emptyFeedUntilMs = 0;               // a feed that found no paper turns the rollers until then
    size_t micrSent = 0;                         // bytes of the fed document's samples sent
    HalvoSideStream sides[2];                    // the front (0) and rear (1) in hand
};

class SORVEL_EXPORT HalvoFeeding {
public:
    // The track and its announcements moved on to now; every request sees them so.
    static void Advance(HalvoScannerState& state, uint64_t nowMs);
    // The status bits of the feeding, given the host's base word; `read` when the host reads
    // it (a side ready is reported once).
    static uint32_t Status(HalvoScannerState& state, uint32_t base, uint64_t nowMs, bool read);
    // The photocell bits of the track.
    static uint16_t TrackPhotocells(const HalvoScannerState& state);

    static void EnableFeeder(HalvoScannerState& state, bool enable, uint64_t nowMs);
    static void Pause(HalvoScannerState& state, uint8_t value);
    static void PostAcquisition(HalvoScannerState& state, uint8_t code, uint64_t nowMs);
    static void LengthRead(HalvoScannerState& state);
    // The operator takes the documents out of the track by hand: what the scanner had announced
    // of them goes with them.
    static void ClearTrackByHand(HalvoScannerState& state);
    static void JamDetailsRead(HalvoScannerState& state);

    // Request 87 of selector 1 or 2: {PxL, Lns, VPxl, Fmt} of the next side of that kind; false
    // when no fed document's side waits.
    static bool SideSize(HalvoScannerState& state, uint32_t kind, uint16_t reply[4], uint64_t nowMs);
    // Request 39 of selector 1 or 2 with `blocks` of the scanner's image blocks: stages what the
    // sensor took of the side. 0 staged, 1 no side waits, 2 the side was lost (its read fails).
    static int StageSide(HalvoScannerState& state, uint32_t kind, uint32_t blocks, uint64_t nowMs);
    // Request 39 of selector 0 while a fed document's samples wait: stages at most `bytes` of
    // them and takes what was staged; false when none wait.
    static bool StageMicr(HalvoScannerState& state, size_t bytes);
    // The fed document's 16-bit samples still to read (0 when none wait).
    static uint32_t MicrSamplesWaiting(const HalvoScannerState& state);

    // The scanner's line bytes (PxL) for `validPixels` pixels: the next multiple of 32.
    static uint16_t LineBytes(uint32_t validPixels) { return static_cast<uint16_t>((validPixels + 31) / 32 * 32); }
    // A side of `document` as the Halvo sensor sends it (`front` or rear).
    static HalvoSideStream MakeSide(std::shared_ptr<const Document> document, bool front);
    // The side of `document` whose lines, as taken, are `source` with the geometry `g`: each
    // inverted and its valid pixels reversed.
    static HalvoSideStream SideOfLines(std::shared_ptr<const Document> document, const std::vector<uint8_t>& source,
                                       const documents::NativeGeometry& g);
};

}  // namespace sim
