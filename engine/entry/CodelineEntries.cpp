// The engine's device entries that read code lines from images: a zone with the OCR and
// barcode libraries, and the page OCR, each inside the entry frame.
#include "entry/DeviceEntries.h"
#include "entry/EntryFrame.h"

namespace {

unsigned Hex(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

constexpr int kMinThreshold = 10;
constexpr int kMaxThreshold = 100;

// A failed reading keeps the API error the operation set; the entry logs it.
int Read(EntryFrame& frame, int result, const char* failure) {
    if (result) return 1;
    frame.Log(__LINE__, LOG_ERROR, failure, static_cast<int>(frame.App().GetApiError()));
    return 0;
}

}  // namespace

int devfunc040(uint32_t id, unsigned char* image, char* buffer, uint32_t size, int font, int threshold) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetOCRCodeline(%d,0x%08x,0x%08x,%d,%d,%d)", static_cast<int>(id),
                     Hex(image), Hex(buffer), static_cast<int>(size), font, threshold);
    if (!frame) return 0;
    CSorterDevice* device = frame.Device(id);
    if (!device) return 0;
    if (!image || !buffer || size == 0) return frame.InvalidParameter();
    if (threshold < kMinThreshold || threshold > kMaxThreshold) return frame.InvalidParameter();
    return Read(frame, device->GetOCRCodeline(image, buffer, static_cast<int>(size), font, threshold),
                "GetOCRCodeline failed : %d");
}

int devfunc076(uint32_t id, unsigned char* image, char* result) {
    EntryFrame frame(__FILE__, __LINE__, true, "ProcessPage(%u,0x%08x,0x%08x)", id, Hex(image), Hex(result));
    if (!frame) return 0;
    CSorterDevice* device = frame.Device(id);
    if (!device) return 0;
    if (!image || !result) return frame.InvalidParameter();
    return Read(frame, device->ProcessPage(image, result), "ProcessPage failed : %d");
}
