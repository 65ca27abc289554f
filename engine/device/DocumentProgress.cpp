// The marks of what each listed document went through.
#include "device/DocumentProgress.h"

#include "common/EventLogger.h"
#include "device/DocumentImages.h"
#include "device/DocumentTable.h"
#include "device/ErrorCodes.h"
#include "pipeline/BridgeThread.h"

uint32_t CDocumentProgress::CountPause(uint32_t documentId) {
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.Find(documentId);
    return r ? ++r->pauses : 0;
}

uint32_t CDocumentProgress::CountSidePass(uint32_t documentId, int front) {
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.Find(documentId);
    return r ? ++r->sidePasses[CDocumentImages::SideIndex(front)] : 0;
}

int CDocumentProgress::SetMessage(uint32_t documentId, uint32_t index) {
    uint32_t eventId = 0;
    device_.CurrentBridgeEvent(&eventId);
    if (documentId && eventId != documentId) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-Feeding invalid Bridge ID %u", documentId);
        return 0;
    }
    if (index >= kMessageFlags) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-Feeding invalid message");
        return 0;
    }
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.Find(documentId);
    if (!r) return 0;
    r->messageSent[index] = true;
    if (index == kHostDownstreamOptions) r->downstreamDone = true;
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-Feeding Message %u sent", index);
    return 1;
}

int CDocumentProgress::SetMessageComplete(uint32_t documentId, uint32_t event) {
    if (event != kHostSetItemOutput && event != kHostDocInPocket && event != kHostDocCompleted) {
        device_.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.Find(documentId);
    if (!r) return 0;
    r->messageComplete[event] = true;
    return 1;
}

int CDocumentProgress::GetMessageComplete(uint32_t documentId, uint32_t event, int* flag) {
    if (event >= kMessageFlags || !flag) return 0;
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.Find(documentId);
    if (!r) return 0;
    *flag = r->messageComplete[event] ? 1 : 0;
    return 1;
}

int CDocumentProgress::CompleteSnippets(uint32_t documentId, int front) {
    {
        CDocumentTable::Hold hold(documents_);
        DocumentRecord* r = hold.FindOrOverload(documentId, device_, "-OVERLOAD CompleteSnippets ID %u");
        if (!r) return 0;
        r->snippetsComplete[CDocumentImages::SideIndex(front)] = r->snippetsExpected[CDocumentImages::SideIndex(front)];
    }
    device_.IsUpStreamCompleted(documentId);
    return 1;
}

int CDocumentProgress::AreSnippetsComplete(uint32_t documentId, int front) {
    CDocumentTable::Hold hold(documents_);
    const DocumentRecord* r = hold.Find(documentId);
    return r && r->snippetsComplete[CDocumentImages::SideIndex(front)] ? 1 : 0;
}

int CDocumentProgress::SetCompImageComplete(uint32_t documentId, int front) {
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.Find(documentId);
    if (!r) return 0;
    const uint32_t side = CDocumentImages::SideIndex(front);
    if (r->imageExpected[side] && r->imagesDone[side] >= r->imagesExpected[side]) r->imageComplete[side] = true;
    return 1;
}

int CDocumentProgress::ReturnTransferCnt(uint32_t documentId, int front, uint32_t* count, uint32_t* expectation) {
    if (!count || !expectation) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-ReturnTransferCnt invalid ptr (%p,%p)", static_cast<void*>(count),
                 static_cast<void*>(expectation));
        return 0;
    }
    CDocumentTable::Hold hold(documents_);
    const DocumentRecord* r = hold.Find(documentId);
    if (!r) return 0;
    *count = r->transfersDone[CDocumentImages::SideIndex(front)];
    *expectation = r->transferExpectation;
    return 1;
}

int CDocumentProgress::IncTransferCnt(uint32_t documentId, int front) {
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.Find(documentId);
    if (!r) return 0;
    const uint32_t side = CDocumentImages::SideIndex(front);
    ++r->transfersDone[side];
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-TRASF Cnt[%u] = %u", side, r->transfersDone[side]);
    return 1;
}

// The first side's transfer is the document's: its front, or its rear when it has no front.
void CDocumentProgress::SideTransferEnded(uint32_t documentId, int front) {
    bool first = false;
    {
        CDocumentTable::Hold hold(documents_);
        DocumentRecord* r = hold.Find(documentId);
        if (!r) return;
        first = front || !r->imageExpected[0];
    }
    if (first) device_.SetImagesTransferred(documentId);
}

int CDocumentProgress::ReturnDocType(uint32_t documentId, uint32_t* docType, int fromBridge) {
    if (!docType) return 0;
    if (fromBridge) {
        uint32_t eventId = 0;
        const int32_t event = device_.CurrentBridgeEvent(&eventId);
        if (event != CBridgeThread::kNewDocument && event != CBridgeThread::kMicrAvailable &&
            event != CBridgeThread::kImages && event != CBridgeThread::kSetItemOutput) {
            LOG_LINE(device_.LogSerial(), LOG_ERROR, "-Feeding invalid Bridge Event (%d)", event);
            return 0;
        }
        if (eventId != documentId) {
            LOG_LINE(device_.LogSerial(), LOG_ERROR, "-Feeding invalid Bridge ID %u", documentId);
            return 0;
        }
    }
    CDocumentTable::Hold hold(documents_);
    const DocumentRecord* r = hold.Find(documentId);
    if (!r) {
        if (!device_.DocumentEnded(documentId)) device_.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    *docType = r->docType;
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-ID %u: DocType %u", documentId, r->docType);
    return 1;
}

int CDocumentProgress::ReturnOrientation(uint32_t documentId, uint32_t* orientation) {
    CDocumentTable::Hold hold(documents_);
    const DocumentRecord* r = hold.Find(documentId);
    if (!r || !orientation) {
        device_.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    *orientation = r->orientation;
    return 1;
}

int CDocumentProgress::SetOrientation(uint32_t documentId, uint32_t orientation) {
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.Find(documentId);
    if (!r) {
        device_.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    r->orientation = orientation;
    return 1;
}

void CDocumentProgress::RecordImageError(uint32_t code, uint32_t documentId) {
    std::lock_guard<std::mutex> lock(imageErrorMutex_);
    imageErrorCode_ = code;
    imageErrorId_ = documentId;
    if (code) device_.CountImageError();
}

bool CDocumentProgress::HoldsImageError(uint32_t documentId) const {
    std::lock_guard<std::mutex> lock(imageErrorMutex_);
    return imageErrorCode_ != 0 && imageErrorId_ == documentId;
}
