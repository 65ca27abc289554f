// The compression thread's loop.
#include "pipeline/CompressionThread.h"

#include <cstring>

#include "common/EventLogger.h"
#include "device/SorterDevice.h"
#include "pipeline/EngineMemory.h"

namespace {

constexpr uint32_t kBmpFileHeader = 14;
constexpr uint32_t kPaletteBytes = 256 * 4;
constexpr uint32_t kInfoHeader = 40;

// A BMP file of the side's 8-bit DIB: the image each of the side's image specs receives until
// the per-document image processing formats it as asked.
CompressedImage SideAsBmp(const ImageBufferDescriptor& side, uint32_t format) {
    CompressedImage image;
    const uint32_t pixels = static_cast<uint32_t>(side.width) * static_cast<uint32_t>(side.height);
    const uint32_t offset = kBmpFileHeader + kInfoHeader + kPaletteBytes;
    image.data = static_cast<uint8_t*>(MemAlloc(offset + pixels));
    if (!image.data) return image;
    image.size = offset + pixels;
    image.width = static_cast<uint32_t>(side.width);
    image.height = static_cast<uint32_t>(side.height);
    image.format = format;
    image.data[0] = 'B';
    image.data[1] = 'M';
    std::memcpy(image.data + 2, &image.size, 4);
    std::memcpy(image.data + 10, &offset, 4);
    std::memcpy(image.data + kBmpFileHeader, side.buffer, kInfoHeader + kPaletteBytes + pixels);
    return image;
}

}  // namespace

void CCompressionThread::LogEvent(const QueuedEvent& event) {
    LOG_LINE(device_->NumericSerial(), LOG_EVENT, "COMP EVT %d, ID %u, Data 0x%08x", event.code, event.id,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(event.data)));
}

// One side of a document: every image its specs ask for goes to the document's record; an
// image that cannot be made completes empty so that the document still reaches the host.
void CCompressionThread::HandleEvent(const QueuedEvent& event) {
    if (event.code != kCompressSide || !event.data) return;
    auto* side = static_cast<ImageBufferDescriptor*>(event.data);
    const int front = side->side == 1 ? 1 : 0;
    const ProcessingSettings settings = device_->CurrentProcessing();
    const uint32_t images = settings.imagesPerSide[front ? 0 : 1];
    for (uint32_t n = 1; n <= images; ++n) {
        const CompressedImage image = SideAsBmp(*side, settings.formats[(front ? 0 : 2) + n - 1]);
        if (image.data) device_->AddCompImage(event.id, front, n, image);
        else device_->AddEmptyCompImage(front, event.id, n);
    }
    bufferManager_->FreeBuffer(side);
}
