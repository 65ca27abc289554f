// The images a listed document collects and hands to the host: each finished image formatted
// into its slot of the record (a G4 image wrapped as a one-page TIFF), the multipage TIFF built
// again from the kept images once both sides are complete, the images record handed over (moved
// or copied) and the pointers the host took let go.
#pragma once

#include <cstdint>
#include <memory>

#include "common/DeviceParameters.h"
#include "device/DocumentRecord.h"
#include "device/DocumentTable.h"

struct SnmpIqaImage;

// What the document images ask of their device.
class DocumentImagesDevice : public DocumentLookupDevice {
public:
    // The image spec of slot 0 to 3 (front 1, front 2, rear 1, rear 2) of the record in force.
    virtual ImageSpec GetImageSpec(uint32_t slot) const = 0;
    virtual void CountImageError() = 0;
    virtual bool PostBridgeEvent(int32_t code, uint32_t id, void* data) = 0;
    // True once the document has had its end (CDocumentEnds).
    virtual bool DocumentEnded(uint32_t documentId) const = 0;
    // A cheque's first image of a side for the image-quality sampling of SNMP reporting: a copy
    // when the document is sampled (taken while the image is the record's), queued once the
    // document list is let go.
    virtual std::unique_ptr<SnmpIqaImage> SampleImageQuality(uint32_t documentId, int front, const ImageEntry& image,
                                                             uint32_t resolution) = 0;
    virtual void QueueImageQualitySample(std::unique_ptr<SnmpIqaImage> sample) = 0;

protected:
    ~DocumentImagesDevice() = default;
};

class CDocumentImages {
public:
    CDocumentImages(CDocumentTable& documents, DocumentImagesDevice& device) : documents_(documents), device_(device) {}
    CDocumentImages(const CDocumentImages&) = delete;
    CDocumentImages& operator=(const CDocumentImages&) = delete;

    // The record's side index of a side (front non-zero).
    static uint32_t SideIndex(int front) { return front ? 0 : 1; }

    // One finished image of a side (image number 1 or 2); its data become the record's. Once
    // the images the pocket decision needs are there, a copy of them goes to the bridge thread
    // (image for a decision); once every expected image is, the images record.
    int AddCompImage(uint32_t documentId, int front, uint32_t imageNumber, const CompressedImage& image);
    // An image the compression could not make: the side still completes, with no data.
    int AddEmptyCompImage(int front, uint32_t documentId, uint32_t imageNumber);
    // The record's images into a new images record `out` (moved out of the record with `move`,
    // copied with `copy`); paged slots stay for the multipage TIFF.
    int SendCompImage(uint32_t documentId, _ImagesStruct** out, int move, int copy);
    // The host owns what it was handed: the record lets go of those pointers.
    int NullifyImagePointers(uint32_t documentId);
    _ImagesStruct* AllocImagesStruct(uint32_t documentId);

private:
    // Formats one image into its slot of the record.
    bool FormatSingleImage(DocumentRecord& record, uint32_t slot, const CompressedImage& image);
    void CreateMultipageTIFF(DocumentRecord& record);

    CDocumentTable& documents_;
    DocumentImagesDevice& device_;
};
