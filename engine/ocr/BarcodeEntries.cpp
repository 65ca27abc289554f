// Binding of the barcode kit's entries by name.
#include "ocr/BarcodeEntries.h"

#include "ocr/BindEntry.h"

bool BarcodeEntries::Bind(HMODULE module) {
    BarcodeEntries bound;
    const bool all = module && BindEntry(module, "mtSetDatabarOptions", bound.setDatabarOptions) &&
                     BindEntry(module, "mtSetMaxBarcodesPerPage", bound.setMaxBarcodesPerPage) &&
                     BindEntry(module, "mtSetUseFastScan", bound.setUseFastScan) &&
                     BindEntry(module, "mtSetQuietZoneSize", bound.setQuietZoneSize) &&
                     BindEntry(module, "mtSetLineJump", bound.setLineJump) &&
                     BindEntry(module, "mtSetDeskewMode", bound.setDeskewMode) &&
                     BindEntry(module, "mtSetMinLength", bound.setMinLength) &&
                     BindEntry(module, "mtSetMaxLength", bound.setMaxLength) &&
                     BindEntry(module, "mtSetMedianFilter", bound.setMedianFilter) &&
                     BindEntry(module, "mtSetReportUnreadBarcodes", bound.setReportUnreadBarcodes) &&
                     BindEntry(module, "mtScanBarCode", bound.scanBarCode) &&
                     BindEntry(module, "mtSetPdfImageOnly", bound.setPdfImageOnly) &&
                     BindEntry(module, "mtSetPdfImageRasterOptions", bound.setPdfImageRasterOptions) &&
                     BindEntry(module, "mtSetPdfDpi", bound.setPdfDpi) &&
                     BindEntry(module, "mtSetPdfBpp", bound.setPdfBpp) &&
                     BindEntry(module, "mtCreateBarcodeInstance", bound.createBarcodeInstance) &&
                     BindEntry(module, "mtDestroyBarcodeInstance", bound.destroyBarcodeInstance) &&
                     BindEntry(module, "mtSetMinOccurrence", bound.setMinOccurrence) &&
                     BindEntry(module, "mtSetMultipleRead", bound.setMultipleRead) &&
                     BindEntry(module, "mtSetTimeOut", bound.setTimeOut) &&
                     BindEntry(module, "mtSetPrefOccurrence", bound.setPrefOccurrence) &&
                     BindEntry(module, "mtLoadXMLSettings", bound.loadXMLSettings) &&
                     BindEntry(module, "mtSetPhotometric", bound.setPhotometric) &&
                     BindEntry(module, "mtSetColorProcessingLevel", bound.setColorProcessingLevel) &&
                     BindEntry(module, "mtSetScanDirection", bound.setScanDirection) &&
                     BindEntry(module, "mtSetSkewTolerance", bound.setSkewTolerance) &&
                     BindEntry(module, "mtScanBarCodeFromBitmap", bound.scanBarCodeFromBitmap) &&
                     BindEntry(module, "mtScanBarCodeFromDIB", bound.scanBarCodeFromDIB) &&
                     BindEntry(module, "mtGetBarString", bound.getBarString) &&
                     BindEntry(module, "mtGetBarStringA", bound.getBarStringA) &&
                     BindEntry(module, "mtGetBarStringType", bound.getBarStringType) &&
                     BindEntry(module, "mtGetBarStringPos", bound.getBarStringPos) &&
                     BindEntry(module, "mtGetBarStringDirection", bound.getBarStringDirection) &&
                     BindEntry(module, "mtGetBarCodeConfidence", bound.getBarCodeConfidence) &&
                     BindEntry(module, "mtSetDebugTraceFile", bound.setDebugTraceFile) &&
                     BindEntry(module, "mtSetReadCode39", bound.setReadCode39) &&
                     BindEntry(module, "mtSetReadCode93", bound.setReadCode93) &&
                     BindEntry(module, "mtSetReadEAN13", bound.setReadEAN13) &&
                     BindEntry(module, "mtSetReadEAN8", bound.setReadEAN8) &&
                     BindEntry(module, "mtSetReadUPCA", bound.setReadUPCA) &&
                     BindEntry(module, "mtSetReadUPCE", bound.setReadUPCE) &&
                     BindEntry(module, "mtSetReadCode128", bound.setReadCode128) &&
                     BindEntry(module, "mtSetReadShortCode128", bound.setReadShortCode128) &&
                     BindEntry(module, "mtSetReadCode25", bound.setReadCode25) &&
                     BindEntry(module, "mtSetReadCode25ni", bound.setReadCode25ni) &&
                     BindEntry(module, "mtSetReadCodabar", bound.setReadCodabar) &&
                     BindEntry(module, "mtSetReadPatchCodes", bound.setReadPatchCodes) &&
                     BindEntry(module, "mtSetReadPDF417", bound.setReadPDF417) &&
                     BindEntry(module, "mtSetReadMicroPDF417", bound.setReadMicroPDF417) &&
                     BindEntry(module, "mtSetReadDataMatrix", bound.setReadDataMatrix) &&
                     BindEntry(module, "mtSetReadQRCode", bound.setReadQRCode) &&
                     BindEntry(module, "mtSetReadDatabar", bound.setReadDatabar) &&
                     BindEntry(module, "mtGetLastError", bound.getLastError) &&
                     BindEntry(module, "mtGetLastWinError", bound.getLastWinError) &&
                     BindEntry(module, "stSaveBitmap", bound.saveBitmap);
    *this = all ? bound : BarcodeEntries();
    return all;
}
