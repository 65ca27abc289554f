// The code lines of a device's listed documents: the code-line area of each record (magnetic
// line, type, and the OCR and third strings of a MICR+OCR reading), the request that the OCR
// reading complete a magnetic line, the host's and the threads' reads of the line, the line's
// completion (or its end when it never came) and the micro-perforation strings.
#pragma once

#include <cstdint>

#include "device/DocumentTable.h"

// What the code-line bookkeeping asks of its device: the bridge event being delivered, the
// document's next steps, its exceptions and whether log lines show whole code lines.
class DocumentCodelinesDevice : public DocumentLookupDevice {
public:
    // The bridge event being delivered (code -1 when none).
    virtual int32_t CurrentBridgeEvent(uint32_t* documentId) const = 0;
    virtual int CheckDocCompleted(uint32_t documentId, int line) = 0;
    virtual bool LogWholeCodelines() const = 0;
    // Exception 21 for the document, which ends it and stops the run.
    virtual void ReportMagneticException(uint32_t documentId) = 0;

protected:
    ~DocumentCodelinesDevice() = default;
};

class CDocumentCodelines {
public:
    CDocumentCodelines(CDocumentTable& documents, DocumentCodelinesDevice& device)
        : documents_(documents), device_(device) {}
    CDocumentCodelines(const CDocumentCodelines&) = delete;
    CDocumentCodelines& operator=(const CDocumentCodelines&) = delete;

    // The code-line area of a record: line, NUL, type, NUL[, OCR line, NUL, third string].
    int SetMICRCodeline(uint32_t documentId, const char* line, uint8_t type);
    void SetGlyptorCodeline(uint32_t documentId, const char* magnetic, const char* ocr, const char* third,
                            uint8_t type);
    // The document's request that its magnetic line be completed by the OCR reading.
    int SetGlyptorFlag(uint32_t documentId, int request);
    int IsGlyptorRequested(uint32_t documentId);
    // A completed image (front non-zero) of a document whose front was taken only for that OCR
    // reading completes its side; always 1.
    int CheckGlyptorForcedImage(uint32_t documentId, uint32_t image);
    // Line, NUL and type of a listed document, without the OCR part.
    int ReturnMICRCodeline(uint32_t documentId, char* buffer, uint32_t size);
    // The code line of the document whose MICR or item-output event the host is handling.
    int GetMicrCodeline(char* buffer, uint32_t size);
    int CompleteMICR(uint32_t documentId);
    // `result` 1 when the document's line is complete or was not asked for.
    int IsMicrCompleted(uint32_t documentId, int* result);
    // True once the document's magnetic-signal transfer ran (its line read, complete or waiting
    // for the OCR reading); false for a document not listed.
    bool IsMicrTransferDone(uint32_t documentId);
    // A code line still missing when its wait ran out: its line is left empty and the document
    // ends with its magnetic exception, which stops the run. 1 when it was missing.
    int ReportMissingMicr(uint32_t documentId);
    // Micro-perforation string `index` (0 rear, 1 front, 2 OCR-B) of a document, cut to 50
    // characters; another index stores nothing.
    int setMicroPerforationString(uint32_t documentId, const char* text, uint32_t length, uint32_t index);
    // The three strings into the three buffers (cleared first, each cut to its size).
    int GetMicrPerfStrings(uint32_t documentId, char* rear, uint32_t rearSize, char* front, uint32_t frontSize,
                           char* ocrb, uint32_t ocrbSize);

private:
    // The code line of a listed document into `buffer`; `caller` names it in the log lines.
    int CopyCodeline(uint32_t documentId, char* buffer, uint32_t size, const char* caller, bool withOcr);

    CDocumentTable& documents_;
    DocumentCodelinesDevice& device_;
};
