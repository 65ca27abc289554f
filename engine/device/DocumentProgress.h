// What each listed document went through, as the worker threads mark it: the messages the
// host was sent of it and those whose handling ended, the pauses of its feed, its sides'
// transfers, snippets and images complete, its type and orientation, and the image error the
// compression thread holds for it.
#pragma once

#include <cstdint>
#include <mutex>

#include "device/DocumentTable.h"

// What the marks ask of their device: the bridge event being delivered, the document's next
// item-output step, and the feeding machine's image counters.
class DocumentProgressDevice : public DocumentLookupDevice {
public:
    // The bridge event being delivered (code -1 when none).
    virtual int32_t CurrentBridgeEvent(uint32_t* documentId) const = 0;
    virtual int IsUpStreamCompleted(uint32_t documentId) = 0;
    // The document's first side crossed the bus (read or not): the feeding machine's image
    // transfer of the document is done.
    virtual void SetImagesTransferred(uint32_t documentId) = 0;
    // True once the document has had its end (CDocumentEnds).
    virtual bool DocumentEnded(uint32_t documentId) const = 0;
    virtual void CountImageError() = 0;

protected:
    ~DocumentProgressDevice() = default;
};

class CDocumentProgress {
public:
    CDocumentProgress(CDocumentTable& documents, DocumentProgressDevice& device)
        : documents_(documents), device_(device) {}
    CDocumentProgress(const CDocumentProgress&) = delete;
    CDocumentProgress& operator=(const CDocumentProgress&) = delete;

    // One more pause of a listed document's feed: the count, 0 when not listed.
    uint32_t CountPause(uint32_t documentId);
    // Message `index` went to the host for the document of the event being delivered.
    int SetMessage(uint32_t documentId, uint32_t index);
    int SetMessageComplete(uint32_t documentId, uint32_t event);
    int GetMessageComplete(uint32_t documentId, uint32_t event, int* flag);
    int CompleteSnippets(uint32_t documentId, int front);
    int AreSnippetsComplete(uint32_t documentId, int front);
    int SetCompImageComplete(uint32_t documentId, int front);
    int ReturnTransferCnt(uint32_t documentId, int front, uint32_t* count, uint32_t* expectation);
    int IncTransferCnt(uint32_t documentId, int front);
    // The compression thread takes one more side of a listed document: the count of that side's
    // passes it took (1 the first), 0 when not listed.
    uint32_t CountSidePass(uint32_t documentId, int front);
    // The transfer thread is done with a side of a document, read or not.
    void SideTransferEnded(uint32_t documentId, int front);
    // `fromBridge`: the document must be that of a document event being delivered. A document
    // that has had its end is no longer listed, and not asked for an overload.
    int ReturnDocType(uint32_t documentId, uint32_t* docType, int fromBridge);
    int ReturnOrientation(uint32_t documentId, uint32_t* orientation);
    int SetOrientation(uint32_t documentId, uint32_t orientation);
    // A code other than 0 is held for the document (its later sides are dropped) and counted.
    void RecordImageError(uint32_t code, uint32_t documentId);
    bool HoldsImageError(uint32_t documentId) const;

private:
    CDocumentTable& documents_;
    DocumentProgressDevice& device_;
    mutable std::mutex imageErrorMutex_;
    uint32_t imageErrorCode_ = 0;
    uint32_t imageErrorId_ = 0;
};
