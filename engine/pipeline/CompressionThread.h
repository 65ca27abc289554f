// The device's compression thread: turns each image buffer of the transfer thread into the
// images and snippets the host asked for and hands them to the device and the bridge thread.
#pragma once

#include <memory>
#include <mutex>

#include "compression/DebugDumps.h"
#include "compression/DocumentCropper.h"
#include "compression/DocumentWaits.h"
#include "compression/ImageEncoding.h"
#include "compression/SideSnippets.h"
#include "device/DocumentBookkeeping.h"
#include "framework/CompressionDevice.h"
#include "pipeline/BufferManager.h"
#include "pipeline/EventWorker.h"

class CCompressionThread final : public CEventWorker {
public:
    // Event codes of the compression queue.
    static constexpr int32_t kCompressSide = 1;  // data: the image buffer of one side
    // How long a front side waits for its document's code line.
    static constexpr uint32_t kMicrWaitMs = 5000;

    void SetDevice(ICompressionDevice* device);
    // The records, ends, images, pockets, progress marks and code lines of the device's documents.
    void SetDocuments(CDocumentBookkeeping* documents) { documents_ = documents; }
    void SetBufferManager(CBufferManager* manager) { bufferManager_ = manager; }

    // At every start of feeding: the extended parameters, the dump folder and the dump settings.
    void LoadFeedingSettings();
    // The image-error dumps and their folder (1, or 0 for a folder refused).
    int SetImageDumpFolder(int enable, const char* folder);
    // The dump folder and settings, which the device's reading of a side's image uses too.
    const compression::CDebugDumps& Dumps() const { return dumps_; }

    // The waits, also used by the transfer thread and read by the feeding step.
    int WaitForMicr(uint32_t documentId, uint32_t timeoutMs);
    int IsWaitingForVirtualEndorsement() const;
    int IsWaitingForMicr() const;

protected:
    void HandleEvent(const QueuedEvent& event) override;
    void LogEvent(const QueuedEvent& event) override;

private:
    struct Side;
    // The side steps; every exit frees the work images and gives the image buffer back.
    void ProcessSide(ImageBufferDescriptor& descriptor);
    bool MakeSide(Side& side);
    void MicrOcrStep(Side& side);
    _ImagesStruct* CutCodelineZone(const Side& side, int font, bool cmc7);
    void QueueSnippets(Side& side);
    bool EncodeFormat(Side& side, uint32_t imageNumber);
    // Logs the error, records it in the device and raises exception 23 for the document.
    void NotifyImageError(uint32_t documentId, uint32_t code);
    // Front side: waits for the code line and releases a pending MICR+OCR request.
    void ReleaseCodeline(const Side& side);
    // The images and snippets the side still owes the document, empty, so that it completes.
    void ProduceEmptyResults(Side& side, uint32_t fromImage);
    void QueueEmptySnippets(uint32_t documentId, int front);
    compression::EncoderSettings EncoderSettingsOf() const;
    compression::SnippetSettings SnippetSettingsOf(uint32_t docType, int front, uint32_t acquisitionDpi) const;

    ICompressionDevice* device_ = nullptr;
    CDocumentBookkeeping* documents_ = nullptr;
    CBufferManager* bufferManager_ = nullptr;
    std::unique_ptr<compression::CDocumentWaits> waits_;
    compression::CDebugDumps dumps_;
    mutable std::mutex settingsMutex_;
    compression::ExtendedParameters extended_;
};
