// Every barcode of a bitmap with its corners, and the release of such a result array.
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "ocr/OcrEngine.h"

// Passes a multiple-barcode read to the shared barcode library and pairs it with the release of
// the array that the read hands out. Null pointers give -8, and a library that is not loaded or a
// font code outside the multiple read gives -1, both before the library is asked. A negative
// answer from the read goes back unchanged, without the closing log line.
int OCRGetBarcodes(OcrContext& context, const void* bitmap, BarcodeResult** results, uint32_t fontCode, int timeoutMs,
                   int multiple) {
    LOG_LINE(context.logSerial, LOG_CALL, "-OCR-OCRGetBarcodes(0x%08x,0x%08x,font=0x%X,timeout=%d,multiple=%d)",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(bitmap)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(results)), fontCode, timeoutMs, multiple);
    if (!bitmap || !results) {
        LOG_LINE(context.logSerial, LOG_ERROR, "-OCR-Invalid parameter");
        return -8;
    }
    const auto start = std::chrono::steady_clock::now();
    CBarcodeLibrary& library = OCRBarcodeLibrary();
    if (!library.Loaded() || !CBarcodeLibrary::IsMultipleReadCode(fontCode)) {
        LOG_LINE(context.logSerial, LOG_ERROR, "-OCR-OCR library not available for this font");
        return -1;
    }
    const int found = library.ReadAll(context, static_cast<const uint8_t*>(bitmap), results, fontCode, multiple);
    if (found < 0) return found;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    LOG_LINE(context.logSerial, LOG_RETURN, "-OCR-OCRGetBarcodes : found %d barcodes (%.1f ms)", found, ms);
    return found;
}

// Frees both strings of an entry before the array that holds their pointers. `count` must be the
// number the read returned, since it alone bounds the loop.
void OCRFreeBarcodes(BarcodeResult** results, int count) {
    if (!results || !*results || count <= 0) return;
    BarcodeResult* array = *results;
    for (int i = 0; i < count; ++i) {
        std::free(array[i].text);
        std::free(array[i].type);
        array[i].text = array[i].type = nullptr;
    }
    std::free(array);
}
