// The pockets of the listed documents, their item output and franking, their arrival in their
// pockets and their completion.
#include "device/DocumentPockets.h"

#include <cstdint>

#include "common/EventLogger.h"
#include "device/DocTypeParameters.h"
#include "device/DocumentTable.h"
#include "device/ErrorCodes.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/EventQueue.h"

void CDocumentPockets::SetOverrides(uint8_t pocket, int32_t frankingAlignment, uint32_t frankingPosition) {
    pocketOverride_ = pocket;
    frankingAlignmentOverride_ = frankingAlignment;
    frankingPositionOverride_ = frankingPosition;
}

int CDocumentPockets::AssignPocket(uint32_t documentId, uint8_t pocket, uint8_t* assigned) {
    LOG_LINE(device_.LogSerial(), LOG_CALL, "-AssignPocket(%u,%u,0x%p)", documentId, static_cast<unsigned>(pocket),
             static_cast<void*>(assigned));
    if (documentId == 0) return 0;
    const DocumentPocketsDevice::CardPocketRule cardRule = device_.CardPocket();
    bool card = false;
    uint32_t count = 0;
    {
        CDocumentTable::Hold hold(documents_);
        DocumentRecord* r = hold.FindOrOverload(documentId, device_, "-Feeding OVERLOAD AssignPocket ID %u");
        if (!r) return 0;
        card = r->docType == kDocTypeCard && pocket != cardRule.pocket;
        if (card) pocket = cardRule.pocket;
        count = ++r->pocketAssignments;
        r->pocket = pocket;
        r->pocketAssigned = true;
    }
    if (card && cardRule.exception) device_.SignalException(kDeviceErrorSetPocket, documentId, -1, nullptr);
    if (card && !cardRule.exception)
        LOG_LINE(device_.LogSerial(), LOG_MESS, "-Feeding ID %u Card pocket forced to %u", documentId,
                 static_cast<unsigned>(pocket));
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-Feeding ID %u Pocket assigned (%d,%d)", documentId, pocket,
             static_cast<int>(count));
    if (assigned) *assigned = pocket;
    return 1;
}

int CDocumentPockets::SetPocketData(uint32_t documentId, uint8_t pocket, int fromEvent) {
    LOG_LINE(device_.LogSerial(), LOG_CALL, "-SetPocketData(%d,%d)", static_cast<int>(documentId), pocket);
    bool valid = true;
    if (fromEvent) {
        uint32_t eventId = 0;
        const int32_t event = device_.CurrentBridgeEvent(&eventId);
        if (event != CBridgeThread::kSetItemOutput) {
            LOG_LINE(device_.LogSerial(), LOG_ERROR, "-POCKET Invalid Bridge Event (%d)", event);
            valid = false;
        } else if (eventId == 0 || eventId != documentId) {
            LOG_LINE(device_.LogSerial(), LOG_ERROR, "-POCKET Invalid Bridge ID %u,%u", eventId, documentId);
            valid = false;
        }
    }
    if (valid) {
        const uint8_t override = pocketOverride_;
        if (override && override <= device_.MaxPocket()) pocket = override;
        if (device_.LongDocumentMode() && pocket != 1) {
            LOG_LINE(device_.LogSerial(), LOG_WARN, "-POCKET Tape or VLD can use only pocket#1");
            pocket = 1;
        }
        uint8_t assigned = 0;
        if (documentId && pocket <= device_.MaxPocket()) {
            if (AssignPocket(documentId, pocket, &assigned)) {
                device_.SetHostPocket(documentId, assigned);
                return 1;
            }
        } else {
            LOG_LINE(device_.LogSerial(), LOG_ERROR, "-Invalid pocket data");
        }
    }
    if (device_.PocketDecisionRequired() && documentId) {
        uint8_t assigned = 0;
        if (AssignPocket(documentId, 2, &assigned)) device_.SetHostPocket(documentId, assigned);
    }
    device_.ReportException(kDeviceErrorSetPocket, documentId, 6, "Set Pocket Data Error");
    return 0;
}

int CDocumentPockets::CheckPocketSetting(uint32_t documentId) {
    bool assigned;
    {
        CDocumentTable::Hold hold(documents_);
        DocumentRecord* r = hold.FindOrOverload(documentId, device_, "-Feeding OVERLOAD CheckPocketSetting ID %u");
        if (!r) return 0;
        assigned = r->pocketAssigned;
        if (assigned) r->upStreamCompleted = true;
    }
    if (assigned) return 1;
    // A refused pocket reports the exception itself.
    const int result = SetPocketData(documentId, 1, 0);
    if (result) device_.ReportException(kDeviceErrorSetPocket, documentId, 6, "Set Pocket Data Error");
    return result;
}

int CDocumentPockets::IsUpStreamCompleted(uint32_t documentId) {
    LOG_LINE(device_.LogSerial(), LOG_CALL, "-IsUpStreamCompleted(%u)", documentId);
    int32_t posts[2] = {};
    {
        CDocumentTable::Hold hold(documents_);
        DocumentRecord* r = hold.FindOrOverload(documentId, device_, "-Feeding OVERLOAD UpStream ID %u");
        if (!r) return 0;
        if (r->upStreamCompleted) return 0;
        if (const auto steps = device_.FamilyItemOutputSteps(*r)) {
            // The family's rule: both steps may fall due in one call, in their order.
            if (r->itemOutputStage == 0 && steps->downstreamOptions) {
                r->itemOutputStage = 1;
                posts[0] = CBridgeThread::kDownstreamOptions;
                LOG_LINE(device_.LogSerial(), LOG_EVENT, "-Feeding SET_DOWNSTREAM_OPTIONS ID %u (1st)", documentId);
            }
            if (r->itemOutputStage != 0 && steps->itemOutput) {
                r->upStreamCompleted = true;
                r->itemOutputStage = 2;
                posts[1] = CBridgeThread::kSetItemOutput;
                LOG_LINE(device_.LogSerial(), LOG_EVENT, "-Feeding SET_ITEM_OUTPUT ID %u (2nd)", documentId);
            }
        } else {
            const bool card = r->docType == kDocTypeCard;
            bool decision = true;
            if (!card && (r->decisionWanted[0] || r->decisionWanted[1]))
                decision = r->decisionReceived >= r->decisionNeeded;
            const bool downstreamDone = card || !r->downstreamWanted || r->downstreamDone;
            if (r->itemOutputStage == 0) {
                // Without downstream options to ask, the document goes straight on to its item output.
                r->itemOutputStage = 1;
                if (r->downstreamWanted && !card) {
                    posts[0] = CBridgeThread::kDownstreamOptions;
                    LOG_LINE(device_.LogSerial(), LOG_EVENT, "-Feeding SET_DOWNSTREAM_OPTIONS ID %u (1st)", documentId);
                }
            }
            if (!posts[0] && r->itemOutputStage >= 1 && (!r->micrRequested || r->micrCompleted) &&
                (!r->snippetsExpected[0] || r->snippetsComplete[0]) &&
                (!r->snippetsExpected[1] || r->snippetsComplete[1]) && downstreamDone && decision) {
                r->upStreamCompleted = true;
                r->itemOutputStage = 2;
                posts[1] = CBridgeThread::kSetItemOutput;
                LOG_LINE(device_.LogSerial(), LOG_EVENT, "-Feeding SET_ITEM_OUTPUT ID %u (2nd)", documentId);
            }
        }
        // Queued under the lock, so that a second caller's events cannot come between them.
        for (const int32_t post : posts)
            if (post) device_.PostBridgeEvent(post, documentId, nullptr);
    }
    return posts[0] || posts[1] ? 1 : 0;
}

int CDocumentPockets::GetUpStreamCompletedStatus(uint32_t documentId, uint32_t* status) {
    LOG_LINE(device_.LogSerial(), LOG_CALL, "-GetUpStreamCompletedStatus(%u,0x%p)", documentId,
             static_cast<void*>(status));
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.FindOrOverload(documentId, device_, "-Feeding OVERLOAD UpStream status ID %u");
    if (!r) return 0;
    if (status) *status = r->upStreamCompleted ? 1 : 0;
    LOG_LINE(device_.LogSerial(), LOG_EVENT, "-Feeding UpStream status %u", r->upStreamCompleted ? 1u : 0u);
    return 0;
}

int CDocumentPockets::SetDocPocketProcessed(uint32_t documentId) {
    LOG_LINE(device_.LogSerial(), LOG_CALL, "-SetDocPocketProcessed(%u)", documentId);
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.FindOrOverload(documentId, device_, "-Feeding OVERLOAD Pocket processed ID %u");
    if (!r) return 0;
    r->pocketProcessed = true;
    return 1;
}

bool CDocumentPockets::DocumentInPocket(uint32_t id) {
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-InPocket ID %u", id);
    bool first = false;
    {
        CDocumentTable::Hold hold(documents_);
        DocumentRecord* r = hold.FindOrOverload(id, device_, "-OVERLOAD : InPocket ID %u");
        if (!r) return false;
        first = !r->inPocket;
        r->inPocket = true;
    }
    if (!first) return false;
    device_.PostBridgeEvent(CBridgeThread::kDocInPocket, id, nullptr);
    return true;
}

int CDocumentPockets::IsDocCompleted(DocumentRecord* copy, uint32_t documentId) {
    LOG_LINE(device_.LogSerial(), LOG_CALL, "-IsDocCompleted(%u,0x%08x)", documentId,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(copy)));
    CDocumentTable::Hold hold(documents_);
    if (documentId) {
        DocumentRecord* r = hold.FindOrOverload(documentId, device_, "-OVERLOAD : IsDocCompleted ID %u");
        if (!r) return 0;
        *copy = *r;
    }
    const DocumentRecord& r = *copy;
    const bool micr = !r.micrRequested || r.micrCompleted;
    const bool front = !r.imageExpected[0] || r.imageComplete[0];
    const bool rear = !r.imageExpected[1] || r.imageComplete[1];
    const bool processed = r.pocketProcessed, abort = device_.ImagesAborted();
    // In its pocket once the bridge thread has taken the in-pocket event too: the host hears of
    // the pocket before the completion, even while that event still waits in the queue.
    const bool inPocket = r.inPocket && r.messageComplete[kHostDocInPocket];
    const bool complete = micr && front && rear && (processed || abort) && inPocket;
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-IsDocCompleted ID %u (%d, %d, %d, %d||%d, %d) --> %d", r.id, micr, front,
             rear, processed, abort, inPocket, complete);
    return complete ? 1 : 0;
}

int CDocumentPockets::CheckDocCompleted(uint32_t documentId, int line) {
    LOG_LINE(device_.LogSerial(), LOG_CALL, "CheckDocCompletedMessage(%u) line:%u", documentId,
             static_cast<unsigned>(line));
    if (device_.DocumentEnded(documentId)) return 1;
    DocumentRecord copy;
    if (!IsDocCompleted(&copy, documentId)) return 1;
    bool queue = false;
    uint32_t held = 0;
    {
        CDocumentTable::Hold hold(documents_);
        DocumentRecord* r = hold.Find(documentId);
        if (r && !r->messageComplete[kHostDocCompleted] && r->messageComplete[kHostSetItemOutput]) {
            r->messageComplete[kHostDocCompleted] = true;
            held = r->heldException;
            queue = true;
        }
    }
    if (!queue || !device_.EndDocument(documentId)) return 1;
    LOG_LINE(device_.LogSerial(), LOG_MESS, "Document Complete from Evt %d Cnt %d ID %u",
             device_.CurrentBridgeEvent(nullptr), device_.BridgeQueue().GetCount(), documentId);
    device_.PostBridgeEvent(CBridgeThread::kDocCompleted, documentId, reinterpret_cast<void*>(uintptr_t{held}));
    return 1;
}

int CDocumentPockets::ReturnDocumentLength(uint32_t documentId, uint32_t* length) {
    LOG_LINE(device_.LogSerial(), LOG_CALL, "-ReturnDocumentLength(%u,0x%08x)", documentId,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(length)));
    uint32_t eventId = 0;
    const int32_t event = device_.CurrentBridgeEvent(&eventId);
    if (event != CBridgeThread::kNewDocument && event != CBridgeThread::kMicrAvailable &&
        event != CBridgeThread::kSetItemOutput && event != CBridgeThread::kDownstreamOptions) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-Feeding invalid Bridge Event (%d)", event);
        return 0;
    }
    if (eventId == 0 || eventId != documentId) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-Feeding invalid Bridge ID %u", documentId);
        return 0;
    }
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.FindOrOverload(documentId, device_, "-Feeding OVERLOAD ReturnDocumentLength ID %u");
    if (!r) return 0;
    *length = r->length;
    return 1;
}

int CDocumentPockets::SetFranking(uint32_t documentId, uint32_t alignment, uint32_t position) {
    const int32_t alignmentOverride = frankingAlignmentOverride_;
    if (alignmentOverride == 0 || alignmentOverride == 1) alignment = static_cast<uint32_t>(alignmentOverride);
    if (frankingPositionOverride_ != 0) position = frankingPositionOverride_;
    LOG_LINE(device_.LogSerial(), LOG_CALL, "-SetFranking(%u,%u,%u)", documentId, alignment, position);
    uint32_t eventId = 0;
    const int32_t event = device_.CurrentBridgeEvent(&eventId);
    if (event != CBridgeThread::kDownstreamOptions) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-Feeding invalid Bridge Event (%d)", event);
        return 0;
    }
    if (documentId != 0 && documentId != eventId) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-Feeding invalid Bridge ID %u", documentId);
        return 0;
    }
    const uint32_t id = eventId;
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.FindOrOverload(id, device_, "-Feeding OVERLOAD SetFranking ID %u");
    if (!r) return 0;
    if (r->frankingEnabled) return 0;
    if (r->docType != kDocTypeCheque) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-Feeding Franking ID %u: Invalid DocType %u", id, r->docType);
        return 0;
    }
    r->frankingAlignment = alignment;
    r->frankingEnabled = true;
    r->frankingPosition = position;
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-Feeding Franking ID %u: En %u Algn %u Pos %u", id, 1u, alignment,
             position);
    return 1;
}
