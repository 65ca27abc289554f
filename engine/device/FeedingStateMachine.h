// The feeding state machine of a device: while the device is Feeding, each polling step reads
// the scanner's status once, reacts to its alarms and advances the run by at most one state.
#pragma once

#include <atomic>
#include <cstdint>

class CDocumentBookkeeping;
struct DocumentRecord;
class IFeedingDevice;
struct FamilyTraits;
struct StatusSignals;

// A family whose scanner feeds by steps of its own: it runs each feeding step over the
// machine's states, change log and shared words in place of the machine's own steps.
class FamilyFeedingStep {
public:
    // One feeding step; 0 when an exchange with the scanner failed.
    virtual int Step() = 0;

protected:
    ~FamilyFeedingStep() = default;
};

enum FeedingState : uint32_t {
    kFeedIdle = 0,
    kFeedWaitSetPocket = 1,
    kFeedStartFeeding = 2,
    kFeedStopFeeding = 3,
    kFeedFeedDoc = 4,
    kFeedWaitFeedDone = 5,
    kFeedWaitFeeder = 8,
    kFeedDelayHandDrop = 9,
    kFeedWaitImageTransferComplete = 10,
    kFeedCheckFeeding = 11,
    kFeedWaitPrinter = 12,
    kFeedWaitFeederEmpty = 13,
    kFeedNoAction = 14,
    kFeedFeedPause = 16,
    kFeedWaitDocInPocket = 18,
    kFeedWaitDocPaused = 19,
    kFeedWaitDsOptions = 20,
    kFeedWaitDocCompleted = 21,
    kFeedWaitPrinterDone = 22,
    kFeedSendPrinterAreaBuffer = 23,
    kFeedStates = 24,
};

class CFeedingStateMachine {
public:
    // A bridge queue this full, and so on for the other thresholds, holds the next feed back.
    static constexpr int kBridgeBehind = 32;
    static constexpr int kMicrBlocksBehind = 6;
    // Each drain wait of a stopping run ends after this long even when a worker thread is stuck.
    static constexpr uint32_t kDrainLimitMs = 30000;
    // A state that waits on a document when a stop is asked gives it this long to go on.
    static constexpr uint32_t kStopGraceMs = 5000;
    // A run's first feed waits this many steps at most for the scanner to have announced what
    // it still had of documents from before the run, and for an error pulse of before it to end.
    static constexpr uint32_t kBygoneWaitSteps = 100;
    // The documents a run waits for before it frees what is left.
    static constexpr uint32_t kDocsWaitSteps = 100;

    // The family gives the bits of its status word that the steps act on and the states' names;
    // the run's documents are kept in `documents`.
    CFeedingStateMachine(IFeedingDevice& device, CDocumentBookkeeping& documents, const FamilyTraits& family);
    CFeedingStateMachine(const CFeedingStateMachine&) = delete;
    CFeedingStateMachine& operator=(const CFeedingStateMachine&) = delete;

    // One feeding step; 0 when an exchange with the scanner failed.
    int Step();
    // The status read that starts a step, into `status`: logged and traced when it changed, the
    // polling period shortened when the read took longer; false when it failed (logged).
    bool ReadStepStatus(uint32_t* status);
    // A copy of the current document's record; false, with a software overload, when it is not
    // listed.
    bool CurrentRecord(DocumentRecord* record);
    // The family's step that runs in place of the machine's own (null: the machine's).
    void SetFamilyStep(FamilyFeedingStep* step) { familyStep_ = step; }
    // Called on the polling thread only: the state is the step's.
    void SetFeedingState(uint32_t state, int line);
    // Ends the run from any thread: at once on the polling thread, else at its next step, so
    // that the step's own state change cannot overwrite the stop.
    void RequestStop(int line);
    uint32_t State() const { return state_; }
    bool IsPocketDecisionRequired() const;
    // True once a feed command of this run was accepted: an announcement before it names a
    // document of before the run.
    bool RunHasFed() const { return runFed_; }
    // Prepares the fields of a new run (the state becomes START_FEEDING).
    void BeginRun(bool oneDocument);
    // The scanner was lost during a run: every listed document is reported and freed, and the
    // machine goes back to IDLE without talking to the scanner.
    void AbandonRun();
    // The steps STOP_FEEDING has left before it gives up waiting for the documents listed
    // (500 as the state is entered), and one step less (not below 0).
    int32_t StopCountdown() const { return stopCountdown_; }
    void CountDownStop() {
        if (stopCountdown_ > 0) --stopCountdown_;
    }
    // Waits until the transfer thread has emptied its queue and is idle, then the compression
    // and bridge threads likewise unless the compression thread waits for a document's
    // endorsement or magnetic result (it would wait as long as the device feeds); false when
    // it skipped those waits.
    bool DrainWorkers();

    // Written by the device's operations and the worker threads; read once per step.
    std::atomic<bool> stopRequest{false};
    std::atomic<int> stopFromOtherThread{0};  // the source line of a RequestStop to take, 0 none
    std::atomic<bool> errorStop{false};
    std::atomic<bool> printerFailure{false};
    std::atomic<bool> imageAbort{false};
    std::atomic<bool> micrException{false};
    std::atomic<uint32_t> micrExceptionId{0};
    std::atomic<bool> micrPending{false};
    // The document whose images all crossed the bus (set by the transfer thread); the current
    // document's images are transferred when it is the current one.
    std::atomic<uint32_t> imageTransferredId{0};
    std::atomic<uint32_t> imageErrorCount{0};
    // The host's pocket for the current document and its flag, then the downstream flag.
    std::atomic<uint8_t> pocket{1};
    std::atomic<uint32_t> pocketId{0};
    std::atomic<bool> pocketSet{false};
    std::atomic<bool> downstreamComplete{false};
    std::atomic<uint32_t> nextId{1};
    std::atomic<uint32_t> currentId{0};
    std::atomic<bool> waitingEmptyFeeder{false};
    std::atomic<uint32_t> feederLimit{0};
    std::atomic<uint32_t> sinceLimit{0};
    // The request server's feeder inhibits: while one is set, no document is taken from that
    // feeder (or from either).
    std::atomic<bool> ignoreChequeFeeder{false};
    std::atomic<bool> ignoreCardFeeder{false};
    std::atomic<bool> ignoreBothFeeders{false};

private:
    // The state actions; each returns 0 when the step must fail.
    int WaitSetPocket();
    int StartFeeding();
    int StopFeeding();
    int FeedDoc();
    int WaitFeedDone();
    void WaitFeeder();
    void CheckFeeding();
    void WaitPrinter();
    void WaitPrinterDone();
    void SendPrinterAreaBuffer();
    // The state after a document's print data went to the scanner.
    void ChooseStateAfterPrinting();
    // A job that could not be taken or sent ends the run.
    void PrinterJobFailed(bool taken);
    void WaitDocPaused();
    void WaitImageTransferComplete();
    void WaitDsOptions();
    void WaitDocCompleted();
    // A stop request in a state that does not take it itself: true when the run stops now.
    bool HonourStop();
    // The document fed and not announced was not taken from its feeder: its identifier is the
    // next one's again.
    void FeedNotTaken();
    // Before the run's first feed, while the scanner still announces documents of before the
    // run or shows the feeding error of a feed before it: true to hold the feed back (a limited
    // number of steps).
    bool BygoneAnnouncementsPending();
    bool ImagesTransferred() const { return imageTransferredId != 0 && imageTransferredId == currentId; }
    // Steps 1 to 3: status, alarms and aborts; -1 to go on, else the step's result.
    int Alarms();
    void AcquisitionSetUpFailed();
    int FeedingError();
    void Aborts();
    // Step 5: arrivals in pockets, lengths, the magnetic signal and ready images.
    int HandOver();
    bool ThrottleNextFeed();
    void CheckFullPocket();
    uint32_t ChooseStateAfterDocument(uint32_t a, uint32_t b, uint32_t c) const;
    // Waits in 10 ms sleeps until `done`, at most kDrainLimitMs; false when it gave up.
    template <typename Done>
    bool DrainWait(const char* what, Done done);
    bool TypeHasFront() const { return (sides_ & 0x4) != 0; }
    bool TypeHasRear() const { return (sides_ & 0x8) != 0; }
    bool Bit(uint32_t mask) const { return (status_ & mask) != 0; }
    // Clears the feeder bits of the status copy that the inhibits ignore.
    void ApplyFeederInhibits();

    // The name of a state ("FEED_STATE_..."), "Invalid Feeding state" for any other value.
    const char* StateName(uint32_t state) const;

    IFeedingDevice& d_;
    FamilyFeedingStep* familyStep_ = nullptr;
    CDocumentBookkeeping& documents_;
    const FamilyTraits& family_;
    const StatusSignals& signals_;
    std::atomic<uint32_t> state_{kFeedIdle};
    char previousName_[200] = {};
    char newName_[200] = {};
    uint32_t status_ = 0;
    uint32_t ignoredLogged_ = 0;  // the feeder bits last logged as ignored
    bool oneDocument_ = false;
    bool doubleFeed_ = false;
    bool acquisitionSeen_ = false;
    bool feedFailure_ = false;
    bool fullPocket_ = false;
    bool limitReset_ = false;
    uint32_t feedingId_ = 0;
    // The document commanded to feed and not announced yet (0 none): should the run end first,
    // it ends with the run's error.
    uint32_t unannounced_ = 0;
    std::atomic<bool> runFed_{false};
    uint32_t bygoneWaitSteps_ = 0;
    uint32_t length_ = 0;
    uint32_t fedInRun_ = 0;
    int32_t expectedFront_ = 0;
    int32_t expectedRear_ = 0;
    uint32_t attempts_ = 0;
    uint64_t failedFeedTick_ = 0;
    uint32_t docType_ = 0;
    uint32_t previousDocType_ = 0xFFFFFFFF;
    uint32_t sides_ = 0;
    uint32_t handDropDelayMs_ = 0;
    uint64_t delayStart_ = 0;
    int32_t pocketCountdown_ = 0;
    uint64_t pocketWaitStart_ = 0;
    uint64_t stopSeenMs_ = 0;      // when a waiting state first saw the stop request; 0 none
    uint64_t feedDelayUntil_ = 0;  // the feeding delay before the next feed ends then; 0 none
    int32_t stopCountdown_ = 0;
    int32_t printerCountdown_ = 0;
};
