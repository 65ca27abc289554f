// The device's pocket decisions, exceptions for the host and the per-document completion
// bookkeeping between the scanner, the feeding step, the worker threads and the host.
#include <cstdio>

#include "common/EventLogger.h"
#include "quirn/device/SorterDevice.h"
#include "pipeline/BridgeThread.h"
#include "platform/clock.h"
#include "quirn/protocol/StatusBits.h"
#include "settings/RegistryParams.h"
#include "transport/MutexHold.h"

namespace {}  // namespace

void CSorterDevice::ReportException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) {
    LOG_LINE(numericSerial_, LOG_EVENT, "-Start ReportException %u for ID %u", code, documentId);
    if (code == kDeviceErrorSorterErrorPending || code == kDeviceErrorPrinterMovement) ReadSorterError(__LINE__);
    feeding_.stopRequest = true;
    SignalException(code, documentId, trapType, text);
    LOG_LINE(numericSerial_, LOG_EVENT, "-End ReportException %u for ID %u", code, documentId);
}

void CSorterDevice::RaiseException(uint32_t code, int32_t trapType, const char* text) {
    ReportException(code, 0, trapType, text);
}

void CSorterDevice::ReportFullPocket() {
    if (services_.params && services_.params->DisableFullPocketAutoStop)
        SignalException(kDeviceErrorFullPocket, 0, -1, nullptr);
    else ReportException(kDeviceErrorFullPocket, 0, -1, nullptr);
}

int CSorterDevice::AssignPocket(uint32_t documentId, uint8_t pocket, uint8_t* assigned) {
    LOG_LINE(numericSerial_, LOG_CALL, "-AssignPocket(%u,%u,0x%p)", documentId, static_cast<unsigned>(pocket),
             static_cast<void*>(assigned));
    if (documentId == 0) return 0;
    bool card = false;
    uint32_t count = 0;
    {
        CDocumentTable::Hold hold(documents_);
        DocumentRecord* r = hold.Find(documentId);
        if (!r) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-Feeding OVERLOAD AssignPocket ID %d", static_cast<int>(documentId));
            SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
            return 0;
        }
        card = r->docType == kDocTypeCard && pocket != 1;
        if (card) pocket = 1;
        count = ++r->pocketAssignments;
        r->pocket = pocket;
        r->pocketAssigned = true;
    }
    if (card) SignalException(kDeviceErrorSetPocket, documentId, -1, nullptr);
    LOG_LINE(numericSerial_, LOG_MESS, "-Feeding ID %u Pocket assigned (%d,%d)", documentId, pocket,
             static_cast<int>(count));
    if (assigned) *assigned = pocket;
    return 1;
}

int CSorterDevice::SetPocketData(uint32_t documentId, uint8_t pocket, int fromEvent) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SetPocketData(%d,%d)", static_cast<int>(documentId), pocket);
    bool valid = true;
    if (fromEvent) {
        uint32_t eventId = 0;
        const int32_t event = CurrentBridgeEvent(&eventId);
        if (event != CBridgeThread::kSetItemOutput) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-POCKET Invalid Bridge Event (%d)", event);
            valid = false;
        } else if (eventId == 0 || eventId != documentId) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-POCKET Invalid Bridge ID %u,%u", eventId, documentId);
            valid = false;
        }
    }
    if (valid) {
        const uint8_t override = destPocketOverride_;
        if (override && override <= maxPocket_) pocket = override;
        if (longDocumentMode_ && pocket != 1) {
            LOG_LINE(numericSerial_, LOG_WARN, "-POCKET Tape or VLD can use only pocket#1");
            pocket = 1;
        }
        uint8_t assigned = 0;
        if (documentId && pocket <= maxPocket_) {
            if (AssignPocket(documentId, pocket, &assigned)) {
                feeding_.pocketId = documentId;
                feeding_.pocket = assigned;
                feeding_.pocketSet = true;
                return 1;
            }
        } else {
            LOG_LINE(numericSerial_, LOG_ERROR, "-Invalid pocket data");
        }
    }
    if (feeding_.IsPocketDecisionRequired() && documentId) {
        uint8_t assigned = 0;
        if (AssignPocket(documentId, 2, &assigned)) {
            feeding_.pocketId = documentId;
            feeding_.pocket = assigned;
            feeding_.pocketSet = true;
        }
    }
    ReportException(kDeviceErrorSetPocket, documentId, 6, "Set Pocket Data Error");
    return 0;
}

int CSorterDevice::CheckPocketSetting(uint32_t documentId) {
    bool assigned;
    {
        CDocumentTable::Hold hold(documents_);
        DocumentRecord* r = hold.Find(documentId);
        if (!r) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-Feeding OVERLOAD CheckPocketSetting ID %u", documentId);
            SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
            return 0;
        }
        assigned = r->pocketAssigned;
        if (assigned) r->upStreamCompleted = true;
    }
    if (assigned) return 1;
    const int result = SetPocketData(documentId, 1, 0);
    ReportException(kDeviceErrorSetPocket, documentId, 6, "Set Pocket Data Error");
    return result;
}

int CSorterDevice::SetMaxPocket(uint32_t pocket) {
    pocket &= 0xFF;
    LOG_LINE(numericSerial_, LOG_CALL, "-SetMaxPocket(%d)", static_cast<int>(pocket));
    const uint32_t pockets = Configuration().pockets;
    if (pocket >= 1 && pocket <= pockets) {
        maxPocket_ = pocket;
        LOG_LINE(numericSerial_, LOG_MESS, "-Max Pocket : %d", static_cast<int>(pocket));
        return 1;
    }
    SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
    char text[64];
    std::snprintf(text, sizeof text, "SetMaxPocket(%u > %u)", pocket, pockets);
    SendDeviceErrorTrap(19, text);
    return 0;
}

int CSorterDevice::GetFullPocketStatus(uint32_t* status) {
    LOG_LINE(numericSerial_, LOG_CALL, "-GetFullPocketStatus(0x%08x)",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(status)));
    if (!status) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    if (!ReadSorterStatus(__LINE__)) return 0;
    const uint32_t word = status_.StatusWord();
    *status = (word & quirn::kStatusExceptionPocketFull) ? 2 : (word & quirn::kStatusPocketFull) ? 1 : 0;
    LOG_LINE(numericSerial_, LOG_MESS, "-FullPocket Status: %u", *status);
    return 1;
}

int CSorterDevice::SetDocId(uint32_t documentId) {
    if (documentId == 0) return 0;
    feeding_.nextId = documentId;
    return 1;
}

int CSorterDevice::IsUpStreamCompleted(uint32_t documentId) {
    LOG_LINE(numericSerial_, LOG_CALL, "-IsUpStreamCompleted(%u)", documentId);
    int32_t post = 0;
    {
        CDocumentTable::Hold hold(documents_);
        DocumentRecord* r = hold.Find(documentId);
        if (!r) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-Feeding OVERLOAD UpStream ID %d", static_cast<int>(documentId));
            SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
            return 0;
        }
        if (r->upStreamCompleted) return 0;
        const bool card = r->docType == kDocTypeCard;
        bool decision = true;
        if (!card && (r->decisionWanted[0] || r->decisionWanted[1]))
            decision = r->decisionReceived >= r->decisionNeeded;
        const bool downstreamDone = card || !r->downstreamWanted || r->downstreamDone;
        if (r->itemOutputStage == 0) {
            if (r->downstreamWanted && !card) {
                r->itemOutputStage = 1;
                post = CBridgeThread::kDownstreamOptions;
                LOG_LINE(numericSerial_, LOG_EVENT, "-Feeding SET_DOWNSTREAM_OPTIONS ID %u (1st)", documentId);
            } else {
                // Nothing to ask downstream: the document goes straight on to its item output.
                r->itemOutputStage = 1;
            }
        }
        if (!post && r->itemOutputStage >= 1 && (!r->micrRequested || r->micrCompleted) &&
            (!r->snippetsExpected[0] || r->snippetsComplete[0]) &&
            (!r->snippetsExpected[1] || r->snippetsComplete[1]) && downstreamDone && decision) {
            r->upStreamCompleted = true;
            r->itemOutputStage = 2;
            post = CBridgeThread::kSetItemOutput;
            LOG_LINE(numericSerial_, LOG_EVENT, "-Feeding SET_ITEM_OUTPUT ID %u (2nd)", documentId);
        }
    }
    if (!post) return 0;
    PostBridgeEvent(post, documentId, nullptr);
    return 1;
}

int CSorterDevice::GetUpStreamCompletedStatus(uint32_t documentId, uint32_t* status) {
    LOG_LINE(numericSerial_, LOG_CALL, "-GetUpStreamCompletedStatus(%u,0x%p)", documentId, static_cast<void*>(status));
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.Find(documentId);
    if (!r) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Feeding OVERLOAD UpStream status ID %d", static_cast<int>(documentId));
        SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    if (status) *status = r->upStreamCompleted ? 1 : 0;
    LOG_LINE(numericSerial_, LOG_EVENT, "-Feeding UpStream status %u", r->upStreamCompleted ? 1u : 0u);
    return 0;
}

void CSorterDevice::SetDownstreamComplete() {
    LOG_LINE(numericSerial_, LOG_CALL, "-Feeding Downstream complete");
    feeding_.downstreamComplete = true;
}

int CSorterDevice::SetDocPocketProcessed(uint32_t documentId) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SetDocPocketProcessed(%u)", documentId);
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.Find(documentId);
    if (!r) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Feeding OVERLOAD Pocket processed ID %u", documentId);
        SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    r->pocketProcessed = true;
    return 1;
}

void CSorterDevice::HandleInPocket(int checkFeeding) {
    if (!(status_.StatusWord() & quirn::kStatusInPocket)) return;
    uint32_t id = 0;
    if (!GetEventData(5, &id, nullptr)) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-InPocket Error");
        return;
    }
    lastInPocketId_ = id;
    LOG_LINE(numericSerial_, LOG_MESS, "-InPocket ID %u", id);
    bool first = false;
    {
        CDocumentTable::Hold hold(documents_);
        DocumentRecord* r = hold.Find(id);
        if (!r) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-OVERLOAD : InPocket ID %u", id);
            SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
            return;
        }
        first = !r->inPocket;
        r->inPocket = true;
    }
    if (!first) return;
    PostBridgeEvent(CBridgeThread::kDocInPocket, id, nullptr);
    TraceFwLogInfo();
    if (checkFeeding) feeding_.SetFeedingState(kFeedCheckFeeding, __LINE__);
}

int CSorterDevice::IsDocCompleted(DocumentRecord* copy, uint32_t documentId) {
    LOG_LINE(numericSerial_, LOG_CALL, "-IsDocCompleted(%u,0x%08x)", documentId,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(copy)));
    CDocumentTable::Hold hold(documents_);
    if (documentId) {
        DocumentRecord* r = hold.Find(documentId);
        if (!r) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-OVERLOAD : IsDocCompleted ID %u", documentId);
            SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
            return 0;
        }
        *copy = *r;
    }
    const DocumentRecord& r = *copy;
    const bool micr = !r.micrRequested || r.micrCompleted;
    const bool front = !r.imageExpected[0] || r.imageComplete[0];
    const bool rear = !r.imageExpected[1] || r.imageComplete[1];
    const bool processed = r.pocketProcessed, abort = feeding_.imageAbort;
    // In its pocket once the bridge thread has taken the in-pocket event too: the host hears of
    // the pocket before the completion, even while that event still waits in the queue.
    const bool inPocket = r.inPocket && r.messageComplete[kHostDocInPocket];
    const bool complete = micr && front && rear && (processed || abort) && inPocket;
    LOG_LINE(numericSerial_, LOG_MESS, "-IsDocCompleted ID %u (%d, %d, %d, %d||%d, %d) --> %d", r.id, micr, front, rear,
             processed, abort, inPocket, complete);
    return complete ? 1 : 0;
}

int CSorterDevice::CheckDocCompleted(uint32_t documentId, int line) {
    LOG_LINE(numericSerial_, LOG_CALL, "CheckDocCompletedMessage(%u) line:%u", documentId, static_cast<unsigned>(line));
    DocumentRecord copy;
    if (!IsDocCompleted(&copy, documentId)) return 1;
    bool queue = false;
    {
        CDocumentTable::Hold hold(documents_);
        DocumentRecord* r = hold.Find(documentId);
        if (r && !r->messageComplete[kHostDocCompleted] && r->messageComplete[kHostSetItemOutput]) {
            r->messageComplete[kHostDocCompleted] = true;
            queue = true;
        }
    }
    if (!queue) return 1;
    LOG_LINE(numericSerial_, LOG_MESS, "Document Complete from Evt %d Cnt %d ID %u", CurrentBridgeEvent(nullptr),
             workers_.BridgeQueue().GetCount(), documentId);
    PostBridgeEvent(CBridgeThread::kDocCompleted, documentId, nullptr);
    return 1;
}

int CSorterDevice::ReturnDocumentLength(uint32_t documentId, uint32_t* length) {
    LOG_LINE(numericSerial_, LOG_CALL, "-ReturnDocumentLength(%u,0x%08x)", documentId,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(length)));
    uint32_t eventId = 0;
    const int32_t event = CurrentBridgeEvent(&eventId);
    if (event != CBridgeThread::kNewDocument && event != CBridgeThread::kMicrAvailable &&
        event != CBridgeThread::kSetItemOutput && event != CBridgeThread::kDownstreamOptions) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Feeding invalid Bridge Event (%d)", event);
        return 0;
    }
    if (eventId == 0 || eventId != documentId) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Feeding invalid Bridge ID %u", documentId);
        return 0;
    }
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.Find(documentId);
    if (!r) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Feeding OVERLOAD ReturnDocumentLength ID %u", documentId);
        SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    *length = r->length;
    return 1;
}

int CSorterDevice::SetFranking(uint32_t documentId, uint32_t alignment, uint32_t position) {
    const int32_t alignmentOverride = frankingAlignmentOverride_;
    if (alignmentOverride == 0 || alignmentOverride == 1) alignment = static_cast<uint32_t>(alignmentOverride);
    if (frankingPositionOverride_ != 0) position = frankingPositionOverride_;
    LOG_LINE(numericSerial_, LOG_CALL, "-SetFranking(%u,%u,%u)", documentId, alignment, position);
    uint32_t eventId = 0;
    const int32_t event = CurrentBridgeEvent(&eventId);
    if (event != CBridgeThread::kDownstreamOptions) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Feeding invalid Bridge Event (%d)", event);
        return 0;
    }
    if (documentId != 0 && documentId != eventId) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Feeding invalid Bridge ID %u", documentId);
        return 0;
    }
    const uint32_t id = eventId;
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.Find(id);
    if (!r) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Feeding OVERLOAD SetFranking ID %u", id);
        SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    if (r->frankingEnabled) return 0;
    if (r->docType != kDocTypeCheque) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Feeding Franking ID %u: Invalid DocType %u", id, r->docType);
        return 0;
    }
    r->frankingAlignment = alignment;
    r->frankingEnabled = true;
    r->frankingPosition = position;
    LOG_LINE(numericSerial_, LOG_MESS, "-Feeding Franking ID %u: En %u Algn %u Pos %u", id, 1u, alignment, position);
    return 1;
}

// The wait has a limit of its own (a setting): a scanner that never frees its channels fails
// the wait with device error 2 instead of holding the caller for ever.
int CSorterDevice::WaitUsbChannelsFree() {
    if ((status_.StatusWord() & quirn::kStatusChannelsFree) == quirn::kStatusChannelsFree) return 1;
    const uint32_t limit = services_.params ? services_.params->ChannelWaitLimit.load() : 5000;
    const uint64_t start = platform::GetClock().NowMs();
    for (;;) {
        {
            MutexHold bulk(bulkDataMutex_);
            FakeReadBulk(20);
        }
        uint32_t free = 0;
        if (GetEventData(8, &free, nullptr) && free) return 1;
        if (platform::GetClock().NowMs() - start >= limit) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-WaitUsbChannelsFree: channels still busy after %u ms", limit);
            SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
            return 0;
        }
    }
}
