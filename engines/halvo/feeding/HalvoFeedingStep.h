// The Halvo feeding step: while the device feeds, each polling step reads the scanner's status
// once, reacts to its franking, jam, cover and exception bits, does the work of the feeding
// state (one document at a time: wait for paper, feed it with the feeder enable, follow it to
// the decision pause, send it on with the post-acquisition command the host's pocket makes,
// wait for it in its pocket), then reads the document's length, hands the magnetic signal on
// and queues the sides the scanner has ready for the transfer thread. The states, their change
// log and the words other threads write are the framework's feeding machine's.
#pragma once

#include <cstdint>

#include "device/FeedingStateMachine.h"
#include "halvo/documents/HalvoDocProcessing.h"
#include "pipeline/PipelineThrottle.h"

namespace halvo {

class HalvoFeedingDevice;

class CHalvoFeedingStep : public FamilyFeedingStep {
public:
    // A document that does not leave the feeder within this long after its feed gives up the
    // run with a feed-done time-out.
    static constexpr uint32_t kFeedDoneLimitMs = 10000;
    // At most this many steps in STOP_FEEDING before the documents still listed are given up.
    static constexpr int32_t kStopSteps = 500;

    explicit CHalvoFeedingStep(HalvoFeedingDevice& device) : d_(device) {}
    CHalvoFeedingStep(const CHalvoFeedingStep&) = delete;
    CHalvoFeedingStep& operator=(const CHalvoFeedingStep&) = delete;
    virtual ~CHalvoFeedingStep() = default;

    int Step() override;
    // Prepares the run's words (StartFeeding): the machine goes to START_FEEDING.
    void BeginRun(bool oneDocument);
    // CHECK_FEEDING when no document was fed in this run, else WAIT_SET_POCKET.
    void RestartFeedingCycle();
    // The run's document processing (valid from START_FEEDING on).
    const DocProcessing& Processing() const { return processing_; }

protected:
    // What a scanner of the branch reads differently in its status word; each gives the Halvo
    // scanner's answer unless a family's step says otherwise.
    // The paper-error code of the SNMP jam trap for the jam's error byte.
    virtual int32_t PaperErrorCode(uint8_t error) const { return HalvoPaperErrorCode(error); }
    // The Halvo scanner's paper-error codes, which the branch's scanners share.
    static int32_t HalvoPaperErrorCode(uint8_t error);
    // The text of the open cover's exception.
    virtual const char* CoverText() const { return "Device LID closed"; }
    // Looked at when neither a jam nor the cover stopped the step: a reason of the family's own
    // in the status word to stop the run, which it reports; true when it stopped the run.
    virtual bool FamilyStatusStops() { return false; }
    // The type of the document just fed, given the type of the feeder it came from.
    virtual uint32_t FedDocumentType(uint32_t feederType) { return feederType; }
    // The fill levels at which the next document waits: the branch's unless a family's step
    // says otherwise.
    static ThrottleLimits BranchLimits();
    virtual ThrottleLimits PipelineLimits() const { return BranchLimits(); }

    HalvoFeedingDevice& Device() const { return d_; }
    bool Bit(uint32_t mask) const { return (status_ & mask) != 0; }
    uint32_t State() const;
    void SetState(uint32_t state, int line);

private:
    enum class Outcome { Continue, Fail, Done };

    void Franking();
    void JamAndLid();
    void ExceptionFlags();
    Outcome StateWork();
    Outcome StartFeeding();
    void CheckFeeding();
    Outcome WaitFeeder();
    Outcome FeedDoc();
    Outcome WaitFeedDone();
    Outcome NewDocument();
    void WaitDocPaused();
    void WaitImageTransfer();
    void WaitDsOptions();
    Outcome WaitPrinter();
    Outcome WaitSetPocket();
    void WaitDocInPocket();
    Outcome StopFeeding();
    void DrainBeforeStop();
    // The step fails with `code`, its log line first.
    Outcome Fail(uint32_t code, const char* logLine, uint32_t documentId = 0);
    // Steps 8 to 11: the length, the magnetic signal and the sides ready; 0 to fail the step.
    int HandOver();
    // The franking limits of the paused document at its pause; false when they failed.
    void FrankingLimits(uint32_t id, bool firstPause);
    // The type of the document found or fed made the run's: its parameters current, and the
    // run's processing derived from them where the device keeps parameters per type.
    void SelectDocumentType(uint32_t docType);
    bool Throttled();
    bool Flag(uint16_t flag) const { return (processing_.flags & flag) != 0; }
    bool FrontTransferred() const;

    HalvoFeedingDevice& d_;
    DocProcessing processing_;
    uint32_t status_ = 0;
    bool oneDocument_ = false;
    bool acquisitionSeen_ = false;
    bool multipleFeed_ = false;
    uint32_t fedInRun_ = 0;
    int32_t frontCount_ = 0;
    int32_t rearCount_ = 0;
    uint32_t docType_ = 0;
    uint32_t handDropMs_ = 0;
    uint64_t delayStart_ = 0;
    uint64_t feedStart_ = 0;
    bool feederDisabled_ = false;  // the fed document's feeder was disabled, its record not made yet
    bool feedFailed_ = false;      // the feed took nothing: the feeder was disabled, no record comes
    // The id of the document the feeder was enabled for until the scanner reports it fed: one
    // it took and jammed before its fed bit is still named, and the id is never given again.
    uint32_t unannounced_ = 0;
    uint32_t transferId_ = 0;
    uint32_t inPocketId_ = 0;
    uint32_t length_ = 0;
    uint32_t frankingStart_ = 0xFFFFFFFF;
    uint32_t frankingStop_ = 0xFFFFFFFF;
};

}  // namespace halvo
