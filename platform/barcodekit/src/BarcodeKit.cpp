// The exported C functions of the barcode kit: each one on its reader instance, no exception
// crossing the interface.
#include "barcodekit/BarcodeKit.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "BarcodeReader.h"

using barcodekit::BarcodeReader;
using barcodekit::FoundBarcode;
using barcodekit::Option;

namespace {

BarcodeReader* Reader(MtInstance instance) { return static_cast<BarcodeReader*>(instance); }

int SetOption(MtInstance instance, Option option, int value) {
    return instance ? Reader(instance)->Set(option, value) : -1;
}

const FoundBarcode* Found(MtInstance instance, int index) {
    return instance ? Reader(instance)->Found(index) : nullptr;
}

template <typename Scan>
int16_t Guarded(MtInstance instance, Scan scan) {
    if (!instance) return -1;
    try {
        return static_cast<int16_t>(scan(*Reader(instance)));
    } catch (...) {  // memory for the grey copy
        return -1;
    }
}

}  // namespace

extern "C" {

MtInstance mtCreateBarcodeInstance(void) { return new (std::nothrow) BarcodeReader(); }
void mtDestroyBarcodeInstance(MtInstance instance) { delete Reader(instance); }

int mtLoadXMLSettings(MtInstance instance, const char* settings, int merge) {
    return Guarded(instance, [&](BarcodeReader& r) { return r.LoadSettings(settings, merge != 0) ? 1 : 0; }) == 1 ? 1
                                                                                                                  : 0;
}

#define BARCODEKIT_SETTER(name) \
    int mtSet##name(MtInstance instance, int value) { return SetOption(instance, Option::name, value); }
BARCODEKIT_SETTER(ReadCode39)
BARCODEKIT_SETTER(ReadCode93)
BARCODEKIT_SETTER(ReadEAN13)
BARCODEKIT_SETTER(ReadEAN8)
BARCODEKIT_SETTER(ReadUPCA)
BARCODEKIT_SETTER(ReadUPCE)
BARCODEKIT_SETTER(ReadCode128)
BARCODEKIT_SETTER(ReadShortCode128)
BARCODEKIT_SETTER(ReadCode25)
BARCODEKIT_SETTER(ReadCode25ni)
BARCODEKIT_SETTER(ReadCodabar)
BARCODEKIT_SETTER(ReadPatchCodes)
BARCODEKIT_SETTER(ReadPDF417)
BARCODEKIT_SETTER(ReadMicroPDF417)
BARCODEKIT_SETTER(ReadDataMatrix)
BARCODEKIT_SETTER(ReadQRCode)
BARCODEKIT_SETTER(ReadDatabar)
BARCODEKIT_SETTER(MultipleRead)
BARCODEKIT_SETTER(MaxBarcodesPerPage)
BARCODEKIT_SETTER(MinLength)
BARCODEKIT_SETTER(MaxLength)
BARCODEKIT_SETTER(ScanDirection)
BARCODEKIT_SETTER(UseFastScan)
BARCODEKIT_SETTER(Photometric)
BARCODEKIT_SETTER(TimeOut)
BARCODEKIT_SETTER(SkewTolerance)
BARCODEKIT_SETTER(LineJump)
BARCODEKIT_SETTER(DeskewMode)
BARCODEKIT_SETTER(ColorProcessingLevel)
BARCODEKIT_SETTER(MedianFilter)
BARCODEKIT_SETTER(QuietZoneSize)
BARCODEKIT_SETTER(DatabarOptions)
BARCODEKIT_SETTER(ReportUnreadBarcodes)
BARCODEKIT_SETTER(PrefOccurrence)
BARCODEKIT_SETTER(MinOccurrence)
BARCODEKIT_SETTER(PdfImageOnly)
BARCODEKIT_SETTER(PdfImageRasterOptions)
BARCODEKIT_SETTER(PdfDpi)
BARCODEKIT_SETTER(PdfBpp)
#undef BARCODEKIT_SETTER

int mtSetDebugTraceFile(MtInstance, const char*) { return 0; }

int16_t mtScanBarCodeFromBitmap(MtInstance instance, const MtBitmap* bitmap) {
    return Guarded(instance, [&](BarcodeReader& r) { return r.ScanBitmap(bitmap); });
}

int16_t mtScanBarCodeFromDIB(MtInstance instance, const void* dib, uint32_t size) {
    return Guarded(instance, [&](BarcodeReader& r) { return r.ScanDib(static_cast<const uint8_t*>(dib), size); });
}

int16_t mtScanBarCode(MtInstance instance, const char* file) {
    return Guarded(instance, [&](BarcodeReader& r) { return r.ScanFile(file); });
}

const char* mtGetBarString(MtInstance instance, int index) {
    const FoundBarcode* found = Found(instance, index);
    return found ? found->text.c_str() : nullptr;
}

int mtGetBarStringA(MtInstance instance, int index, char* buffer, int size) {
    const FoundBarcode* found = Found(instance, index);
    if (!found || !buffer || size <= 0) return 0;
    const size_t n = std::min(found->text.size(), size_t(size) - 1);
    std::memcpy(buffer, found->text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(found->text.size());
}

const char* mtGetBarStringType(MtInstance instance, int index) {
    const FoundBarcode* found = Found(instance, index);
    return found ? found->type.c_str() : nullptr;
}

int mtGetBarStringPos(MtInstance instance, int index, int32_t* topLeftX, int32_t* topLeftY, int32_t* bottomRightX,
                      int32_t* bottomRightY) {
    const FoundBarcode* found = Found(instance, index);
    if (!found) return 0;
    if (topLeftX) *topLeftX = found->left;
    if (topLeftY) *topLeftY = found->top;
    if (bottomRightX) *bottomRightX = found->right;
    if (bottomRightY) *bottomRightY = found->bottom;
    return 1;
}

int16_t mtGetBarStringDirection(MtInstance instance, int index) {
    const FoundBarcode* found = Found(instance, index);
    return found ? found->direction : 0;
}

int16_t mtGetBarCodeConfidence(MtInstance instance, int index) {
    const FoundBarcode* found = Found(instance, index);
    return found ? found->confidence : 0;
}

int16_t mtGetLastError(MtInstance instance) {
    return instance ? Reader(instance)->LastError() : int16_t(MT_ERROR_NONE);
}
int16_t mtGetLastWinError(MtInstance instance) { return instance ? Reader(instance)->LastSystemError() : 0; }

int stSaveBitmap(const MtBitmap*, const char*) { return 0; }

}  // extern "C"
