// What the compression thread asks of its device: the parameters in force and the settings of
// each side, per document its type, transfers, orientation and code line, the waits, the
// stores for finished images and for the code line read from the image, and the image errors.
#pragma once

#include <array>
#include <cstdint>

#include "common/DeviceParameters.h"
#include "device/DocTypeParameters.h"
#include "framework/WorkerDevice.h"

class CExtendedParams;
class COutsideLibraries;
struct CompressedImage;
struct OcrContext;
struct RegistryParams;

namespace compression {
class IDocumentWaitSource;
}

class ICompressionDevice : public virtual IWorkerDevice {
public:
    // The engine's settings; null: every setting at its default.
    virtual const RegistryParams* RegistrySettings() const = 0;
    // The numbered extended parameters, read at every start of feeding.
    virtual CExtendedParams& ExtendedParams() = 0;
    // A consistent copy of the record now in force.
    virtual _DeviceParameters CurrentParameters() const = 0;
    // The image-pipeline switches of the run's document type.
    virtual ProcessingSettings CurrentProcessing() const = 0;
    virtual bool CardReverseAcquisition() const = 0;
    // Contrast and brightness of a side (front non-zero).
    virtual std::array<int32_t, 2> ImageAdjustment(int front) const = 0;
    // The board's bottom cropping of a side's first image, in tenths of a millimetre.
    virtual uint8_t FirstImageBottomCropping(int front) const = 0;
    // The device's recognition context; null when it has none.
    virtual OcrContext* OcrRecognition() = 0;
    // The virtual endorsements and the MICR completion the waits read.
    virtual compression::IDocumentWaitSource& WaitSource() = 0;
    // The maker's outside libraries the device bound; any entry point may be missing.
    virtual const COutsideLibraries& OutsideLibraries() const = 0;
    // The scanner's serial number text, which the outside libraries log with.
    virtual const char* SerialNumber() const = 0;

    // Per document.
    virtual uint32_t DocumentCount() = 0;
    virtual int ReturnDocType(uint32_t documentId, uint32_t* docType, int fromBridge) = 0;
    virtual int ReturnTransferCnt(uint32_t documentId, int front, uint32_t* count, uint32_t* expectation) = 0;
    virtual bool HoldsImageError(uint32_t documentId) const = 0;
    // An exception that does not stop the run.
    virtual void SignalException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) = 0;
    // 1 when the code line was found upside down on the front, so that both sides are turned.
    virtual int ReturnOrientation(uint32_t documentId, uint32_t* orientation) = 0;
    virtual int SetOrientation(uint32_t documentId, uint32_t orientation) = 0;
    virtual int CompleteMICR(uint32_t documentId) = 0;
    // `result` 1 when the document's line is complete or was not asked for.
    virtual int IsMicrCompleted(uint32_t documentId, int* result) = 0;
    // A code line still missing when its wait ran out: the document's magnetic exception.
    virtual int ReportMissingMicr(uint32_t documentId) = 0;
    // Micro-perforation string 0 (rear), 1 (front) or 2 (OCR-B) of the document.
    virtual int SetMicroPerforationString(uint32_t documentId, const char* text, uint32_t length, uint32_t index) = 0;
    virtual void SetGlyptorCodeline(uint32_t documentId, const char* magnetic, const char* ocr, const char* third,
                                    uint8_t type) = 0;
    // A completed image of a document whose front was taken only for the OCR reading.
    virtual int CheckGlyptorForcedImage(uint32_t documentId, uint32_t image) = 0;

    // The results of a side: snippets, images (number 1 or 2) and empty images.
    virtual int AreSnippetsComplete(uint32_t documentId, int front) = 0;
    virtual int AddCompImage(uint32_t documentId, int front, uint32_t imageNumber, const CompressedImage& image) = 0;
    virtual int AddEmptyCompImage(int front, uint32_t documentId, uint32_t imageNumber) = 0;

protected:
    ~ICompressionDevice() = default;
};
