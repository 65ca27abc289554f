// The feeding state machine.
//
// States and their transitions (STOP_FEEDING can follow the alarm and abort checks from most
// states; a software overload sets it from any state):
//   IDLE (0)                  nothing to do
//   START_FEEDING (2)         -> CHECK_FEEDING (printer off or per-document print) / WAIT_PRINTER
//   CHECK_FEEDING (11)        -> WAIT_DOC_COMPLETED (card with documents listed)
//                             -> WAIT_FEEDER_EMPTY (feeder limit with cheques waiting)
//                             -> STOP_FEEDING (full pocket, stop request, one-document run, hopper empty)
//                             -> WAIT_FEEDER (a document in a feeder, or hand drop)
//   WAIT_FEEDER (8)           -> DELAY_HAND_DROP / FEED_DOC (document chosen), STOP_FEEDING (stop, full)
//   DELAY_HAND_DROP (9)       -> FEED_DOC (delay elapsed)
//   FEED_DOC (4)              -> WAIT_FEED_DONE (feed command accepted, else the step fails)
//   WAIT_FEED_DONE (5)        -> FEED_PAUSE / STOP_FEEDING (feed failure with / without a retry left)
//                             -> CHECK_FEEDING (feeder empty, track idle, nothing fed)
//                             -> WAIT_PRINTER_DONE / WAIT_PRINTER (fed, printing)
//                             -> WAIT_SET_POCKET (fed, the host decides pockets)
//                             -> WAIT_IMAGE_TRANSFER_COMPLETE / CHECK_FEEDING (fed, pocket automatic)
//   FEED_PAUSE (16)           -> FEED_DOC (retry delay elapsed, track idle)
//   WAIT_SET_POCKET (1)       -> WAIT_DOCPAUSED / WAIT_DOC_COMPLETED / CHECK_FEEDING (pocket 0 / 2 / other)
//   WAIT_DOCPAUSED (19)       -> WAIT_IMAGE_TRANSFER_COMPLETE / WAIT_DS_OPTIONS / WAIT_SET_POCKET
//   WAIT_IMAGE_TRANSFER_COMPLETE (10) -> WAIT_DS_OPTIONS / WAIT_SET_POCKET (images transferred)
//   WAIT_DS_OPTIONS (20)      -> WAIT_PRINTER / WAIT_SET_POCKET (downstream complete)
//   WAIT_DOC_COMPLETED (21)   -> WAIT_PRINTER / CHECK_FEEDING (list empty, track idle)
//   WAIT_PRINTER (12)         -> SEND_PRINTER_AREA_BUFFER / after printing; STOP_FEEDING without data
//   WAIT_PRINTER_DONE (22)    -> SEND_PRINTER_AREA_BUFFER / WAIT_PRINTER / after printing
//   SEND_PRINTER_AREA_BUFFER (23) -> WAIT_PRINTER_DONE / WAIT_SET_POCKET / CHECK_FEEDING
//   WAIT_FEEDER_EMPTY (13)    -> STOP_FEEDING (cheque feeder emptied)
//   STOP_FEEDING (3)          -> IDLE (document list empty; the device goes OnLine)
//   14 and WAIT_DOCINPOCKET (18) are accepted and do nothing; 6, 7, 15 and 17 become IDLE.
#include "device/FeedingStateMachine.h"

#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/DeviceState.h"
#include "device/DocumentBookkeeping.h"
#include "device/DocumentRecord.h"
#include "device/FeedingDevice.h"
#include "framework/FamilyTraits.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/BufferManager.h"
#include "pipeline/EngineMemory.h"
#include "pipeline/USBPollingThread.h"
#include "platform/clock.h"
#include "print/FeedingPrinter.h"
#include "settings/RegistryParams.h"
#include "snmp/Snmp.h"

namespace {

// From this firmware on the multi-line printer takes every area's job in the feeding step.
constexpr uint32_t kFirmwareAreaJobs = 0x02010200;

constexpr uint32_t kTransportCategory = 5, kPocketPass = 4, kFeederPass = 19;
constexpr uint32_t kRearRetries = 5;
constexpr DWORD kRearRetryMs = 100;
constexpr uint32_t kUsb11Packet = 64, kUsb20Packet = 512;
// Documents per minute up to which the host decides every pocket.
constexpr uint32_t kPocketDecisionSpeed = 250;

// The paper-error code of the SNMP report, by transport error code.
uint32_t PaperErrorCode(uint32_t transportCode) {
    switch (transportCode) {
        case 1: return 4;
        case 2: return 2;
        case 3: return 3;
        case 9: return 5;
        case 18: return 6;
        default: return 1;
    }
}

uint32_t Param(const RegistryParams* p, std::atomic<DWORD> RegistryParams::*field, uint32_t fallback) {
    return p ? (p->*field).load() : fallback;
}

}  // namespace

CFeedingStateMachine::CFeedingStateMachine(IFeedingDevice& device, CDocumentBookkeeping& documents,
                                           const FamilyTraits& family)
    : d_(device), documents_(documents), family_(family), signals_(family.status) {}

const char* CFeedingStateMachine::StateName(uint32_t state) const {
    const std::span<const char* const> names = family_.feedingStateNames;
    if (state < names.size() && names[state]) return names[state];
    return "Invalid Feeding state";
}

void CFeedingStateMachine::SetFeedingState(uint32_t state, int line) {
    const uint32_t tag = d_.LogSerial();
    if (state < kFeedStates) {
        if (state != kFeedNoAction) {
            std::snprintf(previousName_, sizeof previousName_, "%s", StateName(state_));
            std::snprintf(newName_, sizeof newName_, "%s", StateName(state));
        }
        state_ = state;
        switch (state) {
            case kFeedWaitSetPocket:
                pocketCountdown_ =
                    static_cast<int32_t>(Param(d_.RegistrySettings(), &RegistryParams::WaitPocketTimeOut, 1000) / 10);
                pocketWaitStart_ = platform::GetClock().NowMs();
                break;
            case kFeedStopFeeding: stopCountdown_ = 500; break;
            case kFeedWaitPrinter: printerCountdown_ = 500; break;
            case kFeedWaitPrinterDone:
                LOG_LINE(tag, LOG_MESS, "-PRINTER ID %u Wait for operation completed of Area %u (%u left)",
                         currentId.load(), d_.Printer().SendSlotArea(), d_.Printer().AreasLeft());
                break;
            case 6:
            case 7:
            case 15:
            case 17: state_ = kFeedIdle; break;
            default: break;
        }
        if (state == kFeedWaitFeeder || std::strcmp(previousName_, StateName(kFeedWaitFeeder)) == 0) {
            handDropDelayMs_ = fedInRun_ && documents_.Table().Count() ? 0 : d_.HandDropDelay() * 10;
            d_.SetPollingPeriod(CUSBPollingThread::kMinimumPeriodMs);
            if (!Bit(signals_.chequeFeeder)) d_.ResetFeederLimitCount();
        }
    }
    LOG_LINE(tag, LOG_RETURN, "-SetFeedingState( <%s>\t->\t<%s> ) line:%u", previousName_, newName_,
             static_cast<unsigned>(line));
}

bool CFeedingStateMachine::IsPocketDecisionRequired() const {
    const ProcessingSettings s = d_.CurrentProcessing();
    return d_.MaxPocket() == 2 || d_.SpeedLimit() <= kPocketDecisionSpeed ||
           (s.printer.pirella && (s.decisionSnippets || s.micrOcr));
}

uint32_t CFeedingStateMachine::ChooseStateAfterDocument(uint32_t a, uint32_t b, uint32_t c) const {
    const uint32_t packet = d_.MaxPacketSize();
    if (packet == kUsb11Packet) return (sides_ & (0x4 | 0x8)) ? a : b;
    if (packet == kUsb20Packet) return d_.CardTrueColour() ? a : c;
    return state_;
}

void CFeedingStateMachine::CheckFullPocket() {
    if (!Bit(signals_.pocketFull)) return;
    LOG_LINE(d_.LogSerial(), LOG_TRACE, "-Feeding - CheckFullPocket(%u): Full Pocket detected", 0u);
    fullPocket_ = true;
}

void CFeedingStateMachine::BeginRun(bool oneDocument) {
    oneDocument_ = oneDocument;
    micrException = false;
    micrExceptionId = 0;
    doubleFeed_ = false;
    SetFeedingState(kFeedStartFeeding, __LINE__);
    fedInRun_ = 0;
    expectedFront_ = expectedRear_ = 0;
    stopRequest = false;
    stopFromOtherThread = 0;
    feedDelayUntil_ = 0;
    acquisitionSeen_ = false;
    runFed_ = false;
    unannounced_ = 0;
    bygoneWaitSteps_ = 0;
}

bool CFeedingStateMachine::HonourStop() {
    if (!stopRequest) {
        stopSeenMs_ = 0;
        return false;
    }
    switch (state_.load()) {
        // Nothing of a document is under way: the run stops at once.
        case kFeedFeedDoc:
        case kFeedDelayHandDrop:
        case kFeedFeedPause: break;
        // The document under way has a while to go on before the run stops around it.
        // A document that has ended is not waited for.
        case kFeedWaitSetPocket:
        case kFeedWaitImageTransferComplete:
        case kFeedWaitDocPaused:
        case kFeedWaitDsOptions:
            if (documents_.Ends().Ended(currentId)) break;
            [[fallthrough]];
        case kFeedWaitFeedDone:
        case kFeedWaitDocCompleted: {
            const uint64_t now = platform::GetClock().NowMs();
            if (!stopSeenMs_) stopSeenMs_ = now;
            if (now - stopSeenMs_ < kStopGraceMs) return false;
            break;
        }
        // The others take the request themselves, or end the run anyway.
        default: return false;
    }
    LOG_LINE(d_.LogSerial(), LOG_MESS, "-Feeding stop request : Stop %u State %u", 1u, state_.load());
    SetFeedingState(kFeedStopFeeding, __LINE__);
    stopRequest = false;
    stopSeenMs_ = 0;
    feedDelayUntil_ = 0;
    return true;
}

void CFeedingStateMachine::RequestStop(int line) {
    if (d_.IsPollingThread()) SetFeedingState(kFeedStopFeeding, line);
    else stopFromOtherThread = line;
}

int CFeedingStateMachine::Step() {
    if (const int line = stopFromOtherThread.exchange(0); line && state_ != kFeedIdle)
        SetFeedingState(kFeedStopFeeding, line);
    if (familyStep_) return familyStep_->Step();
    const int alarms = Alarms();
    if (alarms >= 0) return alarms;
    Aborts();
    int ok = 1;
    if (HonourStop()) return HandOver();
    switch (state_.load()) {
        case kFeedWaitSetPocket: ok = WaitSetPocket(); break;
        case kFeedStartFeeding: ok = StartFeeding(); break;
        case kFeedStopFeeding:
            // Until the run is over, the documents still on their way are handed over as in
            // every other state: they reach their pockets and complete.
            ok = StopFeeding();
            if (state_ == kFeedIdle) return ok;
            break;
        case kFeedFeedDoc: ok = FeedDoc(); break;
        case kFeedWaitFeedDone: ok = WaitFeedDone(); break;
        case kFeedWaitFeeder: WaitFeeder(); break;
        case kFeedDelayHandDrop:
            if (platform::GetClock().NowMs() - delayStart_ >= handDropDelayMs_) {
                LOG_LINE(d_.LogSerial(), LOG_MESS, "-Feeding HAND DROP Delay elapsed: Dly %u, Tick %u, %u",
                         handDropDelayMs_, static_cast<unsigned>(delayStart_), GetTickCount());
                SetFeedingState(kFeedFeedDoc, __LINE__);
            }
            break;
        case kFeedWaitImageTransferComplete: WaitImageTransferComplete(); break;
        case kFeedCheckFeeding: CheckFeeding(); break;
        case kFeedWaitPrinter: WaitPrinter(); break;
        case kFeedWaitFeederEmpty:
            if (!Bit(signals_.chequeFeeder)) {
                waitingEmptyFeeder = false;
                sinceLimit = 0;
                limitReset_ = true;
                SetFeedingState(kFeedStopFeeding, __LINE__);
            }
            break;
        case kFeedFeedPause: {
            const uint32_t delay = Param(d_.RegistrySettings(), &RegistryParams::FeedAttemptDly, 500);
            if (platform::GetClock().NowMs() - failedFeedTick_ >= delay && Bit(signals_.idle)) {
                SetFeedingState(kFeedFeedDoc, __LINE__);
                LOG_LINE(d_.LogSerial(), LOG_TRACE, "-FeedDocument retry: wait elapsed");
            }
            break;
        }
        case kFeedWaitDocPaused: WaitDocPaused(); break;
        case kFeedWaitDsOptions: WaitDsOptions(); break;
        case kFeedWaitDocCompleted: WaitDocCompleted(); break;
        case kFeedWaitPrinterDone: WaitPrinterDone(); break;
        case kFeedSendPrinterAreaBuffer: SendPrinterAreaBuffer(); break;
        default: break;
    }
    if (!ok) return 0;
    return HandOver();
}

// The scanner could not be set to take the next document's images: nothing more is fed, the
// documents on their way complete.
void CFeedingStateMachine::AcquisitionSetUpFailed() {
    LOG_LINE(d_.LogSerial(), LOG_ERROR, "-SendHWAcquisitionParameters failed");
    SetFeedingState(kFeedStopFeeding, __LINE__);
    d_.ReportException(kDeviceErrorAcquisition, 0, -1, nullptr);
}

bool CFeedingStateMachine::CurrentRecord(DocumentRecord* record) {
    if (documents_.Table().Copy(currentId, record)) return true;
    LOG_LINE(d_.LogSerial(), LOG_ERROR, "-Feeding OVERLOAD waiting pause event ID %u", currentId.load());
    d_.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
    return false;
}

bool CFeedingStateMachine::ReadStepStatus(uint32_t* status) {
    const uint32_t tag = d_.LogSerial();
    const uint32_t before = d_.StatusWord();
    const uint64_t start = platform::GetClock().NowMs();
    if (!d_.ReadSorterStatus(__LINE__, status)) {
        LOG_LINE(tag, LOG_ERROR, "-Feeding ReadSorterStatus failed %u", d_.StatusReads());
        return false;
    }
    const uint64_t duration = platform::GetClock().NowMs() - start;
    if (*status != before) {
        LOG_LINE(tag, LOG_MESS, "-Feeding Status=0x%08x (%.1f ms) %u", *status, static_cast<double>(duration),
                 d_.StatusReads());
        d_.TraceSorterStatus();
    }
    if (static_cast<uint64_t>(d_.PollingPeriod()) < duration) d_.SetPollingPeriod(CUSBPollingThread::kMinimumPeriodMs);
    return true;
}

int CFeedingStateMachine::Alarms() {
    const uint32_t tag = d_.LogSerial();
    if (!ReadStepStatus(&status_)) return 0;
    if (Bit(signals_.acquiring)) acquisitionSeen_ = true;
    const bool stopping = state_ == kFeedStopFeeding;
    if (Bit(signals_.coverOpen)) {
        if (!stopping) {
            SetFeedingState(kFeedStopFeeding, __LINE__);
            d_.RaiseException(kDeviceErrorCoverOpened, 7, "Device LID open");
            if (fedInRun_ && documents_.Table().Count()) errorStop = true;
        }
    } else if (Bit(signals_.sorterError)) {
        if (!d_.ReadSorterError(__LINE__)) return 0;
        const uint32_t error = d_.SorterErrorWord();
        const uint32_t code = error >> 16 & 0xFF, pass = error >> 8 & 0xFF;
        if (pass == kFeederPass && code == 19) {
            doubleFeed_ = true;
            LOG_LINE(tag, LOG_ERROR, "-Feeding Multiple feed error detected");
        } else if (code == 16) {
            LOG_LINE(tag, LOG_ERROR, "-Feeding failed");
        } else if (!errorStop) {
            // A jam is reported once, also when it comes while the run stops (the last
            // document on its way to its pocket): the drain then gives up what it stopped.
            errorStop = true;
            // The jam names the current document while it is on its way, else the document
            // commanded to feed before the scanner announced it; one that has had its end is
            // not named again. The others still on their way end as the run does.
            DocumentRecord record;
            const uint32_t current = currentId;
            const uint32_t jammed = !documents_.Ends().Ended(current) && documents_.Table().Copy(current, &record)
                                        ? current
                                    : !documents_.Ends().Ended(unannounced_) ? unannounced_
                                                                             : 0;
            SetFeedingState(kFeedStopFeeding, __LINE__);
            d_.ReportException(kDeviceErrorSorterErrorPending, jammed, -1, nullptr);
            LOG_LINE(tag, LOG_ERROR, "-Feeding JAM detected");
            d_.SendJamTraps(currentId, PaperErrorCode(code), error & 0xFF);
        }
    } else if (Bit(signals_.feedingError)) {
        return FeedingError();
    }
    return -1;
}

int CFeedingStateMachine::FeedingError() {
    const uint32_t tag = d_.LogSerial();
    if (!Bit(signals_.chequeFeeder) && !Bit(signals_.cardFeeder) && d_.CurrentParameters().FeedingMode != 0) {
        SetFeedingState(kFeedWaitFeeder, __LINE__);
        return -1;
    }
    if (!d_.ReadSorterError(__LINE__)) {
        d_.ReportException(kDeviceErrorReadSorterError, currentId, -1, nullptr);
        return 0;
    }
    const uint32_t error = d_.SorterErrorWord();
    const uint32_t category = error >> 24, code = error >> 16 & 0xFF, pass = error >> 8 & 0xFF;
    // Before the run feeds, the error is of a feed before it (the pulse of a failed feed outlasts
    // a run that stopped at once): it is read and let pass.
    if (!runFed_) {
        LOG_LINE(tag, LOG_MESS, "-Feeding error of before the run (0x%08x)", error);
        return -1;
    }
    if (category != kTransportCategory) {
        LOG_LINE(tag, LOG_ERROR, "-Unknown feeding error (Err %u)", category);
    } else if (pass == kPocketPass) {
        if (code == 7) {
            fullPocket_ = true;
            LOG_LINE(tag, LOG_ERROR, "-Full pocket detected");
            return 1;
        }
        LOG_LINE(tag, LOG_ERROR, "-Unknown sorting error (Err %u)", code);
    } else if (pass == kFeederPass) {
        feedFailure_ = true;
        switch (code) {
            case 16: LOG_LINE(tag, LOG_ERROR, "-Feed failure detected"); break;
            case 22:
                attempts_ = Param(d_.RegistrySettings(), &RegistryParams::FeedAttemptCnt, 3);
                LOG_LINE(tag, LOG_ERROR, "-Full-up feeder detected");
                break;
            case 23: LOG_LINE(tag, LOG_ERROR, "-Prefeed failure detected"); break;
            default: LOG_LINE(tag, LOG_ERROR, "-Unknown feeding error (Err %u)", code); break;
        }
    } else {
        LOG_LINE(tag, LOG_ERROR, "-Unknown feeding error (Err %u)", pass);
    }
    return -1;
}

void CFeedingStateMachine::Aborts() {
    if (!imageAbort && !micrException && !doubleFeed_) return;
    switch (state_.load()) {
        case kFeedWaitSetPocket:
        case kFeedStopFeeding:
        case kFeedWaitFeedDone:
        case kFeedWaitImageTransferComplete:
        case kFeedWaitDocInPocket:
        case kFeedWaitDocPaused:
        case kFeedWaitDsOptions:
        case kFeedWaitPrinterDone:
        case kFeedSendPrinterAreaBuffer: return;
        case kFeedWaitPrinter:
            if (!d_.CurrentProcessing().printer.pirella) SetFeedingState(kFeedStopFeeding, __LINE__);
            return;
        default: break;
    }
    const uint32_t tag = d_.LogSerial();
    // The magnetic exception was reported with its document where it was found.
    if (doubleFeed_) {
        errorStop = true;
        d_.RaiseException(kDeviceErrorSorterErrorPending, 4, "Multiple feed attempt");
        LOG_LINE(tag, LOG_ERROR, "-Feeding Multiple feed attempt error (%u)", documents_.Table().Count());
    }
    SetFeedingState(kFeedStopFeeding, __LINE__);
}

int CFeedingStateMachine::WaitSetPocket() {
    const uint32_t tag = d_.LogSerial();
    CheckFullPocket();
    if (!pocketSet) {
        if (--pocketCountdown_ <= 0) {
            const uint32_t timeout = Param(d_.RegistrySettings(), &RegistryParams::WaitPocketTimeOut, 1000);
            LOG_LINE(tag, LOG_WARN, "-Feeding SetPocket Timeout elapsed ID %u (%u ms)", currentId.load(), timeout);
            pocketCountdown_ = static_cast<int32_t>(timeout / 10);
            if (imageAbort) SetFeedingState(kFeedStopFeeding, __LINE__);
        }
        // The wait has a limit of its own: a pocket that never comes ends the run with an
        // exception for the document instead of holding it in the track for ever.
        const uint32_t limit = Param(d_.RegistrySettings(), &RegistryParams::WaitPocketLimit, 30000);
        if (state_ == kFeedWaitSetPocket && platform::GetClock().NowMs() - pocketWaitStart_ >= limit) {
            LOG_LINE(tag, LOG_ERROR, "-Feeding SetPocket limit reached ID %u (%u ms)", currentId.load(), limit);
            d_.ReportException(kDeviceErrorSetPocket, currentId, 6, "Set Pocket Data Error");
            SetFeedingState(kFeedStopFeeding, __LINE__);
        }
        return 1;
    }
    pocketSet = false;
    d_.SetPollingPeriod(CUSBPollingThread::kMinimumPeriodMs);
    const uint32_t id = pocketId;
    DocumentRecord record;
    if (!documents_.Table().Copy(id, &record)) {
        LOG_LINE(tag, LOG_ERROR, "-Feeding OVERLOAD Start/Stop SendPocket ID %u", id);
        d_.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 1;
    }
    LOG_LINE(tag, LOG_MESS, "-Feeding SetPocket complete ID %u Cnt %u Pkt %u", id, record.pocketAssignments,
             static_cast<unsigned>(record.pocket));
    // The scanner routes the paused document by the pocket byte of the command.
    if (IsPocketDecisionRequired() &&
        !d_.SendPostAcquisitionCommand(record.pocket == 2 ? 2 : 3, record.pocket, 0, id)) {
        d_.ReportException(kDeviceErrorSetPocket, id, -1, nullptr);
        return 0;
    }
    if (imageAbort) {
        SetFeedingState(kFeedStopFeeding, __LINE__);
        return 1;
    }
    SetFeedingState(record.pocket < 1    ? kFeedWaitDocPaused
                    : record.pocket == 2 ? kFeedWaitDocCompleted
                                         : kFeedCheckFeeding,
                    __LINE__);
    documents_.Pockets().SetDocPocketProcessed(id);
    documents_.Pockets().CheckDocCompleted(id, __LINE__);
    return 1;
}

int CFeedingStateMachine::StartFeeding() {
    d_.FirmwareSwitchAlign(0);
    d_.SetDocTypesProcessing();
    if (!d_.SendDeviceFlags(nullptr, 1, 1, 1)) {
        LOG_LINE(d_.LogSerial(), LOG_ERROR, "-SendDeviceFlags failed");
        d_.ReportException(kDeviceErrorFeedDocument, 0, -1, nullptr);
        return 0;
    }
    pocket = 1;
    pocketSet = false;
    downstreamComplete = false;
    feedingId_ = 0;
    currentId = 0;
    length_ = 0;
    imageTransferredId = 0;
    feedFailure_ = false;
    fullPocket_ = false;
    documents_.Table().Clear(d_.LogSerial());
    docType_ = 0;
    previousDocType_ = 0;
    const AcquisitionSetting cheques = d_.AcquisitionSettingOf(0);
    if (!d_.SendHWAcquisitionParameters(cheques.colour[0], cheques.colour[1], cheques.resolution[0],
                                        cheques.resolution[1])) {
        AcquisitionSetUpFailed();
        return 1;
    }
    const ProcessingSettings s = d_.DocTypeProcessing(kDocTypeCheque);
    int valid = 0;
    uint32_t cartridge = 0;
    d_.Printer().GetCartridgeInfo(&valid, &cartridge);
    if (d_.Printer().Cartridge().present) d_.HeadService().EnableQvtWarming(s.printer.printerEnabled ? 1 : 0);
    SetFeedingState(!s.printer.printerEnabled || s.printer.pirella ? kFeedCheckFeeding : kFeedWaitPrinter, __LINE__);
    return 1;
}

template <typename Done>
bool CFeedingStateMachine::DrainWait(const char* what, Done done) {
    LOG_LINE(d_.LogSerial(), LOG_MESS, "%s", what);
    const uint64_t start = platform::GetClock().NowMs();
    while (!done()) {
        if (platform::GetClock().NowMs() - start >= kDrainLimitMs) {
            LOG_LINE(d_.LogSerial(), LOG_ERROR, "%s: given up after %u ms", what, kDrainLimitMs);
            return false;
        }
        Sleep(10);
    }
    return true;
}

int CFeedingStateMachine::StopFeeding() {
    const uint32_t tag = d_.LogSerial();
    const uint32_t listed = documents_.Table().Count();
    // Documents that have had their end (an exception named them) complete no more: with none
    // other left the run drains at once.
    const bool allEnded = listed >= 1 && d_.LiveDocumentCount() == 0;
    if (errorStop || micrException || stopCountdown_ == 0 || (listed >= 1 && listed <= imageErrorCount) || allEnded) {
        LOG_LINE(tag, LOG_MESS, "-m_DocsList.GetItemCnt()=%d , m_dwImageErrorCnt=%d", static_cast<int>(listed),
                 static_cast<int>(imageErrorCount.load()));
        LOG_LINE(tag, LOG_MESS, "-StopFeedingTimeout=%d", stopCountdown_);
        if (DrainWorkers() && !errorStop && !micrException && !imageAbort && !printerFailure) {
            LOG_LINE(tag, LOG_MESS, "-Feeding Waiting for Docs (timeout=%u)", kDocsWaitSteps);
            // Documents still in the track reach their pockets meanwhile: the status is read so
            // that their arrival completes them.
            for (uint32_t i = 0; i < kDocsWaitSteps && d_.LiveDocumentCount(); ++i) {
                Sleep(10);
                if (d_.ReadSorterStatus(__LINE__)) d_.HandleInPocket(0);
            }
        }
        d_.KillDocuments(true, unannounced_);
        unannounced_ = 0;
    }
    if (documents_.Table().Count()) {
        if (stopCountdown_ > 0) --stopCountdown_;
        return 1;
    }
    // Fed and never announced, when the run ends with its documents complete.
    if (unannounced_) {
        d_.KillDocuments(true, unannounced_);
        unannounced_ = 0;
    }
    d_.SendDeviceFlags(nullptr, 0, 1, 1);
    d_.Printer().ResetPrinterSequence(__LINE__);
    if (!errorStop) {
        if (feedFailure_) {
            if (!Bit(signals_.chequeFeeder) && !Bit(signals_.cardFeeder)) {
                d_.ReportException(kDeviceErrorFeederEmpty, 0, -1, nullptr);
                d_.ResetFeederLimitCount();
            } else {
                d_.RaiseException(kDeviceErrorFeedFailure, 4, "Feeding: Feed Failure");
                LOG_LINE(tag, LOG_ERROR, "-Feeding: Feed Failure");
            }
        }
        if (fullPocket_) d_.ReportFullPocket();
        if (limitReset_) {
            limitReset_ = false;
            d_.ReportException(kDeviceErrorFeederLimitReset, 0, -1, nullptr);
        }
        // The run's summary goes before the device is on line again: a host that shuts it
        // down then would send its own summary at the same time.
        int32_t snmpError = 0;
        if (fedInRun_ && d_.Snmp())
            d_.Snmp()->SnmpCheckSummaryTrap(&d_.SnmpSubject(), d_.Traits().snmpType, &snmpError, 0);
    }
    SetFeedingState(kFeedIdle, __LINE__);
    acquisitionSeen_ = false;
    d_.SendDeviceFeatures();
    if (d_.Printer().Cartridge().present) d_.HeadService().EnableQvtWarming(0);
    d_.BufferManager().FreeBuffers();
    d_.CheckAutoCalibration();
    d_.TraceFwLogInfo();
    d_.SetDeviceState(kDeviceStateOnLine, __LINE__, 1);
    LOG_LINE(tag, LOG_MESS, "-FEEDING STOPPED");
    return 1;
}

bool CFeedingStateMachine::DrainWorkers() {
    DrainWait("-Feeding Waiting for Transfer empty", [&] { return d_.TransferQueue().IsEmpty() != 0; });
    DrainWait("-Feeding Waiting for Transfer idle", [&] { return !d_.IsTransferBusy(); });
    if (d_.IsCompressionWaitingForDocument()) return false;
    DrainWait("-Feeding Waiting for Compression empty", [&] { return d_.CompressionQueue().IsEmpty() != 0; });
    DrainWait("-Feeding Waiting for Compression idle", [&] { return !d_.IsCompressionBusy(); });
    DrainWait("-Feeding Waiting for Bridge empty", [&] { return d_.BridgeQueue().IsEmpty() != 0; });
    DrainWait("-Feeding Waiting for Bridge idle", [&] { return !d_.IsBridgeBusy(); });
    return true;
}

void CFeedingStateMachine::AbandonRun() {
    if (state_ == kFeedIdle) return;
    LOG_LINE(d_.LogSerial(), LOG_ERROR, "-Feeding abandoned: %u documents listed", documents_.Table().Count());
    // The workers finish what they hold first: the host hears every event before the ends of
    // the documents, and no image buffer is still read when the next run rebuilds the pool.
    DrainWorkers();
    d_.KillDocuments(true, unannounced_);
    unannounced_ = 0;
    SetFeedingState(kFeedIdle, __LINE__);
}

int CFeedingStateMachine::FeedDoc() {
    const uint32_t tag = d_.LogSerial();
    feedingId_ = nextId;
    const ProcessingSettings s = d_.CurrentProcessing();
    if (docType_ == kDocTypeCheque && s.printer.printerEnabled && !s.printer.virtualEndorsement)
        d_.HeadService().OnDocumentFed();
    if (docType_ == kDocTypeCard) {
        pocket = 1;
    } else {
        // With one pocket in use the scanner takes it from the record, also when the host is
        // asked for the pocket afterwards.
        pocket = d_.MaxPocket() == 1 && (!s.printer.pirella || (!s.decisionSnippets && !s.micrOcr)) ? 1 : 0;
    }
    imageTransferredId = 0;
    // A feed failure belongs to the feed it follows: the scanner's feeding-error pulse of the
    // last attempt, still seen while the retry waited, is no failure of this one.
    feedFailure_ = false;
    // The feeding delay is waited out over the steps, which go on reading the scanner and
    // handing over what the documents on their way bring; a stop ends it.
    const uint32_t delay = Param(d_.RegistrySettings(), &RegistryParams::FeedingDelay, 0);
    if (fedInRun_ && delay) {
        const uint64_t now = platform::GetClock().NowMs();
        if (!feedDelayUntil_) feedDelayUntil_ = now + uint64_t{delay} * 1000;
        if (now < feedDelayUntil_) return 1;
        feedDelayUntil_ = 0;
    }
    if (docType_ != previousDocType_) {
        const AcquisitionSetting a = d_.AcquisitionSettingOf(docType_ == kDocTypeCard ? 1 : 0);
        if (!d_.SendHWAcquisitionParameters(a.colour[0], a.colour[1], a.resolution[0], a.resolution[1])) {
            AcquisitionSetUpFailed();
            return 1;
        }
        previousDocType_ = docType_;
    }
    sides_ = d_.CurrentProcessingFlags();
    d_.ForgetEnd(feedingId_);
    if (!d_.FeedDocument(docType_ == kDocTypeCard ? 2 : 1, &s, feedingId_, pocket, 0, 0)) {
        LOG_LINE(tag, LOG_ERROR, "-FeedDocument failed");
        d_.ReportException(kDeviceErrorFeedDocument, 0, -1, nullptr);
        return 0;
    }
    // The identifier is the document's from the feed on: one the scanner took and never
    // announced is still named, and never given to another.
    unannounced_ = feedingId_;
    nextId = feedingId_ + 1;
    runFed_ = true;
    SetFeedingState(kFeedWaitFeedDone, __LINE__);
    return 1;
}

void CFeedingStateMachine::FeedNotTaken() {
    if (!unannounced_) return;
    if (nextId == unannounced_ + 1) nextId = unannounced_;
    unannounced_ = 0;
}

int CFeedingStateMachine::WaitFeedDone() {
    const uint32_t tag = d_.LogSerial();
    d_.SetPollingPeriod(CUSBPollingThread::kMinimumPeriodMs);
    CheckFullPocket();
    if (feedFailure_) {
        FeedNotTaken();
        ++attempts_;
        if (attempts_ < Param(d_.RegistrySettings(), &RegistryParams::FeedAttemptCnt, 3) &&
            Bit(signals_.chequeFeeder)) {
            feedFailure_ = false;
            LOG_LINE(tag, LOG_ERROR, "-FeedDocument retry: Attempt #%u", attempts_);
            SetFeedingState(kFeedFeedPause, __LINE__);
            failedFeedTick_ = platform::GetClock().NowMs();
        } else {
            SetFeedingState(kFeedStopFeeding, __LINE__);
        }
        return 1;
    }
    if (!Bit(signals_.fed)) {
        if (docType_ == kDocTypeCheque && !Bit(signals_.chequeFeeder) && Bit(signals_.idle)) {
            FeedNotTaken();
            SetFeedingState(kFeedCheckFeeding, __LINE__);
            LOG_LINE(tag, LOG_ERROR, "-CHECK Feed failure");
        } else if (docType_ == kDocTypeCard && !Bit(signals_.cardFeeder) && Bit(signals_.idle)) {
            FeedNotTaken();
            SetFeedingState(kFeedCheckFeeding, __LINE__);
            LOG_LINE(tag, LOG_ERROR, "-CARD Feed failure");
        }
        return 1;
    }
    uint32_t fed = 0;
    if (!d_.GetEventData(0, &fed, nullptr)) {
        d_.ReportException(kDeviceErrorLastDocumentId, feedingId_, -1, nullptr);
        return 0;
    }
    // An announcement left of a document that has ended: the one fed is still to come.
    if (d_.IsBygoneDocument(fed, "Fed")) return 1;
    unannounced_ = 0;
    ++fedInRun_;
    const ProcessingSettings s = d_.CurrentProcessing();
    if (!d_.CardTrueColour()) {
        if (TypeHasFront()) ++expectedFront_;
        // A printed rear is taken twice: before and after the printer.
        if (TypeHasRear()) expectedRear_ += s.rearPrinted ? 2 : 1;
        LOG_LINE(tag, LOG_EVENT, "-Feeding ID %u IMGS (%u,%u)", feedingId_, expectedFront_, expectedRear_);
    }
    if (feederLimit) ++sinceLimit;
    length_ = 0;
    currentId = fed;
    if (fed >= nextId) nextId = fed + 1;
    if (!d_.CreateNewDoc(fed, docType_)) {
        LOG_LINE(tag, LOG_ERROR, "-OVERLOAD : CreateNewDoc ID %u", fed);
        d_.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 1;
    }
    // The printer's next step follows the area slot as it is now: once the new-document event is
    // out, the host may queue the next document's data into it before this thread looks again.
    const bool areasLeft = d_.Printer().AreasLeft() != 0;
    d_.PostBridgeEvent(CBridgeThread::kNewDocument, fed, nullptr);
    LOG_LINE(tag, LOG_EVENT, "-NEWDOC ID %u, Type %u", fed, docType_);
    documents_.Pockets().IsUpStreamCompleted(fed);
    const bool hostDecides = IsPocketDecisionRequired();
    if (!hostDecides) documents_.Pockets().SetDocPocketProcessed(fed);
    if (s.printer.printerEnabled && (!oneDocument_ || s.printer.pirella || s.printer.multiArea)) {
        if (areasLeft) {
            SetFeedingState(kFeedWaitPrinterDone, __LINE__);
        } else {
            SetFeedingState(kFeedWaitPrinter, __LINE__);
            LOG_LINE(tag, LOG_MESS, "-PRINTER ID %u Wait for data", fed);
        }
    } else if (hostDecides) {
        SetFeedingState(kFeedWaitSetPocket, __LINE__);
        LOG_LINE(tag, LOG_MESS, "-Feeding WAIT POCKET ID %u (%u, %u)", fed, d_.MaxPocket(), d_.SpeedLimit());
    } else {
        SetFeedingState(ChooseStateAfterDocument(kFeedWaitImageTransferComplete, kFeedCheckFeeding, kFeedCheckFeeding),
                        __LINE__);
    }
    return 1;
}

void CFeedingStateMachine::WaitFeeder() {
    const uint32_t tag = d_.LogSerial();
    if (stopRequest || fullPocket_) {
        LOG_LINE(tag, LOG_MESS, "-Feeding stop request : Stop %u Full %u State %u", stopRequest.load() ? 1u : 0u,
                 fullPocket_ ? 1u : 0u, state_.load());
        SetFeedingState(kFeedStopFeeding, __LINE__);
        stopRequest = false;
        return;
    }
    ApplyFeederInhibits();
    const bool cheque = Bit(signals_.chequeFeeder);
    bool card = Bit(signals_.cardFeeder);
    if (!cheque && !card) return;
    // A card waiting goes first, unless documents are still on their way (then cheques go on,
    // or the card waits for the track), or the device runs tapes or very long documents.
    const bool inProgress = d_.LiveDocumentCount() != 0;
    if (card && inProgress) {
        if (!cheque) {
            LOG_LINE(tag, LOG_MESS, "-Feeding Skip Cards because last cheque is running");
            return;
        }
        LOG_LINE(tag, LOG_MESS, "-Feeding Skip Cards because Cheques are running");
        card = false;
    }
    if (card && d_.LongDocumentMode()) {
        LOG_LINE(tag, LOG_WARN, "-Feeding Skip Cards because device is in Tape or VLD Mode");
        card = false;
        if (!cheque) return;
    }
    uint32_t type = kDocTypeCheque;
    if (card) {
        if (!Bit(signals_.idle)) {
            LOG_LINE(tag, LOG_MESS, "-Feeding Skip Cards because device is still running");
            return;
        }
        type = kDocTypeCard;
        handDropDelayMs_ = d_.HandDropDelay() * 10;
    } else {
        handDropDelayMs_ = fedInRun_ && inProgress ? 0 : d_.HandDropDelay() * 10;
    }
    // A hopper feeds without the operator's delay.
    if (d_.CurrentParameters().FeedingMode == 0) handDropDelayMs_ = 0;
    LOG_LINE(tag, LOG_MESS, "-Feeding Doc detected: Type %u (Cards enable %u, State %u)", type, card ? 1u : 0u,
             state_.load());
    docType_ = type;
    d_.SelectDocTypeParameters(type);
    d_.SendDeviceFeatures();
    attempts_ = 0;
    if (handDropDelayMs_) {
        delayStart_ = platform::GetClock().NowMs();
        SetFeedingState(kFeedDelayHandDrop, __LINE__);
    } else {
        SetFeedingState(kFeedFeedDoc, __LINE__);
    }
}

void CFeedingStateMachine::ApplyFeederInhibits() {
    const uint32_t held = status_ & (signals_.chequeFeeder | signals_.cardFeeder);
    uint32_t ignored = 0;
    if (ignoreBothFeeders) {
        ignored = held;
    } else {
        if (ignoreChequeFeeder) ignored |= held & signals_.chequeFeeder;
        if (ignoreCardFeeder) ignored |= held & signals_.cardFeeder;
    }
    // Logged when what is ignored changes, not at every step.
    if (ignored && ignored != ignoredLogged_) {
        const uint32_t tag = d_.LogSerial();
        if (ignoreBothFeeders) LOG_LINE(tag, LOG_MESS, "-Ignoring BOTH feeders");
        else if (ignored & signals_.chequeFeeder) LOG_LINE(tag, LOG_MESS, "-Ignoring CHEQUE feeder");
        if (!ignoreBothFeeders && (ignored & signals_.cardFeeder)) LOG_LINE(tag, LOG_MESS, "-Ignoring CARD feeder");
    }
    ignoredLogged_ = ignored;
    status_ &= ~ignored;
}

bool CFeedingStateMachine::ThrottleNextFeed() {
    const uint32_t tag = d_.LogSerial();
    if (sides_ & (0x4 | 0x8)) {
        std::string why;
        if (d_.IsPipelineBehind(true, &why)) {
            LOG_LINE(tag, LOG_MESS, "%s", why.c_str());
            return true;
        }
        if (!d_.CardTrueColour() && (expectedFront_ >= 3 || expectedRear_ >= 3)) {
            LOG_LINE(tag, LOG_MESS, "-SLOWING: Transfer Expected (%u, %u)", expectedFront_, expectedRear_);
            return true;
        }
    }
    if (d_.BridgeQueue().GetCount() >= kBridgeBehind) {
        LOG_LINE(tag, LOG_MESS, "-SLOWING: Bridge Events %d", d_.BridgeQueue().GetCount());
        return true;
    }
    if (d_.BufferManager().MICRBuffersCount() >= kMicrBlocksBehind) {
        LOG_LINE(tag, LOG_MESS, "-SLOWING: Micr busy buffers %d", d_.BufferManager().MICRBuffersCount());
        return true;
    }
    return false;
}

void CFeedingStateMachine::CheckFeeding() {
    const uint32_t tag = d_.LogSerial();
    if (docType_ == kDocTypeCard && d_.LiveDocumentCount()) {
        LOG_LINE(tag, LOG_MESS, "-Feeding Prev Doc still processing");
        SetFeedingState(kFeedWaitDocCompleted, __LINE__);
        return;
    }
    CheckFullPocket();
    if (fullPocket_) {
        SetFeedingState(kFeedStopFeeding, __LINE__);
        stopRequest = false;
        LOG_LINE(tag, LOG_MESS, "-Feeding stop request : Stop %u Full %u State %u", 0u, 1u, state_.load());
        return;
    }
    if (fedInRun_) {
        if (feederLimit && sinceLimit >= feederLimit) {
            if (length_ == 0) {
                DocumentRecord record;
                if (documents_.Table().Copy(currentId, &record)) {
                    if (record.length == 0) {
                        LOG_LINE(tag, LOG_MESS, "-Wait for ID %u len to check feeder limit", currentId.load());
                        return;
                    }
                } else {
                    LOG_LINE(tag, LOG_MESS, "-Feeder limit ID %u not found", currentId.load());
                }
            }
            if (Bit(signals_.chequeFeeder)) {
                waitingEmptyFeeder = true;
                SetFeedingState(kFeedWaitFeederEmpty, __LINE__);
                d_.ReportException(kDeviceErrorFeederLimit, 0, -1, nullptr);
                return;
            }
        }
        if (stopRequest || oneDocument_) {
            LOG_LINE(tag, LOG_MESS, "-Feeding stop request : Stop %u One %u State %u", stopRequest.load() ? 1u : 0u,
                     oneDocument_ ? 1u : 0u, state_.load());
            SetFeedingState(kFeedStopFeeding, __LINE__);
            stopRequest = false;
            return;
        }
        if (ThrottleNextFeed()) return;
        d_.SaveMotorHistory(currentId);
    } else if (BygoneAnnouncementsPending()) {
        return;
    }
    if (Bit(signals_.chequeFeeder) || Bit(signals_.cardFeeder)) {
        SetFeedingState(kFeedWaitFeeder, __LINE__);
        LOG_LINE(tag, LOG_MESS, "-Feeding: Feeder is ready");
    } else if (d_.CurrentParameters().FeedingMode == 0) {
        feedFailure_ = true;
        SetFeedingState(kFeedStopFeeding, __LINE__);
        LOG_LINE(tag, LOG_ERROR, "-Feeding HOPPER: Feeder is not ready");
    } else {
        SetFeedingState(kFeedWaitFeeder, __LINE__);
        LOG_LINE(tag, LOG_MESS, "-Feeding HAND DROP : Dly %u, Polling %u", handDropDelayMs_,
                 static_cast<unsigned>(d_.PollingPeriod()));
    }
}

bool CFeedingStateMachine::BygoneAnnouncementsPending() {
    const uint32_t bygone = signals_.fed | signals_.micrReady | signals_.frontReady | signals_.rearReady |
                            signals_.lengthReady | signals_.inPocket | signals_.feedingError;
    // Their sides are read and dropped before the run's first document takes an identifier.
    const bool transferring = !d_.TransferQueue().IsEmpty() || d_.IsTransferBusy();
    if (runFed_ || (!Bit(bygone) && !transferring) || bygoneWaitSteps_ >= kBygoneWaitSteps) return false;
    if (bygoneWaitSteps_++ == 0)
        LOG_LINE(d_.LogSerial(), LOG_MESS, "-Feeding waits for what the scanner still shows of before the run (0x%08x)",
                 status_ & bygone);
    return true;
}

// The print data of the next document (of the document being fed with per-document printing)
// go to the scanner: a whole-document job at once, a multi-area job area by area.
void CFeedingStateMachine::WaitPrinter() {
    const uint32_t tag = d_.LogSerial();
    const ProcessingSettings s = d_.CurrentProcessing();
    print::IFeedingPrinter& printer = d_.Printer();
    if (printer.TakeDataReady()) {
        if (fedInRun_ && !s.printer.virtualEndorsement)
            d_.HeadService().OnDocumentPrinted(docType_ == kDocTypeCard, false);
        if (s.printer.multiArea) {
            const uint32_t left = printer.AreasLeft();
            if (d_.FirmwareVersion() < kFirmwareAreaJobs ? left >= 2 : left >= 1) {
                SetFeedingState(kFeedSendPrinterAreaBuffer, __LINE__);
                return;
            }
        }
        printer.NextSendSlot();
        uint32_t flags = 0;
        const print::JobSending sent = printer.SendNextJob(false, currentId, &flags);
        if (sent != print::JobSending::Sent) {
            PrinterJobFailed(sent == print::JobSending::Failed);
            return;
        }
        LOG_LINE(tag, LOG_MESS, "-PRINTER ID %u Data sent (0x%08x)", currentId.load(), flags);
        ChooseStateAfterPrinting();
        return;
    }
    if (s.printer.pirella) {
        if (s.printer.multiArea && !printer.FormatCommittedAreas())
            LOG_LINE(tag, LOG_ERROR, "-PRINTER ID %u Error creating printer data occurred", currentId.load());
        return;
    }
    if (s.printer.multiArea && fedInRun_) {
        // Without per-document printing the areas as last set print on every document.
        if (!printer.FormatPrintingBuffers()) {
            LOG_LINE(tag, LOG_ERROR, "-PRINTER ID %u Error creating printer data occurred", currentId.load());
            PrinterJobFailed(false);
        }
        return;
    }
    if (!fedInRun_) {
        printerFailure = true;
        char text[96];
        std::snprintf(text, sizeof text, "Missing PRINTER data on FIRST DOC Enable %d Sent %d", 1, 0);
        d_.RaiseException(kDeviceErrorPrinterSequence, 18, text);
        LOG_LINE(tag, LOG_ERROR, "-%s", text);
        SetFeedingState(kFeedStopFeeding, __LINE__);
        return;
    }
    if (printerCountdown_ > 0) --printerCountdown_;
    if (printerCountdown_ == 0) {
        printerFailure = true;
        d_.ReportException(kDeviceErrorPrinterSequence, currentId, -1, nullptr);
        LOG_LINE(tag, LOG_ERROR, "-PRINTER ID %u data Timeout. Enable %d, Sent %d", currentId.load(), 1, 0);
        SetFeedingState(kFeedStopFeeding, __LINE__);
    }
}

void CFeedingStateMachine::PrinterJobFailed(bool taken) {
    printerFailure = true;
    char text[64];
    std::snprintf(text, sizeof text,
                  taken ? "PRINTER data transfer failed. Enable %d" : "PRINTER data not available. Enable %d", 1);
    d_.RaiseException(kDeviceErrorPrinterSequence, 18, text);
    // The area buffer's send logs the exception's own text; a whole job's names its document.
    if (state_ == kFeedSendPrinterAreaBuffer) LOG_LINE(d_.LogSerial(), LOG_ERROR, "-%s", text);
    else
        LOG_LINE(
            d_.LogSerial(), LOG_ERROR,
            taken ? "-PRINTER ID %u Data transfer failed. Enable %d" : "-PRINTER ID %u Data not available. Enable %d",
            currentId.load(), 1);
    SetFeedingState(kFeedStopFeeding, __LINE__);
}

void CFeedingStateMachine::ChooseStateAfterPrinting() {
    if (!fedInRun_) {
        SetFeedingState(kFeedCheckFeeding, __LINE__);
    } else if (!IsPocketDecisionRequired()) {
        SetFeedingState(ChooseStateAfterDocument(kFeedWaitImageTransferComplete, kFeedCheckFeeding, kFeedCheckFeeding),
                        __LINE__);
    } else {
        SetFeedingState(kFeedWaitSetPocket, __LINE__);
        LOG_LINE(d_.LogSerial(), LOG_MESS, "-Feeding WAIT POCKET PRT");
    }
}

// Each area is printed before the next one goes. Once the document's last area is done the run
// goes on as after a whole-document job: the next document's areas are formatted when it is fed.
void CFeedingStateMachine::WaitPrinterDone() {
    print::IFeedingPrinter& printer = d_.Printer();
    if (Bit(signals_.printDone)) {
        LOG_LINE(d_.LogSerial(), LOG_TRACE, "-PRINTER ID %u Completed for Area %u (%u left)", currentId.load(),
                 printer.SendSlotArea(), printer.AreasLeft());
        if (printer.AreasLeft()) {
            SetFeedingState(kFeedSendPrinterAreaBuffer, __LINE__);
            return;
        }
        ChooseStateAfterPrinting();
        printer.NextSendSlot();
        LOG_LINE(d_.LogSerial(), LOG_TRACE, "-PRINTER ID %u Completed for ALL Areas", currentId.load());
    } else if (docType_ == kDocTypeCard) {
        ChooseStateAfterPrinting();
    }
}

void CFeedingStateMachine::SendPrinterAreaBuffer() {
    const uint32_t tag = d_.LogSerial();
    d_.SetPollingPeriod(CUSBPollingThread::kMinimumPeriodMs);
    print::IFeedingPrinter& printer = d_.Printer();
    uint32_t flags = 0;
    const print::JobSending sent = printer.SendNextJob(true, currentId, &flags);
    if (sent != print::JobSending::Sent) {
        PrinterJobFailed(sent == print::JobSending::Failed);
        return;
    }
    const uint32_t left = printer.AreasLeft();
    LOG_LINE(tag, LOG_MESS, "-PRINTER ID %u Data sent (0x%08x) for Area %u (%u left)", currentId.load(), flags,
             flags & 0x0F, left);
    const ProcessingSettings s = d_.CurrentProcessing();
    if (printer.EnabledAreas() > 1 || s.printer.pirella) {
        SetFeedingState(kFeedWaitPrinterDone, __LINE__);
    } else {
        if (!left) printer.NextSendSlot();
        if (docType_ != kDocTypeCard) ChooseStateAfterPrinting();
        else
            SetFeedingState(d_.FirmwareVersion() > kFirmwareAreaJobs && printer.EnabledAreas() == 1 ? kFeedWaitSetPocket
                                                                                                    : kFeedCheckFeeding,
                            __LINE__);
    }
    if (!left) LOG_LINE(tag, LOG_TRACE, "-PRINTER ID %u Data sent for ALL Areas completed", currentId.load());
}

void CFeedingStateMachine::WaitImageTransferComplete() {
    if (!ImagesTransferred()) return;
    DocumentRecord record;
    if (!CurrentRecord(&record)) return;
    LOG_LINE(d_.LogSerial(), LOG_MESS, "-Feeding ImgTransfer complete ID %u Cnt %u Pkt %u", record.id, record.pauses,
             static_cast<unsigned>(record.pocket));
    if (record.pauses == 1) {
        SetFeedingState(kFeedWaitDsOptions, __LINE__);
        if (record.downstreamWanted) d_.SetDownstreamComplete();
    } else {
        SetFeedingState(kFeedWaitSetPocket, __LINE__);
    }
}

void CFeedingStateMachine::WaitDocPaused() {
    DocumentRecord record;
    if (!CurrentRecord(&record)) return;
    if (!Bit(signals_.paused)) return;
    const uint32_t pauses = documents_.Progress().CountPause(record.id);
    LOG_LINE(d_.LogSerial(), LOG_MESS, "-Feeding Pause detected ID %u Cnt %u", record.id, pauses);
    if (pauses == 1) {
        if (TypeHasFront() && TypeHasRear() && d_.CurrentProcessing().frontFirstPass && !ImagesTransferred()) {
            SetFeedingState(kFeedWaitImageTransferComplete, __LINE__);
        } else {
            SetFeedingState(kFeedWaitDsOptions, __LINE__);
            if (record.downstreamWanted) d_.SetDownstreamComplete();
        }
    } else {
        SetFeedingState(record.downstreamWanted ? kFeedWaitDsOptions : kFeedWaitSetPocket, __LINE__);
    }
    documents_.Pockets().IsUpStreamCompleted(record.id);
}

void CFeedingStateMachine::WaitDsOptions() {
    if (!downstreamComplete.exchange(false)) return;
    DocumentRecord record;
    if (!documents_.Table().Copy(currentId, &record)) {
        d_.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return;
    }
    LOG_LINE(d_.LogSerial(), LOG_MESS, "-Feeding Downstream complete ID %u Cnt %u", record.id, record.pauses);
    if (record.pauses <= 1) {
        // A document that asked for downstream options and has no pocket yet takes the one of
        // the host's item-output answer.
        if (record.pocket == 0 && record.downstreamWanted) documents_.Pockets().SetPocketData(record.id, pocket, 0);
        const ProcessingSettings s = d_.CurrentProcessing();
        SetFeedingState(
            s.printer.printerEnabled && (!oneDocument_ || s.printer.pirella) ? kFeedWaitPrinter : kFeedWaitSetPocket,
            __LINE__);
    } else {
        SetFeedingState(kFeedWaitSetPocket, __LINE__);
    }
}

void CFeedingStateMachine::WaitDocCompleted() {
    CheckFullPocket();
    if (fullPocket_) {
        SetFeedingState(kFeedStopFeeding, __LINE__);
        stopRequest = false;
        LOG_LINE(d_.LogSerial(), LOG_MESS, "-Feeding stop request : Stop %u Full %u State %u", 0u, 1u, state_.load());
        return;
    }
    if (d_.LiveDocumentCount() || !Bit(signals_.idle)) return;
    const ProcessingSettings s = d_.CurrentProcessing();
    print::IFeedingPrinter& printer = d_.Printer();
    LOG_LINE(d_.LogSerial(), LOG_MESS, "-Feeding Doc %u completed: Type:%u (Print Enable %u MultiArea %u AreaCnt %u)",
             currentId.load(), docType_, s.printer.printerEnabled ? 1u : 0u, s.printer.multiArea ? 1u : 0u,
             printer.AreasLeft());
    if (docType_ == kDocTypeCard && s.printer.printerEnabled && s.printer.multiArea && !s.printer.pirella &&
        printer.AreasLeft()) {
        SetFeedingState(kFeedWaitPrinter, __LINE__);
        LOG_LINE(d_.LogSerial(), LOG_MESS, "-PRINTER ID %u Wait for data", currentId.load());
        return;
    }
    if (s.printer.pirella) printer.ResetPrinterSequence(__LINE__);
    SetFeedingState(kFeedCheckFeeding, __LINE__);
}

int CFeedingStateMachine::HandOver() {
    const uint32_t tag = d_.LogSerial();
    // Before the run feeds, a document announced fed is one of before the run.
    if (!runFed_ && Bit(signals_.fed)) {
        uint32_t fed = 0;
        if (!d_.GetEventData(0, &fed, nullptr)) {
            d_.ReportException(kDeviceErrorLastDocumentId, 0, -1, nullptr);
            return 0;
        }
        d_.IsBygoneDocument(fed, "Fed");
    }
    d_.HandleInPocket(0);
    if (Bit(signals_.lengthReady)) {
        d_.SetPollingPeriod(CUSBPollingThread::kMinimumPeriodMs);
        uint32_t id = 0, length = 0;
        if (!d_.StoreDocumentLength(&id, &length)) {
            d_.ReportException(kDeviceErrorLastDocumentId, currentId, -1, nullptr);
            return 0;
        }
        if (id == currentId) length_ = length;
    }
    if (Bit(signals_.micrReady) || micrPending) {
        if (!d_.MICRTransfer()) return 0;
    }
    // The side of a document that has ended is still read, so that the next document's side
    // is not taken for it, and dropped by the transfer thread.
    if ((TypeHasFront() || !runFed_) && Bit(signals_.frontReady)) {
        uint32_t id = 0;
        if (!d_.GetEventData(3, &id, nullptr)) {
            d_.ReportException(kDeviceErrorLastDocumentId, currentId, -1, nullptr);
            return 0;
        }
        const bool bygone = d_.IsBygoneDocument(id, "TRASF Front");
        if (!bygone && d_.CurrentProcessing().frankingImages)
            LOG_LINE(tag, LOG_MESS, "-Feeding Franked image ready ID %u", id);
        if (d_.GetTransferMode() != 2) {
            d_.TransferQueue().Put(1, id, reinterpret_cast<void*>(uintptr_t{1}));
            if (!bygone) --expectedFront_;
            LOG_LINE(tag, LOG_EVENT, "-Feeding: TRASF ID %u Front (0x%08x, %d)", id, status_, expectedFront_);
        }
    }
    if ((TypeHasRear() || !runFed_) && Bit(signals_.rearReady)) {
        uint32_t id = 0;
        for (uint32_t i = 1; i <= kRearRetries; ++i) {
            if (!d_.GetEventData(4, &id, nullptr)) {
                d_.ReportException(kDeviceErrorLastDocumentId, currentId, -1, nullptr);
                return 0;
            }
            if (id) break;
            // Before the run feeds, no rear is the run's: the announcement is read again later.
            if (!runFed_) return 1;
            if (i == kRearRetries) {
                LOG_LINE(tag, LOG_WARN, "-Feeding: TRASF ID %u Rear not valid", currentId.load());
                d_.SignalSoftwareOverload(kDeviceErrorAcquisition, 0, currentId);
                return 1;
            }
            LOG_LINE(tag, LOG_WARN, "-Feeding: TRASF ID %u Rear not valid, retrying (%d)", currentId.load(),
                     static_cast<int>(i));
            Sleep(kRearRetryMs);
        }
        d_.TransferQueue().Put(1, id, nullptr);
        if (!d_.IsBygoneDocument(id, "TRASF Rear")) {
            --expectedRear_;
            if (d_.GetTransferMode() == 2) --expectedFront_;
        }
        LOG_LINE(tag, LOG_EVENT, "-Feeding: TRASF ID %u Rear (0x%08x, %d)", id, status_, expectedRear_);
    }
    return 1;
}
