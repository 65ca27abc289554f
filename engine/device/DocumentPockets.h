// A device's way of its documents to their pockets: the pocket each listed document is given
// (by the host, the registry override or the fallback pocket), the two steps of its item
// output, its pocket processed and its arrival there, the franking the host asks for it, and
// the completion of a document that the bridge thread tells the host of.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "device/DocumentRecord.h"
#include "device/DocumentTable.h"

class CEventQueue;

// What the pocket bookkeeping asks of its device: the feeding machine's pocket decision, the
// bridge event being delivered and the device's exceptions.
class DocumentPocketsDevice : public DocumentLookupDevice {
public:
    virtual void SignalException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) = 0;
    virtual void ReportException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) = 0;
    // The bridge event being delivered (code -1 when none), and a new one.
    virtual int32_t CurrentBridgeEvent(uint32_t* documentId) const = 0;
    virtual bool PostBridgeEvent(int32_t code, uint32_t id, void* data) = 0;
    virtual CEventQueue& BridgeQueue() = 0;
    // The pockets in use, and tape or very-long-document mode (pocket 1 only).
    virtual uint32_t MaxPocket() const = 0;
    virtual bool LongDocumentMode() const = 0;
    // The feeding machine waits for the host's pocket of the document being fed; the pocket
    // given for it; its images were aborted.
    virtual bool PocketDecisionRequired() const = 0;
    // The one pocket a card goes to, and whether a card asked for another gets an exception
    // (else the change is only logged).
    struct CardPocketRule {
        uint8_t pocket = 1;
        bool exception = true;
    };
    virtual CardPocketRule CardPocket() const { return {}; }
    // A family's own rule of a document's item output: which of its two steps are due now, read
    // from its record under the document-list lock. Without one, the framework's rule decides.
    struct ItemOutputSteps {
        bool downstreamOptions = false;  // stage 0 -> 1: the downstream-options event
        bool itemOutput = false;         // stage 1 -> 2: the item-output event
    };
    virtual std::optional<ItemOutputSteps> FamilyItemOutputSteps(const DocumentRecord& /*record*/) const {
        return std::nullopt;
    }
    virtual void SetHostPocket(uint32_t documentId, uint8_t pocket) = 0;
    virtual bool ImagesAborted() const = 0;
    // The document's end: true when it had none yet (CDocumentEnds), and whether it had one.
    virtual bool EndDocument(uint32_t documentId) = 0;
    virtual bool DocumentEnded(uint32_t documentId) const = 0;

protected:
    ~DocumentPocketsDevice() = default;
};

class CDocumentPockets {
public:
    CDocumentPockets(CDocumentTable& documents, DocumentPocketsDevice& device)
        : documents_(documents), device_(device) {}
    CDocumentPockets(const CDocumentPockets&) = delete;
    CDocumentPockets& operator=(const CDocumentPockets&) = delete;

    // The registry overrides when feeding starts: the pocket of every document (0 none), the
    // franking alignment (-1 none) and position (0 none).
    void SetOverrides(uint8_t pocket, int32_t frankingAlignment, uint32_t frankingPosition);

    // A listed document's pocket (a card always goes to the device's card pocket).
    int AssignPocket(uint32_t documentId, uint8_t pocket, uint8_t* assigned);
    // The host's pocket; `fromEvent`: it must answer the item-output event of that document.
    // A refused pocket sends the document to pocket 2 when the feeding waits for it, with an
    // exception.
    int SetPocketData(uint32_t documentId, uint8_t pocket, int fromEvent);
    int CheckPocketSetting(uint32_t documentId);
    // The document's next item-output step, posted to the bridge thread once it is due.
    int IsUpStreamCompleted(uint32_t documentId);
    int GetUpStreamCompletedStatus(uint32_t documentId, uint32_t* status);
    int SetDocPocketProcessed(uint32_t documentId);
    // The scanner put a listed document into its pocket: true at its first arrival, whose
    // event is posted.
    bool DocumentInPocket(uint32_t documentId);
    // A copy of the listed record (`documentId` 0: `copy` as given) and whether it is complete.
    int IsDocCompleted(DocumentRecord* copy, uint32_t documentId);
    // The bridge thread's completion check of a document (it queues the completed event, which
    // is the document's end; one that an exception named on its way ends with that exception).
    // A document that has had its end is not looked at.
    int CheckDocCompleted(uint32_t documentId, int line);
    // The length of the document of the event being delivered.
    int ReturnDocumentLength(uint32_t documentId, uint32_t* length);
    // Franks the document of the downstream-options event being delivered (0: that event's
    // document) with the alignment and position of the host, or of the overrides.
    int SetFranking(uint32_t documentId, uint32_t alignment, uint32_t position);

private:
    CDocumentTable& documents_;
    DocumentPocketsDevice& device_;
    std::atomic<uint8_t> pocketOverride_{0};
    std::atomic<int32_t> frankingAlignmentOverride_{-1};
    std::atomic<uint32_t> frankingPositionOverride_{0};
};
