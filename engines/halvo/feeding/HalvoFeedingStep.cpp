// The Halvo feeding step.
//
// States and their transitions (STOP_FEEDING also follows a jam, the cover, an exception flag
// and every stopping exception):
//   START_FEEDING (2)       -> WAIT_PRINTER (printer on, print data for the run) / CHECK_FEEDING
//   CHECK_FEEDING (11)      -> WAIT_DOC_COMPLETED (a document still listed), STOP_FEEDING (stop
//                              asked or one document fed), WAIT_FEEDER (ready to feed)
//   WAIT_FEEDER (8)         -> DELAY_HAND_DROP / FEED_DOC (paper), STOP_FEEDING (stop asked)
//   DELAY_HAND_DROP (9)     -> FEED_DOC
//   FEED_DOC (4)            -> WAIT_FEED_DONE
//   WAIT_FEED_DONE (5)      -> WAIT_DOCPAUSED (fed, record made), CHECK_FEEDING (not fed)
//   WAIT_DOCPAUSED (19)     -> WAIT_IMAGE_TRANSFER_COMPLETE / WAIT_DS_OPTIONS / WAIT_SET_POCKET
//   WAIT_IMAGE_TRANSFER_COMPLETE (10) -> WAIT_DS_OPTIONS / WAIT_SET_POCKET
//   WAIT_DS_OPTIONS (20)    -> WAIT_PRINTER / WAIT_SET_POCKET
//   WAIT_PRINTER (12)       -> WAIT_SET_POCKET / CHECK_FEEDING, STOP_FEEDING without data
//   WAIT_SET_POCKET (1)     -> WAIT_DOCPAUSED (pause again) / WAIT_DOCINPOCKET
//   WAIT_DOCINPOCKET (18)   -> CHECK_FEEDING
//   WAIT_DOC_COMPLETED (21) -> CHECK_FEEDING
//   STOP_FEEDING (3)        -> IDLE (document list empty; the device goes OnLine)
#include "halvo/feeding/HalvoFeedingStep.h"

#include <cstdio>
#include <string>

#include "common/EventLogger.h"
#include "device/DeviceState.h"
#include "device/DocTypeParameters.h"
#include "device/DocumentBookkeeping.h"
#include "device/ErrorCodes.h"
#include "device/FeedingDevice.h"
#include "halvo/diag/HalvoDiagnostics.h"
#include "halvo/documents/HalvoPocketRules.h"
#include "halvo/feeding/HalvoFeedingDevice.h"
#include "halvo/protocol/HalvoCommands.h"
#include "halvo/protocol/StatusBits.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/BufferManager.h"
#include "pipeline/EventQueue.h"
#include "pipeline/USBPollingThread.h"
#include "platform/clock.h"
#include "print/FeedingPrinter.h"
#include "snmp/Snmp.h"

namespace halvo {

namespace {

constexpr uint32_t kFedBits = kStatusFed | kStatusCardAcquiring | kStatusCardFed;
constexpr uint32_t kJamBits = kStatusJam | kStatusSecondJam;
constexpr uint32_t kAcquisitionBits = kStatusAcquiring | kStatusCardAcquiring;
constexpr uint8_t kJamFeedFailure = 1;
constexpr uint8_t kJamMultipleFeed = 7;
constexpr uint32_t kFeedingPeriodMs = 25;
constexpr uint32_t kHandDropTickMs = 25;
// The next document waits while the pipeline holds this much: one side in an image buffer,
// two transfers queued or two sides unqueued.
constexpr ThrottleLimits kHalvoLimits{.busyImageBuffers = 1,
                                      .compressionEvents = 8,
                                      .transferEvents = 2,
                                      .expectedTransfers = 2,
                                      .bridgeEvents = 32,
                                      .micrBlocks = 6};
constexpr uint32_t kFirmwareEncoderHistory = 0x02000800;
// Trap types of the run's exceptions.
constexpr int32_t kTrapJam = 4, kTrapCover = 7, kTrapMicr = 9, kTrapSetPocket = 6, kTrapLength = 17, kTrapPrinter = 18,
                  kTrapFranking = 22;
constexpr uint32_t kTrapFeedDone = 4;

double MsSince(uint64_t start) { return static_cast<double>(platform::GetClock().NowMs() - start); }

// The document's rear items: rear snippets for optical reading or a rear decision image.
bool RearItems(const DocumentRecord& record) {
    const HalvoDocumentPart* part = record.family.As<HalvoDocumentPart>();
    return (part && part->ocrSnippets[1] != 0) || record.decisionWanted[1];
}

}  // namespace

int32_t CHalvoFeedingStep::HalvoPaperErrorCode(uint8_t error) {
    switch (error) {
        case 2: return 4;
        case 3: return 2;
        case 4: return 3;
        case 6: return 6;
        default: return 1;
    }
}

ThrottleLimits CHalvoFeedingStep::BranchLimits() { return kHalvoLimits; }

uint32_t CHalvoFeedingStep::State() const { return d_.Feeding().State(); }

// A stop once begun is not undone: a state's own transition after an exception that stopped
// the run (a software overload on the way) leaves it stopping.
void CHalvoFeedingStep::SetState(uint32_t state, int line) {
    if (State() == kFeedStopFeeding && state != kFeedIdle) return;
    d_.Feeding().SetFeedingState(state, line);
}

bool CHalvoFeedingStep::FrontTransferred() const {
    const uint32_t id = d_.Feeding().imageTransferredId;
    return id != 0 && id == d_.Feeding().currentId;
}

void CHalvoFeedingStep::BeginRun(bool oneDocument) {
    CFeedingStateMachine& m = d_.Feeding();
    m.printerFailure = false;
    m.imageAbort = false;
    m.micrException = false;
    m.micrExceptionId = 0;
    multipleFeed_ = false;
    oneDocument_ = oneDocument;
    SetState(kFeedStartFeeding, __LINE__);
    fedInRun_ = 0;
    frontCount_ = rearCount_ = 0;
    m.stopRequest = false;
    m.stopFromOtherThread = 0;
    acquisitionSeen_ = false;
    unannounced_ = 0;
}

void CHalvoFeedingStep::RestartFeedingCycle() {
    SetState(fedInRun_ ? kFeedWaitSetPocket : kFeedCheckFeeding, __LINE__);
}

CHalvoFeedingStep::Outcome CHalvoFeedingStep::Fail(uint32_t code, const char* logLine, uint32_t documentId) {
    LOG_LINE(d_.Core().LogSerial(), LOG_ERROR, "%s", logLine);
    d_.Core().ReportException(code, documentId, -1, nullptr);
    // The scanner is taken for lost next: its feeder takes nothing more.
    d_.Commands().EnableFeeder(0);
    return Outcome::Fail;
}

int CHalvoFeedingStep::Step() {
    if (!d_.Feeding().ReadStepStatus(&status_)) return 0;
    if (Bit(kAcquisitionBits)) acquisitionSeen_ = true;
    Franking();
    JamAndLid();
    ExceptionFlags();
    switch (StateWork()) {
        case Outcome::Fail: return 0;
        case Outcome::Done: return 1;
        case Outcome::Continue: break;
    }
    return HandOver();
}

void CHalvoFeedingStep::Franking() {
    if (Bit(kStatusFrankingTimeout)) {
        d_.SignalException(kFrankingFailed, d_.Feeding().currentId, kTrapFranking, "Feeding Franking timeout");
        LOG_LINE(d_.Core().LogSerial(), LOG_ERROR, "-Feeding Franking timeout");
    }
    if (Bit(kStatusFrankingDetected)) LOG_LINE(d_.Core().LogSerial(), LOG_MESS, "-Feeding Franking detected");
}

void CHalvoFeedingStep::JamAndLid() {
    IFeedingDevice& core = d_.Core();
    CFeedingStateMachine& m = d_.Feeding();
    const uint32_t tag = core.LogSerial();
    if (Bit(kJamBits)) {
        d_.Commands().EnableFeeder(0);
        const CHalvoReadings::JamDetails jam = d_.ReadJam();
        if (jam.error == kJamMultipleFeed) {
            multipleFeed_ = true;
            LOG_LINE(tag, LOG_ERROR, "-Feeding Multiple feed error detected");
        } else if (jam.error == kJamFeedFailure) {
            LOG_LINE(tag, LOG_ERROR, "-Feeding failed");
        } else if (!m.errorStop) {
            // A jam is reported once: its bit can still be set at the next step.
            m.errorStop = true;
            SetState(kFeedStopFeeding, __LINE__);
            LOG_LINE(tag, LOG_ERROR, "-Feeding JAM detected");
            if (CSnmp* snmp = core.Snmp()) {
                int32_t error = 0;
                const uint32_t type = d_.RunSettings().snmpType;
                snmp->SnmpSendJamTrap(&core.SnmpSubject(), type, m.nextId, &error);
                snmp->SnmpSendPaperErrorTrap(&core.SnmpSubject(), type, PaperErrorCode(jam.error), jam.sensor, &error);
            }
            // The jam names a document the scanner took and never reported fed: no record of it
            // exists to end with the run.
            const uint32_t jammed = unannounced_ && !core.DocumentEnded(unannounced_) ? unannounced_ : 0;
            if (jammed) m.nextId = jammed + 1;
            core.ReportException(kDeviceErrorSorterErrorPending, jammed, -1, nullptr);
            core.SaveMotorHistory(m.currentId);
        }
    } else if (Bit(kStatusCover) && State() != kFeedStopFeeding) {
        SetState(kFeedStopFeeding, __LINE__);
        core.ReportException(kDeviceErrorCoverOpened, 0, kTrapCover, CoverText());
        if (fedInRun_ && d_.Bookkeeping().Table().Count()) m.errorStop = true;
    } else if (!Bit(kStatusCover) && FamilyStatusStops()) {
        if (fedInRun_ && d_.Bookkeeping().Table().Count()) m.errorStop = true;
    }
}

void CHalvoFeedingStep::ExceptionFlags() {
    CFeedingStateMachine& m = d_.Feeding();
    if (!m.imageAbort && !m.micrException && !multipleFeed_) return;
    switch (State()) {
        case kFeedWaitSetPocket:
        case kFeedStopFeeding:
        case kFeedWaitFeedDone:
        case kFeedWaitImageTransferComplete:
        case kFeedWaitDocInPocket:
        case kFeedWaitDocPaused:
        case kFeedWaitDsOptions: return;
        case kFeedWaitPrinter:
            if (!d_.RunSettings().perDocumentPrinting) SetState(kFeedStopFeeding, __LINE__);
            return;
        default: break;
    }
    const uint32_t tag = d_.Core().LogSerial();
    if (m.micrException) {
        const uint32_t id = m.micrExceptionId;
        char text[64];
        std::snprintf(text, sizeof text, "MICR Exception ID %u", id);
        LOG_LINE(tag, LOG_ERROR, "-%s", text);
        d_.Core().ReportException(kDeviceErrorMicr, id, kTrapMicr, text);
    }
    if (multipleFeed_) {
        m.errorStop = true;
        d_.Core().ReportException(kDeviceErrorSorterErrorPending, 0, kTrapJam, "Multiple feed attempt");
        LOG_LINE(tag, LOG_ERROR, "-Feeding Multiple feed attempt error (%u)",
                 d_.Bookkeeping().Table().Count() == 0 ? 1u : 0u);
    }
    SetState(kFeedStopFeeding, __LINE__);
}

CHalvoFeedingStep::Outcome CHalvoFeedingStep::StateWork() {
    switch (State()) {
        case kFeedStartFeeding: return StartFeeding();
        case kFeedCheckFeeding: CheckFeeding(); break;
        case kFeedWaitFeeder: return WaitFeeder();
        case kFeedDelayHandDrop:
            if (platform::GetClock().NowMs() - delayStart_ >= handDropMs_) {
                LOG_LINE(d_.Core().LogSerial(), LOG_MESS, "-Feeding HAND DROP Delay elapsed: Dly %u, Tick %u, %u",
                         handDropMs_, static_cast<unsigned>(delayStart_), GetTickCount());
                SetState(kFeedFeedDoc, __LINE__);
            }
            break;
        case kFeedFeedDoc: return FeedDoc();
        case kFeedWaitFeedDone: return WaitFeedDone();
        case kFeedWaitDocPaused: WaitDocPaused(); break;
        case kFeedWaitImageTransferComplete: WaitImageTransfer(); break;
        case kFeedWaitDsOptions: WaitDsOptions(); break;
        case kFeedWaitPrinter: return WaitPrinter();
        case kFeedWaitSetPocket: return WaitSetPocket();
        case kFeedWaitDocInPocket: WaitDocInPocket(); break;
        case kFeedWaitDocCompleted:
            if (d_.Core().LiveDocumentCount() == 0) {
                LOG_LINE(d_.Core().LogSerial(), LOG_MESS, "-Feeding Doc completed");
                SetState(kFeedCheckFeeding, __LINE__);
            }
            break;
        case kFeedStopFeeding: return StopFeeding();
        default: break;
    }
    return Outcome::Continue;
}

CHalvoFeedingStep::Outcome CHalvoFeedingStep::StartFeeding() {
    CFeedingStateMachine& m = d_.Feeding();
    d_.Core().SetDocTypesProcessing();
    processing_ = d_.BeginDocProcessing();
    if (!d_.SendRunOperationsFlags(&processing_, 1, 1, 1))
        return Fail(kDeviceErrorFeedDocument, "-SendOperationsFlags failed");
    m.pocket = 1;
    m.pocketSet = false;
    m.downstreamComplete = false;
    m.currentId = 0;
    length_ = 0;
    inPocketId_ = 0;
    m.micrPending = false;
    m.imageTransferredId = 0;
    d_.Bookkeeping().Table().Clear(d_.Core().LogSerial());
    const HalvoRunSettings run = d_.RunSettings();
    SetState(run.printerEnabled && !run.perDocumentPrinting ? kFeedWaitPrinter : kFeedCheckFeeding, __LINE__);
    return Outcome::Continue;
}

void CHalvoFeedingStep::SelectDocumentType(uint32_t docType) {
    docType_ = docType;
    if (d_.SelectDocumentType(docType)) processing_ = d_.BeginDocProcessing();
}

bool CHalvoFeedingStep::Throttled() {
    PipelineLoad load = d_.CurrentPipelineLoad(Flag(kDocFront) || Flag(kDocRear));
    load.limits = PipelineLimits();
    load.cardTrueColour = processing_.trueColour;
    load.expectedFront = static_cast<uint32_t>(frontCount_);
    load.expectedRear = static_cast<uint32_t>(rearCount_);
    std::string why;
    if (!PipelineIsBehind(load, &why)) return false;
    LOG_LINE(d_.Core().LogSerial(), LOG_MESS, "%s", why.c_str());
    return true;
}

void CHalvoFeedingStep::CheckFeeding() {
    IFeedingDevice& core = d_.Core();
    CFeedingStateMachine& m = d_.Feeding();
    const uint32_t tag = core.LogSerial();
    // A document that an exception ended is not waited for: the end of the run frees it.
    if (core.LiveDocumentCount()) {
        LOG_LINE(tag, LOG_MESS, "-Feeding Prev Doc still processing");
        SetState(kFeedWaitDocCompleted, __LINE__);
        return;
    }
    core.TraceFwLogInfo();
    if (fedInRun_) {
        if (m.stopRequest || oneDocument_) {
            LOG_LINE(tag, LOG_MESS, "-Feeding stop request : Stop %u One %u State %u", m.stopRequest ? 1u : 0u,
                     oneDocument_ ? 1u : 0u, State());
            m.stopRequest = false;
            SetState(kFeedStopFeeding, __LINE__);
            return;
        }
        if (Throttled()) return;
        core.SaveMotorHistory(m.currentId);
    }
    handDropMs_ = d_.RunSettings().handDropTicks * kHandDropTickMs;
    SetState(kFeedWaitFeeder, __LINE__);
    core.SetPollingPeriod(kFeedingPeriodMs);
    LOG_LINE(tag, LOG_MESS, "-Feeding HAND DROP : Dly %u, Polling %u", handDropMs_, kFeedingPeriodMs);
}

CHalvoFeedingStep::Outcome CHalvoFeedingStep::WaitFeeder() {
    CFeedingStateMachine& m = d_.Feeding();
    const uint32_t tag = d_.Core().LogSerial();
    if (m.stopRequest) {
        m.stopRequest = false;
        LOG_LINE(tag, LOG_MESS, "-Feeding stop request : Stop %u Full %u State %u", 1u, 0u, State());
        SetState(kFeedStopFeeding, __LINE__);
        return Outcome::Continue;
    }
    const bool cheque = Bit(kStatusIdle) && Bit(kStatusDocumentInFeeder);
    const bool card = Bit(kStatusIdle) && Bit(kStatusCardInFeeder) && !Bit(kStatusCardAcquiring);
    if (!cheque && !card) return Outcome::Continue;
    docType_ = Bit(kStatusCardInFeeder) ? kDocTypeCard : kDocTypeCheque;
    if (docType_ == kDocTypeCard) handDropMs_ = 0;
    LOG_LINE(tag, LOG_MESS, "-Feeding Doc detected: Type %u (Cards enable %u, State %u)", docType_, 1u, State());
    SelectDocumentType(docType_);
    if (!d_.SendRunOperationsFlags(&processing_, 1, 1, 1))
        return Fail(kDeviceErrorFeedDocument, "-SendOperationsFlags failed");
    if (handDropMs_) {
        delayStart_ = platform::GetClock().NowMs();
        SetState(kFeedDelayHandDrop, __LINE__);
    } else {
        SetState(kFeedFeedDoc, __LINE__);
    }
    return Outcome::Continue;
}

CHalvoFeedingStep::Outcome CHalvoFeedingStep::FeedDoc() {
    CFeedingStateMachine& m = d_.Feeding();
    const HalvoRunSettings run = d_.RunSettings();
    m.pocket =
        PresetPocket(run.pockets, run.perDocumentPrinting, Flag(kDocFrontOcr) || Flag(kDocRearOcr) || run.micrOcr);
    m.imageTransferredId = 0;
    m.micrPending = false;
    if (run.feedingDelaySeconds) Sleep(run.feedingDelaySeconds * 1000);
    // The default motor selection with its words cleared; the encoder history where the
    // firmware keeps one.
    LOG_LINE(d_.Core().LogSerial(), LOG_TRACE, "-Feeding motor words (0, 0, 0, 0) Encoder history %u",
             run.saveEncoderHistory && d_.Core().FirmwareVersion() >= kFirmwareEncoderHistory ? 1u : 0u);
    if (!d_.Diagnostics().UpdateMotorControlParams(0))
        return Fail(kDeviceErrorFeedDocument, "-UpdateMotorControlParams failed");
    if (!d_.Commands().SendPause(1, nullptr)) return Fail(kDeviceErrorFeedDocument, "-SendPause failed");
    if (!d_.Commands().EnableFeeder(1)) return Fail(kDeviceErrorFeedDocument, "-EnableFeeder failed");
    feedStart_ = platform::GetClock().NowMs();
    feederDisabled_ = feedFailed_ = false;
    unannounced_ = m.nextId;
    SetState(kFeedWaitFeedDone, __LINE__);
    return Outcome::Continue;
}

CHalvoFeedingStep::Outcome CHalvoFeedingStep::WaitFeedDone() {
    IFeedingDevice& core = d_.Core();
    const uint32_t tag = core.LogSerial();
    core.SetPollingPeriod(CUSBPollingThread::kMinimumPeriodMs);
    if (feederDisabled_) return NewDocument();
    if (Bit(kFedBits)) {
        ++fedInRun_;
        if (!processing_.trueColour) {
            if (Flag(kDocFront)) ++frontCount_;
            if (Flag(kDocRear)) ++rearCount_;
            LOG_LINE(tag, LOG_MESS, "-Feeding ID %u IMGS (%u,%u)", d_.Feeding().nextId.load(), frontCount_, rearCount_);
        }
        if (!d_.Commands().EnableFeeder(0)) return Fail(kDeviceErrorUsbCommunication, "-EnableFeeder failed");
        feederDisabled_ = true;
        return NewDocument();
    }
    const bool card = docType_ == kDocTypeCard;
    if (Bit(card ? kStatusCardInFeeder : kStatusDocumentInFeeder)) {
        // The Part's wait for the document to leave the feeder has no end of its own: a feed
        // that never comes gives the run up.
        if (platform::GetClock().NowMs() - feedStart_ >= kFeedDoneLimitMs) {
            LOG_LINE(tag, LOG_ERROR, "-Feeding feed not done after %u ms: given up", kFeedDoneLimitMs);
            unannounced_ = 0;
            d_.Commands().EnableFeeder(0);
            SetState(kFeedStopFeeding, __LINE__);
            core.ReportException(kDeviceErrorFeedDoneTimeout, 0, kTrapFeedDone, "Feeding: Feed done timeout");
        }
        return Outcome::Continue;
    }
    if (card) {
        LOG_LINE(tag, LOG_ERROR, "-CARD Feed failure");
        unannounced_ = 0;
        d_.Commands().EnableFeeder(0);
        SetState(kFeedCheckFeeding, __LINE__);
        return Outcome::Continue;
    }
    // The feed took nothing: no document is made of it, however long the feeder takes to be
    // idle again.
    if (!feedFailed_) {
        LOG_LINE(tag, LOG_ERROR, "-CHECK Feed failure");
        unannounced_ = 0;
        d_.Commands().EnableFeeder(0);
        feedFailed_ = true;
    }
    if (Bit(kStatusIdle)) {
        feedFailed_ = false;
        SetState(kFeedCheckFeeding, __LINE__);
    } else if (platform::GetClock().NowMs() - feedStart_ >= kFeedDoneLimitMs) {
        LOG_LINE(tag, LOG_ERROR, "-Feeding track not idle after a feed failure (%u ms): given up", kFeedDoneLimitMs);
        feedFailed_ = false;
        SetState(kFeedStopFeeding, __LINE__);
        core.ReportException(kDeviceErrorFeedDoneTimeout, 0, kTrapFeedDone, "Feeding: Feed done timeout");
    }
    return Outcome::Continue;
}

CHalvoFeedingStep::Outcome CHalvoFeedingStep::NewDocument() {
    IFeedingDevice& core = d_.Core();
    CFeedingStateMachine& m = d_.Feeding();
    CDocumentBookkeeping& documents = d_.Bookkeeping();
    const uint32_t tag = core.LogSerial();
    const uint32_t id = m.nextId;
    m.currentId = id;
    transferId_ = inPocketId_ = id;
    length_ = 0;
    if (const uint32_t fedType = FedDocumentType(docType_); fedType != docType_) SelectDocumentType(fedType);
    {
        CDocumentTable::Hold hold(documents.Table());
        if (!hold.Find(id)) {
            if (!core.CreateNewDoc(id, docType_)) {
                LOG_LINE(tag, LOG_ERROR, "-OVERLOAD : CreateNewDoc ID %u", id);
                core.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
                return Outcome::Continue;
            }
        }
    }
    m.nextId = id + 1;
    feederDisabled_ = false;
    unannounced_ = 0;
    core.PostBridgeEvent(CBridgeThread::kNewDocument, id, nullptr);
    LOG_LINE(tag, LOG_MESS, "-NEWDOC ID %u", id);
    d_.Bookkeeping().Pockets().IsUpStreamCompleted(id);
    if (docType_ == kDocTypeCard && core.CurrentParameters().MicrEnable) {
        documents.Codelines().SetMICRCodeline(id, "", 'V');
        documents.Codelines().CompleteMICR(id);
        core.PostBridgeEvent(CBridgeThread::kMicrAvailable, id, nullptr);
        LOG_LINE(tag, LOG_MESS, "-MICR ID %u (Card)", id);
    }
    SetState(kFeedWaitDocPaused, __LINE__);
    return Outcome::Continue;
}

void CHalvoFeedingStep::WaitDocPaused() {
    IFeedingDevice& core = d_.Core();
    CFeedingStateMachine& m = d_.Feeding();
    CDocumentBookkeeping& documents = d_.Bookkeeping();
    DocumentRecord record;
    if (!m.CurrentRecord(&record)) return;
    if (!Bit(kStatusPaused)) return;
    const uint32_t pauses = documents.Progress().CountPause(record.id);
    LOG_LINE(core.LogSerial(), LOG_MESS, "-Feeding Pause detected ID %u Cnt %u", record.id, pauses);
    const HalvoDocumentPart* part = record.family.As<HalvoDocumentPart>();
    const bool rearItems = RearItems(record);
    if (pauses == 1) {
        if (Flag(kDocFront) && Flag(kDocRear) && part && !part->frontSecondPass && !FrontTransferred()) {
            SetState(kFeedWaitImageTransferComplete, __LINE__);
        } else {
            SetState(kFeedWaitDsOptions, __LINE__);
            if (rearItems) core.SetDownstreamComplete();
        }
    } else {
        SetState(rearItems ? kFeedWaitDsOptions : kFeedWaitSetPocket, __LINE__);
    }
    {
        CDocumentTable::Hold hold(documents.Table());
        if (DocumentRecord* r = hold.Find(record.id))
            if (HalvoDocumentPart* p = r->family.As<HalvoDocumentPart>()) p->paused = true;
    }
    d_.Bookkeeping().Pockets().IsUpStreamCompleted(record.id);
}

void CHalvoFeedingStep::WaitImageTransfer() {
    IFeedingDevice& core = d_.Core();
    CFeedingStateMachine& m = d_.Feeding();
    // A document that has ended has no images on their way.
    if (!FrontTransferred() && !d_.Core().DocumentEnded(m.currentId)) return;
    DocumentRecord record;
    if (!m.CurrentRecord(&record)) return;
    LOG_LINE(core.LogSerial(), LOG_MESS, "-Feeding ImgTransfer complete ID %u Cnt %u Pkt %u", record.id, record.pauses,
             static_cast<unsigned>(record.pocket));
    if (record.pauses == 1) {
        SetState(kFeedWaitDsOptions, __LINE__);
        if (RearItems(record)) core.SetDownstreamComplete();
    } else {
        SetState(kFeedWaitSetPocket, __LINE__);
    }
}

void CHalvoFeedingStep::WaitDsOptions() {
    IFeedingDevice& core = d_.Core();
    CFeedingStateMachine& m = d_.Feeding();
    // The bridge thread delivers nothing more of a document that has ended.
    if (!m.downstreamComplete.exchange(false) && !core.DocumentEnded(m.currentId)) return;
    DocumentRecord record;
    if (!m.CurrentRecord(&record)) return;
    LOG_LINE(core.LogSerial(), LOG_MESS, "-Feeding Downstream complete ID %u Cnt %u", record.id, record.pauses);
    if (record.pauses <= 1) {
        if (record.docType != kDocTypeCard && RearItems(record))
            d_.Bookkeeping().Pockets().SetPocketData(record.id, 0, 0);
        const HalvoRunSettings run = d_.RunSettings();
        SetState(
            run.printerEnabled && (!oneDocument_ || run.perDocumentPrinting) ? kFeedWaitPrinter : kFeedWaitSetPocket,
            __LINE__);
    } else {
        SetState(kFeedWaitSetPocket, __LINE__);
    }
}

CHalvoFeedingStep::Outcome CHalvoFeedingStep::WaitPrinter() {
    IFeedingDevice& core = d_.Core();
    CFeedingStateMachine& m = d_.Feeding();
    const uint32_t tag = core.LogSerial();
    const HalvoRunSettings run = d_.RunSettings();
    print::IFeedingPrinter& printer = core.Printer();
    if (printer.TakeDataReady()) {
        core.SetPollingPeriod(CUSBPollingThread::kMinimumPeriodMs);
        uint32_t flags = 0;
        const uint32_t id = run.virtualEndorsement && !run.perDocumentPrinting ? 0 : m.currentId.load();
        if (printer.SendNextJob(false, id, &flags) != print::JobSending::Sent) {
            m.printerFailure = true;
            char text[64];
            std::snprintf(text, sizeof text, "PRINTER data transfer failed. Enable %d", run.printerEnabled ? 1 : 0);
            LOG_LINE(tag, LOG_ERROR, "-%s", text);
            SetState(kFeedStopFeeding, __LINE__);
            core.ReportException(kDeviceErrorPrinterSequence, 0, kTrapPrinter, text);
            return Outcome::Continue;
        }
        LOG_LINE(tag, LOG_MESS, "-PRINTER ID %u Data sent (0x%08x)", m.nextId.load(), flags);
        RestartFeedingCycle();
        return Outcome::Continue;
    }
    if (run.perDocumentPrinting || fedInRun_) return Outcome::Continue;
    char text[80];
    std::snprintf(text, sizeof text, "Missing PRINTER data on FIRST DOC Enable %d Sent %d", run.printerEnabled ? 1 : 0,
                  0);
    LOG_LINE(tag, LOG_ERROR, "-%s", text);
    SetState(kFeedStopFeeding, __LINE__);
    core.ReportException(kDeviceErrorPrinterSequence, 0, kTrapPrinter, text);
    return Outcome::Continue;
}

void CHalvoFeedingStep::FrankingLimits(uint32_t id, bool firstPause) {
    CDocumentBookkeeping& documents = d_.Bookkeeping();
    const HalvoRunSettings run = d_.RunSettings();
    bool failed = false, missing = false;
    std::string failure;
    {
        CDocumentTable::Hold hold(documents.Table());
        DocumentRecord* r = hold.Find(id);
        HalvoDocumentPart* part = r ? r->family.As<HalvoDocumentPart>() : nullptr;
        if (!r || !part) return;
        const bool rearItems = RearItems(*r);
        const bool required = processing_.part.frontSecondPass;
        if (!firstPause && !rearItems) return;
        if (r->frankingEnabled && !part->frankingComputed) {
            FrankingGeometry g;
            g.length = r->length;
            g.position = r->frankingPosition;
            g.frankingLength = run.franking.lengthMm;
            g.extraLength = run.franking.extraLengthMm;
            g.minimumPosition = run.franking.sensorToFrankingMm;
            g.divisor = run.franking.stepMm;
            g.alignment = r->frankingAlignment;
            const halvo::FrankingLimits limits = ComputeFrankingLimits(g, firstPause);
            frankingStart_ = limits.start;
            frankingStop_ = limits.stop;
            if (limits.ok) {
                part->frankingComputed = true;
                LOG_LINE(d_.Core().LogSerial(), LOG_MESS, "-Feeding FRANKING limits: Start %u Stop %u", limits.start,
                         limits.stop);
            } else {
                r->frankingEnabled = false;
                part->frankingComputed = false;
                failed = true;
                failure = limits.failure;
            }
        } else if (!r->frankingEnabled && required && (!firstPause || !rearItems)) {
            frankingStart_ = frankingStop_ = 0xFFFFFFFF;
            part->frankingComputed = false;
            missing = true;
        }
    }
    if (failed) {
        LOG_LINE(d_.Core().LogSerial(), LOG_ERROR, "-%s", failure.c_str());
        d_.SignalException(kFrankingFailed, id, kTrapFranking, failure.c_str());
    } else if (missing) {
        LOG_LINE(d_.Core().LogSerial(), LOG_ERROR, "-Feeding Franking missing");
        d_.SignalException(kFrankingMissing, id, kTrapFranking, "Feeding Franking missing");
    }
}

CHalvoFeedingStep::Outcome CHalvoFeedingStep::WaitSetPocket() {
    IFeedingDevice& core = d_.Core();
    CFeedingStateMachine& m = d_.Feeding();
    CDocumentBookkeeping& documents = d_.Bookkeeping();
    const uint32_t tag = core.LogSerial();
    if (!m.pocketSet) {
        // The host is asked nothing more of a document that has ended (an exception named it):
        // no pocket comes for it, and the run stops with it at its pause.
        if (core.DocumentEnded(m.currentId)) {
            LOG_LINE(tag, LOG_ERROR, "-Feeding ID %u ended before its pocket was set", m.currentId.load());
            SetState(kFeedStopFeeding, __LINE__);
        }
        return Outcome::Continue;
    }
    m.pocketSet = false;
    core.SetPollingPeriod(CUSBPollingThread::kMinimumPeriodMs);
    const uint32_t id = m.pocketId;
    DocumentRecord record;
    if (!documents.Table().Copy(id, &record)) {
        LOG_LINE(tag, LOG_ERROR, "-Feeding OVERLOAD Start/Stop SendPocket ID %u", id);
        core.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return Outcome::Continue;
    }
    LOG_LINE(tag, LOG_MESS, "-Feeding SetPocket complete ID %u Cnt %u Pkt %u", id, record.pauses,
             static_cast<unsigned>(record.pocket));
    const bool firstPause = record.pauses <= 1;
    FrankingLimits(id, firstPause);
    documents.Table().Copy(id, &record);
    PocketCase c;
    c.pocket = record.pocket;
    c.firstPause = firstPause;
    c.rearImage = Flag(kDocRear);
    c.frankingEnabled = record.frankingEnabled;
    c.frankingRequired = processing_.part.frontSecondPass;
    const PocketCommands p = CommandsForPocket(c);
    LOG_LINE(tag, LOG_TRACE, "-Feeding ID %u motor words (%u, %u) Alternate %u", id, p.motorWords[0], p.motorWords[1],
             p.alternateMotor ? 1u : 0u);
    bool sent = !p.updateMotor || d_.Diagnostics().UpdateMotorControlParams(0);
    if (p.clearPaused) {
        CDocumentTable::Hold hold(documents.Table());
        if (DocumentRecord* r = hold.Find(id))
            if (HalvoDocumentPart* part = r->family.As<HalvoDocumentPart>()) part->paused = false;
    }
    if (sent && p.pause >= 0) sent = d_.Commands().SendPause(static_cast<uint32_t>(p.pause), nullptr) != 0;
    if (sent) sent = core.SendPostAcquisitionCommand(p.command, record.frankingEnabled ? 1 : 0, 0, id) != 0;
    if (!sent) return Fail(kDeviceErrorSetPocket, "-Feeding pocket commands failed", id);
    documents.Pockets().SetDocPocketProcessed(id);
    if (m.imageAbort) {
        SetState(kFeedStopFeeding, __LINE__);
        return Outcome::Continue;
    }
    SetState(record.pocket < 1 ? kFeedWaitDocPaused : kFeedWaitDocInPocket, __LINE__);
    return Outcome::Continue;
}

void CHalvoFeedingStep::WaitDocInPocket() {
    if (!Bit(kStatusInPocket)) return;
    // The first arrival posts the document-in-pocket event, after which the bridge thread
    // completes the document; a document not listed is a software overload.
    d_.Bookkeeping().Pockets().DocumentInPocket(inPocketId_);
    SetState(kFeedCheckFeeding, __LINE__);
}

void CHalvoFeedingStep::DrainBeforeStop() {
    CFeedingStateMachine& m = d_.Feeding();
    IFeedingDevice& core = d_.Core();
    if (!m.DrainWorkers()) return;
    if (m.errorStop || m.micrException || m.imageAbort || m.printerFailure) return;
    LOG_LINE(core.LogSerial(), LOG_MESS, "-Feeding Waiting for Docs");
    // The documents still listed end through their bridge events; their wait has a limit.
    for (uint32_t i = 0; i < CFeedingStateMachine::kDocsWaitSteps && core.LiveDocumentCount(); ++i) Sleep(10);
}

CHalvoFeedingStep::Outcome CHalvoFeedingStep::StopFeeding() {
    IFeedingDevice& core = d_.Core();
    CFeedingStateMachine& m = d_.Feeding();
    const uint32_t tag = core.LogSerial();
    const uint32_t listed = d_.Bookkeeping().Table().Count();
    const bool allEnded = listed >= 1 && core.LiveDocumentCount() == 0;
    if (m.errorStop || m.micrException || m.StopCountdown() == 0 || allEnded) {
        DrainBeforeStop();
        core.KillDocuments(true, 0);
    }
    if (d_.Bookkeeping().Table().Count()) {
        m.CountDownStop();
        return Outcome::Continue;
    }
    d_.Commands().EnableFeeder(0);
    d_.SendRunOperationsFlags(nullptr, 0, 1, 1);
    core.Printer().ResetPrinterSequence(__LINE__);
    if (fedInRun_) {
        if (CSnmp* snmp = core.Snmp()) {
            int32_t error = 0;
            snmp->SnmpCheckSummaryTrap(&core.SnmpSubject(), d_.RunSettings().snmpType, &error, 0);
        }
    }
    SetState(kFeedIdle, __LINE__);
    acquisitionSeen_ = false;
    core.BufferManager().FreeBuffers();
    // A buffer a worker still holds stays committed past the pool's release: none once drained.
    core.GetBufferManagerInputLevel();
    core.TraceFwLogInfo();
    core.SetDeviceState(kDeviceStateOnLine, __LINE__, 1);
    LOG_LINE(tag, LOG_MESS, "-FEEDING STOPPED");
    return Outcome::Done;
}

int CHalvoFeedingStep::HandOver() {
    IFeedingDevice& core = d_.Core();
    CFeedingStateMachine& m = d_.Feeding();
    CDocumentBookkeeping& documents = d_.Bookkeeping();
    const uint32_t tag = core.LogSerial();
    if (Bit(kStatusLengthReady)) {
        core.SetPollingPeriod(CUSBPollingThread::kMinimumPeriodMs);
        const uint64_t start = platform::GetClock().NowMs();
        uint32_t length = 0;
        const uint32_t id = m.currentId;
        CDocumentTable::Hold hold(documents.Table());
        DocumentRecord* r = hold.Find(id);
        if (!r) {
            LOG_LINE(tag, LOG_ERROR, "-OVERLOAD : DocLen ID %u", id);
            core.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        } else if (r->length == 0) {
            if (!d_.ReadLength(id, &length)) {
                core.ReportException(kDeviceErrorLastDocumentId, 0, kTrapLength, "Get Doc length Error");
                return 0;
            }
            LOG_LINE(tag, LOG_MESS, "-DocLen ID %u", id);
            r->length = length;
            length_ = length;
            LOG_LINE(tag, LOG_MESS, "-Length ID %u is %u mm (%.0f ms)", id, length, MsSince(start));
            d_.Bookkeeping().Pockets().IsUpStreamCompleted(id);
        }
    }
    if (!core.MICRTransfer()) return 0;
    if (Flag(kDocFront) && Bit(kStatusFrontReady)) {
        uint32_t count = 0, expectation = 0;
        documents.Progress().ReturnTransferCnt(transferId_, 1, &count, &expectation);
        if (processing_.part.frontSecondPass && count > 0)
            LOG_LINE(tag, LOG_MESS, "-Feeding Franked image ready ID %u", transferId_);
        // A device that reads both sides in one transfer takes the front with the rear's.
        if (core.GetTransferMode() != 2) {
            core.TransferQueue().Put(1, transferId_, reinterpret_cast<void*>(uintptr_t{1}));
            if (frontCount_ > 0) --frontCount_;
            LOG_LINE(tag, LOG_EVENT, "-Feeding TRASF ID %u Front (0x%08x, %d)", transferId_, status_, frontCount_);
        }
    }
    if (Flag(kDocRear) && Bit(kStatusRearReady)) {
        core.TransferQueue().Put(1, transferId_, nullptr);
        if (rearCount_ > 0) --rearCount_;
        LOG_LINE(tag, LOG_EVENT, "-Feeding TRASF ID %u Rear (0x%08x, %d)", transferId_, status_, rearCount_);
    }
    return 1;
}

}  // namespace halvo
