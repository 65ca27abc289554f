// The images of a listed document: formatted into the record, the multipage TIFF, the images
// record handed to the host.
#include "device/DocumentImages.h"

#include <cstring>

#include "common/EventLogger.h"
#include "device/DocumentTable.h"
#include "device/ImageDelivery.h"
#include "device/ErrorCodes.h"
#include "device/ImageFormatRules.h"
#include "imaging/TiffContainer.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/EngineMemory.h"
#include "snmp/Snmp.h"

// The image's data become the slot's: JPEG, BMP and PNG as they are, G4 wrapped as a one-page
// TIFF. An image that also goes into the document's multipage TIFF is kept for it (a JPEG
// shares its slot's buffer, a G4 keeps its coded data).
bool CDocumentImages::FormatSingleImage(DocumentRecord& r, uint32_t slot, const CompressedImage& image) {
    const ImageSpec spec = device_.GetImageSpec(slot);
    const DWORD format = FormatCode(spec.Format);
    if (r.images[slot].buffer) {
        if (r.kept[slot].data == r.images[slot].buffer) r.kept[slot] = CompressedImage{};
        MemFree(r.images[slot].buffer);
        r.images[slot] = {nullptr, 0};
    }
    if (r.kept[slot].data) {
        MemFree(r.kept[slot].data);
        r.kept[slot] = CompressedImage{};
    }
    if (!image.data || format == 0 || (format >= 20 && format <= 22)) {
        if (image.data) MemFree(image.data);
        return true;
    }
    const bool paging = spec.Paging != 0;
    if (IsG4Format(format)) {
        BYTE* tiff = nullptr;
        DWORD capacity = 0;
        const int size =
            AddG4PageToTiff(&tiff, &capacity, static_cast<int32_t>(image.width), static_cast<int32_t>(image.height),
                            image.data, static_cast<int32_t>(image.size), static_cast<int32_t>(spec.Resolution));
        if (size <= 0) {
            MemFree(tiff);
            MemFree(image.data);
            LOG_LINE(device_.LogSerial(), LOG_ERROR, "-Img formatting failed");
            return false;
        }
        r.images[slot] = {tiff, static_cast<uint32_t>(size)};
        if (paging) r.kept[slot] = image;
        else MemFree(image.data);
    } else {
        r.images[slot] = {image.data, image.size};
        if (paging && IsJpegFormat(format)) r.kept[slot] = image;
    }
    for (uint32_t other = 0; other < 4; ++other)
        if (other != slot && r.images[other].buffer == r.images[slot].buffer)
            LOG_LINE(device_.LogSerial(), LOG_ERROR, "-Image Ptr repeat (%d,0x%08x) (%d,0x%08x)",
                     static_cast<int>(slot), static_cast<unsigned>(reinterpret_cast<uintptr_t>(r.images[slot].buffer)),
                     static_cast<int>(other),
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(r.images[other].buffer)));
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-Image Ptr[%d] 0x%08x, %d", static_cast<int>(slot),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(r.images[slot].buffer)),
             static_cast<int>(r.images[slot].size));
    return true;
}

// The document's multipage TIFF, rebuilt from the kept images of slots 0 to 3 in order.
void CDocumentImages::CreateMultipageTIFF(DocumentRecord& r) {
    ImageEntry& multipage = r.images[kMultipageSlot];
    MemFree(multipage.buffer);
    multipage = {nullptr, 0};
    BYTE* tiff = nullptr;
    DWORD capacity = 0;
    int size = 0;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const CompressedImage& kept = r.kept[slot];
        if (!kept.data) continue;
        const ImageSpec spec = device_.GetImageSpec(slot);
        const DWORD format = FormatCode(spec.Format);
        const auto add = IsG4Format(format) ? AddG4PageToTiff : IsJpegFormat(format) ? AddJpegPageToTiff : nullptr;
        if (!add || spec.Paging == 0) continue;
        const int added = add(&tiff, &capacity, static_cast<int32_t>(kept.width), static_cast<int32_t>(kept.height),
                              kept.data, static_cast<int32_t>(kept.size), static_cast<int32_t>(spec.Resolution));
        if (added > 0) size = added;
        LOG_LINE(device_.LogSerial(), LOG_MESS, "-Multipage TIFF : Idx %u, 0x%p, Sz %u)", slot,
                 static_cast<void*>(tiff), static_cast<unsigned>(size));
    }
    if (size > 0) multipage = {tiff, static_cast<uint32_t>(size)};
    else MemFree(tiff);
}

int CDocumentImages::AddCompImage(uint32_t documentId, int front, uint32_t imageNumber, const CompressedImage& image) {
    if (documentId == 0 || imageNumber < 1 || imageNumber > 2) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-AddCompImg invalid params (%u,0x%08x)", documentId,
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(image.data)));
        if (image.data) MemFree(image.data);
        return 0;
    }
    _ImagesStruct* images = nullptr;
    _ImagesStruct* forDecision = nullptr;
    std::unique_ptr<SnmpIqaImage> sample;
    {
        CDocumentTable::Hold hold(documents_);
        LOG_LINE(device_.LogSerial(), LOG_MESS, "-AddCompImage ID %u, 0x%08x", documentId,
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(image.data)));
        DocumentRecord* r = hold.Find(documentId);
        if (!r) {
            if (image.data) MemFree(image.data);
            // The image of a document given up already goes with it.
            if (device_.DocumentEnded(documentId)) return 0;
            LOG_LINE(device_.LogSerial(), LOG_ERROR, "-OVERLOAD AddCompImage ID %d", static_cast<int>(documentId));
            device_.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
            return 0;
        }
        const uint32_t side = SideIndex(front);
        const uint32_t slot = side * 2 + imageNumber - 1;
        LOG_LINE(device_.LogSerial(), LOG_MESS, "-Img ID %u, %s#%d, Sz %u KB", documentId, front ? "Front" : "Rear",
                 static_cast<int>(imageNumber), image.size / 1024);
        if (!FormatSingleImage(*r, slot, image)) device_.CountImageError();
        const ImageDeliveryEvents due =
            CountDeliveredImage(*r, front != 0, IsFrankedImage(device_.GetImageSpec(slot).Format));
        LOG_LINE(device_.LogSerial(), LOG_MESS, "-Img ID %u (%d of %d)", documentId,
                 static_cast<int>(r->imagesDone[side]), static_cast<int>(r->imagesExpected[side]));
        if (r->docType == 0 && r->imagesDone[side] == 1 && r->images[slot].buffer)
            sample =
                device_.SampleImageQuality(documentId, front, r->images[slot], device_.GetImageSpec(slot).Resolution);
        if (due.forDecision) {
            LOG_LINE(device_.LogSerial(), LOG_MESS, "-Img ID %u - Decision data available", documentId);
            CreateMultipageTIFF(*r);
            // A copy: the document keeps its images for the images event.
            SendCompImage(documentId, &forDecision, 0, 1);
        }
        if (due.images) {
            CreateMultipageTIFF(*r);
            SendCompImage(documentId, &images, 0, 0);
        }
    }
    if (forDecision && !device_.PostBridgeEvent(CBridgeThread::kImageForDecision, documentId, forDecision))
        FreeImagesRecord(forDecision, kImageSlots);
    if (images && !device_.PostBridgeEvent(CBridgeThread::kImages, documentId, images)) {
        // Never to be delivered: the data stay the record's, and the images record goes.
        CDocumentTable::Hold hold(documents_);
        if (DocumentRecord* r = hold.Find(documentId))
            for (bool& handedOver : r->handedOver) handedOver = false;
        MemFree(images->table);
        MemFree(images);
    }
    // After the images are on their way: a full sampling queue holds no document up.
    if (sample) device_.QueueImageQualitySample(std::move(sample));
    return 1;
}

// An image the compression thread could not make: the side still completes, with no data, so
// that the document reaches the host with the images it has.
int CDocumentImages::AddEmptyCompImage(int front, uint32_t documentId, uint32_t imageNumber) {
    return AddCompImage(documentId, front, imageNumber, CompressedImage{});
}

_ImagesStruct* CDocumentImages::AllocImagesStruct(uint32_t documentId) {
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-AllocImagesStruct ID %u", documentId);
    auto* images = static_cast<_ImagesStruct*>(MemAlloc(sizeof(_ImagesStruct)));
    if (!images) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-AllocImagesStruct failed (ImagesStruct Alloc)");
        return nullptr;
    }
    images->table = static_cast<ImageEntry*>(MemAlloc(sizeof(ImageEntry) * kImageSlots));
    if (!images->table) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-AllocImagesStruct failed (CompressedImage Alloc)");
        MemFree(images);
        return nullptr;
    }
    images->documentId = documentId;
    return images;
}

int CDocumentImages::SendCompImage(uint32_t documentId, _ImagesStruct** out, int move, int copy) {
    LOG_LINE(device_.LogSerial(), LOG_MESS, "-SendCompImage(%u,0x%08x,copy=%u)", documentId,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(out)), static_cast<unsigned>(copy));
    if (!documentId || !out) {
        LOG_LINE(device_.LogSerial(), LOG_ERROR, "-SendCompImage Invalid params");
        return 0;
    }
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.FindOrOverload(documentId, device_, "-OVERLOAD SendCompImage ID %u");
    if (!r) return 0;
    _ImagesStruct* images = AllocImagesStruct(documentId);
    if (!images) return 0;
    for (uint32_t slot = 0; slot < kImageSlots; ++slot) {
        const ImageEntry& entry = r->images[slot];
        if (!entry.buffer || (slot < 4 && device_.GetImageSpec(slot).Paging == 1)) continue;
        if (copy) {
            auto* data = static_cast<uint8_t*>(MemAlloc(entry.size));
            if (!data) continue;
            std::memcpy(data, entry.buffer, entry.size);
            images->table[slot] = {data, entry.size};
        } else {
            images->table[slot] = entry;
            r->handedOver[slot] = !move;
        }
        if (move) {
            if (r->kept[slot].data == entry.buffer) r->kept[slot] = CompressedImage{};
            r->images[slot] = {nullptr, 0};
        }
    }
    *out = images;
    return 1;
}

int CDocumentImages::NullifyImagePointers(uint32_t documentId) {
    CDocumentTable::Hold hold(documents_);
    DocumentRecord* r = hold.Find(documentId);
    if (!r) return 0;
    // The host now owns what it was handed; a slot only in the multipage TIFF and the coded G4
    // data kept for it stay the record's, to be freed with it.
    for (uint32_t slot = 0; slot < kImageSlots; ++slot) {
        ImageEntry& entry = r->images[slot];
        if (slot < 4 && device_.GetImageSpec(slot).Paging == 1) continue;
        if (r->kept[slot].data == entry.buffer) r->kept[slot] = CompressedImage{};
        entry = {nullptr, 0};
        r->handedOver[slot] = false;
    }
    return 1;
}
