// The documents a simulated scanner has taken from its feeders into the track, moving on the
// clock (real or virtual), never on the host's requests: a fed document runs past the feed
// sensor, the magnetic head, the image sensors and the decision point to its pocket at the
// track's speed, each stage at the time its edge reaches the stage. What the host must read
// (the document fed, its length, its magnetic signal, its images, its arrival in a pocket) is
// announced in the status word and the event data until the host has read it; conditions (a
// paused document, a cover left open, a full pocket, a jammed track) last as long as they
// hold, and error pulses for their time, whichever thread reads the status and how often.
//
// The track, in millimetres of travel from the feeder's throat:
//   feed sensor 30      the leading edge: fed; the trailing edge: the length
//   magnetic head 120   the trailing edge: the signal is whole
//   image sensors 180   the leading edge: acquisition starts (packet transfer: the sides are
//                       announced); the trailing edge: the sides are whole
//   decision point 420  a document whose pocket is not known yet stops here (paused); one sent
//                       through another pass goes back to the image sensors and past them again
//   rear rescan 560     behind the printer: the trailing edge: the rear taken again, printed,
//                       is whole (a feed that asks for it)
//   pockets 640         the trailing edge: in its pocket
// Documents leave the feeder at the scanner's pace and keep the gap it makes between them; none
// overtakes another.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sim/DocumentDeck.h"

namespace sim {

// What the host told the scanner about one feed, as its family's command decodes it.
struct FeedRecord {
    uint8_t feeder = 1;  // 1 cheque feeder, 2 card feeder
    bool micr = false;   // the magnetic code line is read
    bool frontImage = false;
    bool rearImage = false;
    uint32_t id = 0;
    uint8_t pocket = 0;           // 0: decided later by the host
    bool packetTransfer = false;  // the sides are announced as their acquisition starts
    bool rearAgain = false;       // the rear is taken again behind the printer: a second rear image
};

// The track and the feeders as the status of a scanner reports them, for its family to encode.
struct TrackStatus {
    bool chequeFeeder = false, cardFeeder = false;  // documents in the feeder
    // Announced and not read yet, by event kind (fed, length, magnetic signal, front, rear,
    // in a pocket).
    bool announced[6] = {};
    bool paused = false;     // a document waits at the decision point for its pocket
    bool acquiring = false;  // a document passes the image sensors
    bool coverOpen = false;
    bool sorterError = false;   // a jam, or the error of a document in the track, unread
    bool feedingError = false;  // the error of a document at the feeder or a full pocket
    bool pocketFull = false;
};

// Which of the track's photocells see a document.
struct TrackPhotocells {
    bool chequeFeeder = false, cardFeeder = false;
    bool entry = false, middle = false, exit = false;
};

// The error words a family's scanner reports (its sorter error) for what happens in the track.
struct TrackErrorWords {
    uint32_t jam = 0;
    uint32_t doubleFeed = 0;
    uint32_t fullPocket = 0;
    uint32_t feedFailure = 0;
    uint32_t fullUpFeeder = 0;
};

// A document that left the track: where it went.
struct PocketedDocument {
    uint32_t id;
    uint8_t pocket;  // 0: cleared out of the track by a free-track command
};

class SORVEL_EXPORT DocumentTimeline {
public:
    static constexpr double kFeedSensorMm = 30, kMicrHeadMm = 120, kImageSensorMm = 180, kDecisionPointMm = 420,
                            kRearRescanMm = 560, kPocketsMm = 640;
    static constexpr uint64_t kFeedLatencyMs = 20;
    static constexpr uint64_t kErrorPulseMs = 60;
    static constexpr uint64_t kFreeTrackMsPerDocument = 300;

    // The scanner's pace, in documents per minute: a document leaves the feeder no sooner than
    // that many a minute after the one before it, and the track keeps the gap of that pace
    // behind a cheque. 0 leaves the pace as it is.
    void SetPace(uint32_t documentsPerMinute);
    // The words the family reports for the track's errors (all 0 until set).
    void SetErrorWords(const TrackErrorWords& words) { errorWords_ = words; }
    // What the rear rescan takes of a document (`id` its feed's): the family's printer puts its
    // ink on it. Without one the rear is taken again as it was.
    using RearRescan = std::function<std::shared_ptr<const Document>(const Document& document, uint32_t id)>;
    void SetRearRescan(RearRescan rescan) { rearRescan_ = std::move(rescan); }

    // Moves every document on to `nowMs`; `sorterError` takes the error word of what happens.
    void AdvanceTo(uint64_t nowMs, uint32_t* sorterError);

    // Whether the track takes a feed command now: not while it is jammed, its cover is open or
    // a free-track command clears it.
    bool TakesFeed() const { return !Halted() && !clearing_; }
    // A feed command from the feeder the record names; false when the track does not
    // take it or that feeder is empty.
    bool Feed(DocumentDeck& feeder, const FeedRecord& record, uint64_t nowMs, uint32_t* sorterError);
    // The pocket of a document decided by the host (after its feed); false when the document is not
    // in the track or its pocket was known already.
    bool SetPocket(uint32_t id, uint8_t pocket);
    // Sends the paused document `id` through the image sensors again: it runs back to them at the
    // track's speed and past them once more, its sides `front` and `rear` of that pass (as
    // `retake` makes the document that pass takes) announced and read as the first pass's were;
    // then it pauses again (`pocket` 0) or goes on to `pocket`. False when `id` is not paused.
    using Retake = std::function<std::shared_ptr<const Document>(const Document& document)>;
    bool PassAgain(uint32_t id, const Retake& retake, bool front, bool rear, uint8_t pocket, uint64_t nowMs);

    // The status of the track and the feeders; Idle() tells whether the track is empty.
    TrackStatus Status(const DocumentDeck& cheques, const DocumentDeck& cards, uint64_t nowMs) const;
    bool Idle() const { return track_.empty() && !jammed_; }
    TrackPhotocells Photocells(const DocumentDeck& cheques, const DocumentDeck& cards) const;

    // The event data of `kind`: {first, second}; reading an announcement takes it.
    std::pair<uint32_t, uint32_t> EventData(uint32_t kind);
    // The document whose data an acquired-data read of `type` (0 magnetic, 1 front, 2 rear)
    // brings next: the oldest announced and not yet read; null when none.
    std::shared_ptr<const Document> NextData(uint32_t type) const;
    // That document's id; 0 when none.
    uint32_t NextDataId(uint32_t type) const { return type > 2 || dataIds_[type].empty() ? 0 : dataIds_[type].front(); }
    // How many documents' data of `type` wait to be read.
    size_t DataWaiting(uint32_t type) const { return type > 2 ? 0 : dataIds_[type].size(); }
    // The bytes of the next document's data of `type` to send for a read of `size` bytes: in
    // one piece (`packet` 0), or as the first (1), a later (2) or the last (3) packet of a side
    // sent in packets. A whole side, or its last packet, leaves the queue. Null with nothing to
    // read, or a packet for bytes the sensor has not taken yet.
    std::optional<std::vector<uint8_t>> TakeData(uint32_t type, int packet, size_t size, uint64_t nowMs);
    // Packet transfer progress: lines taken so far and, once the side is
    // whole, its lines, of the next front and rear to read.
    struct Progress {
        uint16_t frontLines = 0, frontFinal = 0, rearLines = 0, rearFinal = 0;
    };
    Progress PacketProgress(uint64_t nowMs) const;

    // The host read the sorter error word. An error of a document at the feeder (a
    // double feed, a failed feed) stays pending in the status until then, however late the host
    // looks, and at least for kErrorPulseMs.
    void SorterErrorRead() { errorUnread_ = feedErrorUnread_ = false; }

    // A free-track command: clears the track into `pocket`. 2 while it is still clearing (each document
    // takes kFreeTrackMsPerDocument), 1 once it is clear, 0 when it cannot (the cover is open).
    uint32_t FreeTrack(uint8_t pocket, uint64_t nowMs, uint32_t* sorterError);

    // What an operator does.
    // Takes every document out of the track by hand (counted as left into pocket 0), which
    // clears a jam.
    void ClearByHand() { Clear(0); }
    void OpenCover() { coverOpen_ = true; }
    void CloseCover() { coverOpen_ = false; }
    bool CoverOpen() const { return coverOpen_; }
    void EmptyPockets() { fullPocket_ = false; }
    bool PocketFull() const { return fullPocket_; }
    bool Jammed() const { return jammed_; }
    // The fault of the last document that jammed.
    const DeckFault& LastJam() const { return lastJam_; }
    // The documents in the track, front first, by the identifiers of their feed records.
    std::vector<uint32_t> InTrack() const {
        std::vector<uint32_t> ids;
        for (const InFlight& d : track_) ids.push_back(d.record.id);
        return ids;
    }
    // The documents in the track whose pocket the host is still to decide, front first.
    std::vector<uint32_t> AwaitingPocket() const {
        std::vector<uint32_t> ids;
        for (const InFlight& d : track_)
            if (d.record.pocket == 0) ids.push_back(d.record.id);
        return ids;
    }
    // Every document that left the track, in order.
    const std::vector<PocketedDocument>& Pocketed() const { return pocketed_; }
    // The ultrasonic double-feed detector's two 40-byte records (request 124) of the last
    // document fed, as 40 little-endian 16-bit words: the document's id, the sheets sensed
    // (2 for a double feed), the pulses, the number of amplitudes that follow (4), the
    // amplitudes received (a second sheet damps them), and in the last word the margin of the
    // weakest amplitude over the detection threshold (negative: a double feed). Zero before
    // the first document.
    const std::array<uint8_t, 80>& UltrasoundRecords() const { return ultrasound_; }

private:
    struct InFlight {
        std::shared_ptr<Document> document;
        std::shared_ptr<const Document> again;  // its sides of the pass it is on again
        FeedRecord record;
        double lengthMm = 0;
        double position = 0;   // of the leading edge
        uint64_t startMs = 0;  // it leaves the feeder then
        uint32_t stages = 0;   // the stages passed (bits of Stage)
    };
    enum Stage : uint32_t {
        kFed = 1,
        kLength = 2,
        kMicr = 4,
        kImagesStarted = 8,
        kImagesWhole = 16,
        kRearRescanned = 32,
    };
    void Step(uint64_t nowMs, uint32_t* sorterError);
    bool Halted() const { return jammed_ || coverOpen_; }
    // Empties the track into `pocket` and forgets its announcements and data.
    void Clear(uint8_t pocket);
    // Runs the stages a document's edges passed; false when the track stopped there.
    bool Stages(InFlight& d, uint64_t nowMs, uint32_t* sorterError);
    bool JamsAt(const InFlight& d, DeckFault::Place place, uint32_t* sorterError);
    void SenseUltrasound(uint32_t id, bool doubleFeed);
    // An event waiting for the host's read of its data. A rear image's announcement of a
    // document with the rear-id fault answers 0 to its first `zeroReads` reads, wherever the
    // document is by then: the fault is the scanner's answer, not a place in the track.
    struct Announcement {
        uint32_t first;
        uint32_t second;
        uint32_t zeroReads;
    };
    void Announce(uint32_t kind, uint32_t first, uint32_t second, uint32_t zeroReads = 0) {
        events_[kind].push_back({first, second, zeroReads});
    }
    uint32_t SideLines(const Document& d, bool front) const;
    uint32_t LinesTaken(const InFlight& d, bool front) const;
    // The lines of `document`'s side the sensor took so far (all of them once it is past).
    uint32_t LinesTakenOf(const Document& document, bool front) const;

    std::deque<InFlight> track_;
    std::deque<Announcement> events_[6];
    std::deque<std::shared_ptr<const Document>> data_[3];
    RearRescan rearRescan_;
    size_t sent_[3] = {};              // bytes of the head document's side sent in packets
    std::deque<uint32_t> dataIds_[3];  // the ids of the documents in data_, in their order
    std::vector<PocketedDocument> pocketed_;
    uint64_t nowMs_ = 0;
    double gapMm_ = 48;
    uint64_t intervalMs_ = 200;  // between two documents leaving the feeder
    TrackErrorWords errorWords_;
    uint64_t nextStartMs_ = 0;      // the earliest the next document leaves it
    uint64_t errorUntil_ = 0;       // the sorter-error bit of a passing error
    uint64_t feedErrorUntil_ = 0;   // the feeding-error bit
    bool errorUnread_ = false;      // the sorter-error bit of a double feed, until the host reads it
    bool feedErrorUnread_ = false;  // the feeding-error bit of a failed feed, until the host reads it
    bool jammed_ = false;
    DeckFault lastJam_;
    bool coverOpen_ = false;
    std::array<uint8_t, 80> ultrasound_{};
    bool fullPocket_ = false;
    uint64_t clearingUntil_ = 0;  // a free-track command is clearing the track until then
    bool clearing_ = false;
};

}  // namespace sim
