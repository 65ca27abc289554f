// A document's code line on the device: the recognition of its magnetic block, the code-line
// area of its record with the MICR+OCR request, the host's read of the line and the
// micro-perforation strings.
#include <algorithm>
#include <cstring>

#include "common/EventLogger.h"
#include "common/OmnelUtils.h"
#include "quirn/device/SorterDevice.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/EngineMemory.h"
#include "recognition/CodelineMask.h"

namespace {

// The device's data folder: <data folder>/Corvan/QE<serial number>/.
constexpr const char* kDeviceFolderName = "Corvan";
constexpr uint32_t kDeviceFamilyCode = 7;
constexpr uint32_t kDeviceFolderChars = 1024;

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

void CSorterDevice::PrepareMicrFolders(const _DeviceParameters& record) {
    char folder[kDeviceFolderChars] = {};
    const bool wanted = record.MicrSaveSamples != 0 || record.Reserved1 == 1;
    if (wanted &&
        !COmnelUtils().CreateDeviceFolder(kDeviceFolderName, kDeviceFamilyCode, serialNumber_, folder, sizeof folder))
        folder[0] = '\0';
    magnetic_->Reader().PrepareFolders(folder, record);
}

// The recognition runs without the document-list mutex: the CMC-7 decoder it may wait for is
// shared by every process, and the other threads go on with the documents meanwhile. The reader
// keeps its buffers under its own lock.
int CSorterDevice::MicrProcessing(uint32_t documentId, const _DeviceParameters& parameters) {
    const uint32_t start = GetPerformanceTimeMs();
    LOG_LINE(numericSerial_, LOG_MESS, "-MicrProcessing ID %u", documentId);
    bool listed = false;
    {
        CDocumentTable::Hold hold(documents_);
        listed = hold.Find(documentId) != nullptr;
        if (!listed) LOG_LINE(numericSerial_, LOG_ERROR, "-MICR OVERLOAD ID %d", static_cast<int>(documentId));
    }
    int result = 0;
    if (!listed) {
        SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
    } else {
        result = magnetic_->Reader().RecogniseNextBlock(documentId, bufferManager_, parameters, magnetic_->Settings());
        if (result == 1)
            result = SetMICRCodeline(documentId, magnetic_->Reader().Line().c_str(),
                                     static_cast<uint8_t>(magnetic_->Reader().Type()));
    }
    LOG_LINE(numericSerial_, LOG_MESS, "-MicrProcessing ID %u end (%.1f ms)", documentId,
             static_cast<double>(GetPerformanceTimeMs() - start));
    return result;
}

int CSorterDevice::SetMICRCodeline(uint32_t documentId, const char* line, uint8_t type) {
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.Find(documentId);
    if (!r) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-OVERLOAD SetMICRCodeline");
        SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    CodelineAreaWriter area(r->codeline);
    area.Put(line, kMaxMagneticChars);
    area.PutType(type);
    r->codelineType = type;
    return 1;
}

void CSorterDevice::SetGlyptorCodeline(uint32_t documentId, const char* magnetic, const char* ocr, const char* third,
                                       uint8_t type) {
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.Find(documentId);
    if (!r) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-OVERLOAD SetGlyptorCodeline");
        SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return;
    }
    CodelineAreaWriter area(r->codeline);
    const size_t m = area.Put(magnetic, kMaxMagneticChars);
    area.PutType(type);
    const size_t o = area.Put(ocr, Remaining(995, m));
    area.Put(third, Remaining(994, m + o));
    r->codelineType = type;
}

int CSorterDevice::SetGlyptorFlag(uint32_t documentId, int request) {
    LOG_LINE(numericSerial_, LOG_MESS, "-SetGlyptorFlag(%u,%d)", documentId, request);
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.Find(documentId);
    if (!r) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-OVERLOAD SetGlyptorFlag ID %u", documentId);
        SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    r->glyptorRequested = request != 0;
    return 1;
}

int CSorterDevice::IsGlyptorRequested(uint32_t documentId) {
    CDocumentTable::Hold hold(documents_);
    const DocumentRecord* r = hold.Find(documentId);
    if (!r) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-OVERLOAD IsGlyptorRequested ID %u", documentId);
        SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    LOG_LINE(numericSerial_, LOG_MESS, "-MICR+OCR: ID %u Request %u", documentId, r->glyptorRequested ? 1u : 0u);
    return r->glyptorRequested ? 1 : 0;
}

// A front image taken only for the code line's OCR completes the side without reaching the
// host, so that the document still completes.
int CSorterDevice::CheckGlyptorForcedImage(uint32_t documentId, uint32_t image) {
    LOG_LINE(numericSerial_, LOG_MESS, "-CheckGlyptorForcedImage(%u,%u)", documentId, image);
    bool forced = false;
    {
        CDocumentTable::Hold hold(documents_);
        DocumentRecord* r = hold.Find(documentId);
        if (r && r->frontImageForMicrOcr && image != 0) {
            LOG_LINE(numericSerial_, LOG_MESS, "-CheckGlyptorForcedImage: Image Complete");
            r->imageComplete[0] = true;
            forced = true;
        }
    }
    if (forced) CheckDocCompleted(documentId, __LINE__);
    return 1;
}

int CSorterDevice::ReturnMICRCodeline(uint32_t documentId, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    return CopyCodeline(documentId, buffer, size, "ReturnMICRCodeline", false);
}

int CSorterDevice::GetMicrCodeline(char* buffer, uint32_t size) {
    if (!buffer) return 0;
    std::memset(buffer, 0, size);
    uint32_t documentId = 0;
    const int32_t event = CurrentBridgeEvent(&documentId);
    if (event != CBridgeThread::kMicrAvailable && event != CBridgeThread::kSetItemOutput) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-MICR Invalid Bridge Event (%d)", event);
        return 0;
    }
    if (documentId == 0) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-MICR Invalid Bridge ID %u", documentId);
        return 0;
    }
    if (!CopyCodeline(documentId, buffer, size, "GetMicrCodeline", true)) return 0;
    LOG_LINE(numericSerial_, LOG_MESS, "-MICR Codeline \"%s\"",
             MaskCodeline(buffer, magnetic_->Settings().logWholeCodelines).c_str());
    return 1;
}

// Line, NUL and type; with `withOcr` and the document's MICR+OCR request, a NUL and the OCR
// line after them, which keeps its own NUL inside the buffer.
int CSorterDevice::CopyCodeline(uint32_t documentId, char* buffer, uint32_t size, const char* caller, bool withOcr) {
    CDocumentTable::Hold hold(documents_);
    const DocumentRecord* r = hold.Find(documentId);
    if (!r) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-OVERLOAD %s", caller);
        SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    const size_t length = strnlen(r->codeline, kCodelineAreaBytes);
    if (length + 2 >= size) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-%s Dest buffer short %u", caller, size);
        return 0;
    }
    std::memcpy(buffer, r->codeline, length);
    buffer[length] = '\0';
    buffer[length + 1] = static_cast<char>(r->codelineType);
    const size_t ocrAt = length + 3;
    if (withOcr && r->glyptorRequested && ocrAt + 1 < size && ocrAt < kCodelineAreaBytes) {
        buffer[length + 2] = '\0';
        const size_t ocr = std::min(strnlen(r->codeline + ocrAt, kCodelineAreaBytes - ocrAt), size - ocrAt - 1);
        std::memcpy(buffer + ocrAt, r->codeline + ocrAt, ocr);
        buffer[ocrAt + ocr] = '\0';
    }
    return 1;
}

int CSorterDevice::CompleteMICR(uint32_t documentId) {
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.Find(documentId);
    if (!r) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-OVERLOAD CompleteMICR ID %d", static_cast<int>(documentId));
        SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    LOG_LINE(numericSerial_, LOG_MESS, "-CompleteMICR(%u,%d)", documentId, r->micrRequested ? 1 : 0);
    r->micrDone = true;
    r->micrCompleted = true;
    return 1;
}

int CSorterDevice::IsMicrCompleted(uint32_t documentId, int* result) {
    LOG_LINE(numericSerial_, LOG_CALL, "-IsMicrCompleted(%u,%p)", documentId, static_cast<void*>(result));
    if (!result) return 0;
    CDocumentTable::Hold hold(documents_);
    const DocumentRecord* r = hold.Find(documentId);
    if (!r) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Feeding OVERLOAD IsMicrCompleted ID %d", static_cast<int>(documentId));
        SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        return 0;
    }
    *result = r->micrCompleted == r->micrRequested ? 1 : 0;
    LOG_LINE(numericSerial_, LOG_MESS, "-MicrCompleted ID %d: %u", static_cast<int>(documentId),
             static_cast<unsigned>(*result));
    return 1;
}
