// The code lines of the listed documents and what goes with them.
#include "device/DocumentCodelines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "device/DocumentTable.h"
#include "device/ErrorCodes.h"
#include "pipeline/BridgeThread.h"
#include "recognition/CodelineMask.h"

namespace {

// Writes NUL-separated parts into the zero-filled code-line area; no part passes its end.
class CodelineAreaWriter {
public:
    explicit CodelineAreaWriter(char* area) : area_(area) { std::memset(area_, 0, kCodelineAreaBytes); }
    // At most `limit` characters of `text` and its NUL; the characters written.
    size_t Put(const char* text, size_t limit) {
        const size_t room = at_ + 1 < kCodelineAreaBytes ? kCodelineAreaBytes - at_ - 1 : 0;
        const size_t n = std::min({text ? std::strlen(text) : 0, limit, room});
        if (n) std::memcpy(area_ + at_, text, n);
        at_ = std::min<size_t>(at_ + n + 1, kCodelineAreaBytes);
        return n;
    }
    void PutType(uint8_t type) {
        if (at_ < kCodelineAreaBytes) area_[at_] = static_cast<char>(type);
        at_ = std::min<size_t>(at_ + 2, kCodelineAreaBytes);
    }

private:
    char* area_;
    size_t at_ = 0;
};

size_t Remaining(size_t limit, size_t used) { return limit > used ? limit - used : 0; }

}  // namespace

int CDocumentCodelines::SetMICRCodeline(uint32_t documentId, const char* line, uint8_t type) {
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.FindOrOverload(documentId, device_, "-OVERLOAD SetMICRCodeline");
    if (!r) return 0;
    CodelineAreaWriter area(r->codeline);
    area.Put(line, kMaxMagneticChars);
    area.PutType(type);
    r->codelineType = type;
    r->micrOcrResult = false;
    return 1;
}

void CDocumentCodelines::SetGlyptorCodeline(uint32_t documentId, const char* magnetic, const char* ocr,
                                            const char* third, uint8_t type) {
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.FindOrOverload(documentId, device_, "-OVERLOAD SetGlyptorCodeline");
    if (!r) return;
    CodelineAreaWriter area(r->codeline);
    const size_t m = area.Put(magnetic, kMaxMagneticChars);
    area.PutType(type);
    const size_t o = area.Put(ocr, Remaining(995, m));
    area.Put(third, Remaining(994, m + o));
    r->codelineType = type;
    r->micrOcrResult = true;
}

int CDocumentCodelines::SetGlyptorFlag(uint32_t documentId, int request) {
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-SetGlyptorFlag(%u,%d)", documentId, request);
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.FindOrOverload(documentId, device_, "-OVERLOAD SetGlyptorFlag ID %u");
    if (!r) return 0;
    r->glyptorRequested = request != 0;
    return 1;
}

int CDocumentCodelines::IsGlyptorRequested(uint32_t documentId) {
    CDocumentTable::Hold hold(documents_);
    const DocumentRecord* r = hold.FindOrOverload(documentId, device_, "-OVERLOAD IsGlyptorRequested ID %u");
    if (!r) return 0;
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-MICR+OCR: ID %u Request %u", documentId, r->glyptorRequested ? 1u : 0u);
    return r->glyptorRequested ? 1 : 0;
}

// A front image taken only for the code line's OCR completes the side without reaching the
// host, so that the document still completes.
int CDocumentCodelines::CheckGlyptorForcedImage(uint32_t documentId, uint32_t image) {
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-CheckGlyptorForcedImage(%u,%u)", documentId, image);
    bool forced = false;
    {
        CDocumentTable::Hold hold(documents_);
        DocumentRecord* r = hold.Find(documentId);
        if (r && r->frontImageForMicrOcr && image != 0) {
            LOG_LINE(device_.LogSerial(), LOG_MESS, "-CheckGlyptorForcedImage: Image Complete");
            r->imageComplete[0] = true;
            forced = true;
        }
    }
    if (forced) device_.CheckDocCompleted(documentId, __LINE__);
    return 1;
}

int CDocumentCodelines::ReturnMICRCodeline(uint32_t documentId, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    return CopyCodeline(documentId, buffer, size, "ReturnMICRCodeline", false);
}

int CDocumentCodelines::GetMicrCodeline(char* buffer, uint32_t size) {
    if (!buffer) return 0;
    std::memset(buffer, 0, size);
    uint32_t documentId = 0;
    const int32_t event = device_.CurrentBridgeEvent(&documentId);
    if (event != CBridgeThread::kMicrAvailable && event != CBridgeThread::kSetItemOutput) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-MICR Invalid Bridge Event (%d)", event);
        return 0;
    }
    if (documentId == 0) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-MICR Invalid Bridge ID %u", documentId);
        return 0;
    }
    if (!CopyCodeline(documentId, buffer, size, "GetMicrCodeline", true)) return 0;
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-MICR Codeline \"%s\"",
             MaskCodeline(buffer, device_.LogWholeCodelines()).c_str());
    return 1;
}

// Line, NUL and type; with `withOcr` and a MICR+OCR result, a NUL and the second string after
// them, which keeps its own NUL inside the buffer.
int CDocumentCodelines::CopyCodeline(uint32_t documentId, char* buffer, uint32_t size, const char* caller,
                                     bool withOcr) {
    CDocumentTable::Hold hold(documents_);
    const DocumentRecord* r = hold.Find(documentId);
    if (!r) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-OVERLOAD %s", caller);
        device_.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    const size_t length = strnlen(r->codeline, kCodelineAreaBytes);
    if (length + 2 >= size) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-%s Dest buffer short %u", caller, size);
        return 0;
    }
    std::memcpy(buffer, r->codeline, length);
    buffer[length] = '\0';
    buffer[length + 1] = static_cast<char>(r->codelineType);
    const size_t ocrAt = length + 3;
    if (withOcr && r->micrOcrResult && ocrAt + 1 < size && ocrAt < kCodelineAreaBytes) {
        buffer[length + 2] = '\0';
        const size_t ocr = std::min(strnlen(r->codeline + ocrAt, kCodelineAreaBytes - ocrAt), size - ocrAt - 1);
        std::memcpy(buffer + ocrAt, r->codeline + ocrAt, ocr);
        buffer[ocrAt + ocr] = '\0';
    }
    return 1;
}

int CDocumentCodelines::CompleteMICR(uint32_t documentId) {
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.FindOrOverload(documentId, device_, "-OVERLOAD CompleteMICR ID %u");
    if (!r) return 0;
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-CompleteMICR(%u,%d)", documentId, r->micrRequested ? 1 : 0);
    r->micrDone = true;
    r->micrCompleted = true;
    return 1;
}

int CDocumentCodelines::IsMicrCompleted(uint32_t documentId, int* result) {
    LOG_LINE(device_.LogSerial(), LOG_CALL, "-IsMicrCompleted(%u,%p)", documentId, static_cast<void*>(result));
    if (!result) return 0;
    CDocumentTable::Hold hold(documents_);
    const DocumentRecord* r = hold.FindOrOverload(documentId, device_, "-Feeding OVERLOAD IsMicrCompleted ID %u");
    if (!r) return 0;
    *result = r->micrCompleted == r->micrRequested ? 1 : 0;
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-MicrCompleted ID %d: %u", static_cast<int>(documentId),
             static_cast<unsigned>(*result));
    return 1;
}

bool CDocumentCodelines::IsMicrTransferDone(uint32_t documentId) {
    CDocumentTable::Hold hold(documents_);
    const DocumentRecord* r = hold.Find(documentId);
    return r && r->micrDone;
}

int CDocumentCodelines::ReportMissingMicr(uint32_t documentId) {
    {
        CDocumentTable::Hold hold(documents_);
        DocumentRecord* r = hold.Find(documentId);
        if (!r || !r->micrRequested || r->micrCompleted) return 0;
        r->codeline[0] = '\0';
        r->micrCompleted = true;
    }
    LOG_LINE(device_.LogSerial(), LOG_ERROR, "-MICR ID %u missing", documentId);
    device_.ReportMagneticException(documentId);
    return 1;
}

int CDocumentCodelines::setMicroPerforationString(uint32_t documentId, const char* text, uint32_t length,
                                                  uint32_t index) {
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.FindOrOverload(documentId, device_, "-OVERLOAD setMicroPerforationString ID %u");
    if (!r) return 0;
    if (index >= kMicroPerforationStrings) return 0;
    char* string = r->microPerforation[index];
    std::memset(string, 0, kMicroPerforationChars + 1);
    if (text) std::memcpy(string, text, strnlen(text, std::min(length, kMicroPerforationChars)));
    return 1;
}

int CDocumentCodelines::GetMicrPerfStrings(uint32_t documentId, char* rear, uint32_t rearSize, char* front,
                                           uint32_t frontSize, char* ocrb, uint32_t ocrbSize) {
    char* const out[kMicroPerforationStrings] = {rear, front, ocrb};
    const uint32_t sizes[kMicroPerforationStrings] = {rearSize, frontSize, ocrbSize};
    for (uint32_t i = 0; i < kMicroPerforationStrings; ++i)
        if (out[i] && sizes[i]) std::memset(out[i], 0, sizes[i]);
    CDocumentTable::Hold hold(documents_);
    const DocumentRecord* r = hold.FindOrOverload(documentId, device_, "-OVERLOAD GetMicrPerfStrings");
    if (!r) return 0;
    for (uint32_t i = 0; i < kMicroPerforationStrings; ++i)
        if (out[i] && sizes[i]) std::snprintf(out[i], sizes[i], "%s", r->microPerforation[i]);
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-GetMicrPerfStrings ID %u", documentId);
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-MicroPerforation Front \"%s\"", r->microPerforation[1]);
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-MicroPerforation Rear  \"%s\"", r->microPerforation[0]);
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-MicroPerforation OCR-B \"%s\"", r->microPerforation[2]);
    return 1;
}
