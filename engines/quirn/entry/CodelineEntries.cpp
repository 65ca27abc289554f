// The engine's device entries that read code lines from images: a zone with the OCR and
// barcode libraries, and the page OCR, as rows of the entry frame.
#include "quirn/entry/DeviceEntries.h"
#include "quirn/entry/EngineRowSets.h"
#include "quirn/entry/QuirnEntryRow.h"

namespace {

constexpr int kMinThreshold = 10;
constexpr int kMaxThreshold = 100;

// A failed reading keeps the API error the operation set; the entry logs it.
int Read(EntryFrame& frame, int result, const char* failure) {
    if (result) return 1;
    frame.Log(__LINE__, LOG_ERROR, failure, static_cast<int>(QuirnApp(frame).GetApiError()));
    return 0;
}

constexpr DeviceEntry<int, unsigned char*, char*, uint32_t, int, int> kGetOcrCodeline{
    .spec = {.name = "devfunc040", .line = "GetOCRCodeline(%d,0x%08x,0x%08x,%d,%d,%d)", .result = ResultMode::AsIs},
    .check =
        [](EntryFrame&, unsigned char* image, char* buffer, uint32_t size, int, int threshold) {
            return image && buffer && size != 0 && threshold >= kMinThreshold && threshold <= kMaxThreshold;
        },
    .operation =
        [](EntryFrame& frame, CSorterDevice& device, unsigned char* image, char* buffer, uint32_t size, int font,
           int threshold) {
            return Read(frame, device.GetOCRCodeline(image, buffer, static_cast<int>(size), font, threshold),
                        "GetOCRCodeline failed : %d");
        }};

constexpr DeviceEntry<int, unsigned char*, char*> kProcessPage{
    .spec = {.name = "devfunc076", .line = "ProcessPage(%u,0x%08x,0x%08x)", .result = ResultMode::AsIs},
    .check = [](EntryFrame&, unsigned char* image, char* result) { return image && result; },
    .operation =
        [](EntryFrame& frame, CSorterDevice& device, unsigned char* image, char* result) {
            return Read(frame, device.ProcessPage(image, result), "ProcessPage failed : %d");
        }};

const EntryExport kRows[] = {ExportOf(kGetOcrCodeline), ExportOf(kProcessPage)};

}  // namespace

constinit const std::span<const EntryExport> kCodelineRows{kRows};

int devfunc040(uint32_t id, unsigned char* image, char* buffer, uint32_t size, int font, int threshold) {
    return kGetOcrCodeline(id, image, buffer, size, font, threshold);
}
int devfunc076(uint32_t id, unsigned char* image, char* result) { return kProcessPage(id, image, result); }
