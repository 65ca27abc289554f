// The entry points of the barcode kit (libSoftekBarcode.so), bound by name.
#pragma once

#include "barcodekit/BarcodeKit.h"
#include "platform/wintypes.h"

struct BarcodeEntries {
    decltype(&mtSetDatabarOptions) setDatabarOptions = nullptr;
    decltype(&mtSetMaxBarcodesPerPage) setMaxBarcodesPerPage = nullptr;
    decltype(&mtSetUseFastScan) setUseFastScan = nullptr;
    decltype(&mtSetQuietZoneSize) setQuietZoneSize = nullptr;
    decltype(&mtSetLineJump) setLineJump = nullptr;
    decltype(&mtSetDeskewMode) setDeskewMode = nullptr;
    decltype(&mtSetMinLength) setMinLength = nullptr;
    decltype(&mtSetMaxLength) setMaxLength = nullptr;
    decltype(&mtSetMedianFilter) setMedianFilter = nullptr;
    decltype(&mtSetReportUnreadBarcodes) setReportUnreadBarcodes = nullptr;
    decltype(&mtScanBarCode) scanBarCode = nullptr;
    decltype(&mtSetPdfImageOnly) setPdfImageOnly = nullptr;
    decltype(&mtSetPdfImageRasterOptions) setPdfImageRasterOptions = nullptr;
    decltype(&mtSetPdfDpi) setPdfDpi = nullptr;
    decltype(&mtSetPdfBpp) setPdfBpp = nullptr;
    decltype(&mtCreateBarcodeInstance) createBarcodeInstance = nullptr;
    decltype(&mtDestroyBarcodeInstance) destroyBarcodeInstance = nullptr;
    decltype(&mtSetMinOccurrence) setMinOccurrence = nullptr;
    decltype(&mtSetMultipleRead) setMultipleRead = nullptr;
    decltype(&mtSetTimeOut) setTimeOut = nullptr;
    decltype(&mtSetPrefOccurrence) setPrefOccurrence = nullptr;
    decltype(&mtLoadXMLSettings) loadXMLSettings = nullptr;
    decltype(&mtSetPhotometric) setPhotometric = nullptr;
    decltype(&mtSetColorProcessingLevel) setColorProcessingLevel = nullptr;
    decltype(&mtSetScanDirection) setScanDirection = nullptr;
    decltype(&mtSetSkewTolerance) setSkewTolerance = nullptr;
    decltype(&mtScanBarCodeFromBitmap) scanBarCodeFromBitmap = nullptr;
    decltype(&mtScanBarCodeFromDIB) scanBarCodeFromDIB = nullptr;
    decltype(&mtGetBarString) getBarString = nullptr;
    decltype(&mtGetBarStringA) getBarStringA = nullptr;
    decltype(&mtGetBarStringType) getBarStringType = nullptr;
    decltype(&mtGetBarStringPos) getBarStringPos = nullptr;
    decltype(&mtGetBarStringDirection) getBarStringDirection = nullptr;
    decltype(&mtGetBarCodeConfidence) getBarCodeConfidence = nullptr;
    decltype(&mtSetDebugTraceFile) setDebugTraceFile = nullptr;
    decltype(&mtSetReadCode39) setReadCode39 = nullptr;
    decltype(&mtSetReadCode93) setReadCode93 = nullptr;
    decltype(&mtSetReadEAN13) setReadEAN13 = nullptr;
    decltype(&mtSetReadEAN8) setReadEAN8 = nullptr;
    decltype(&mtSetReadUPCA) setReadUPCA = nullptr;
    decltype(&mtSetReadUPCE) setReadUPCE = nullptr;
    decltype(&mtSetReadCode128) setReadCode128 = nullptr;
    decltype(&mtSetReadShortCode128) setReadShortCode128 = nullptr;
    decltype(&mtSetReadCode25) setReadCode25 = nullptr;
    decltype(&mtSetReadCode25ni) setReadCode25ni = nullptr;
    decltype(&mtSetReadCodabar) setReadCodabar = nullptr;
    decltype(&mtSetReadPatchCodes) setReadPatchCodes = nullptr;
    decltype(&mtSetReadPDF417) setReadPDF417 = nullptr;
    decltype(&mtSetReadMicroPDF417) setReadMicroPDF417 = nullptr;
    decltype(&mtSetReadDataMatrix) setReadDataMatrix = nullptr;
    decltype(&mtSetReadQRCode) setReadQRCode = nullptr;
    decltype(&mtSetReadDatabar) setReadDatabar = nullptr;
    decltype(&mtGetLastError) getLastError = nullptr;
    decltype(&mtGetLastWinError) getLastWinError = nullptr;
    decltype(&stSaveBitmap) saveBitmap = nullptr;

    // Binds every entry from `module`; all of them are required. On failure every entry is
    // null again and false is answered.
    bool Bind(HMODULE module);
};
