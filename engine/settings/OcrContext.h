// A device's recognition context: what the recognition binding keeps per device about its
// channel to the recognition front end.
#pragma once

#include <cstdint>
#include <string>

#include "corvanocr/KetraRC.h"

struct OcrContext {
    // `frontEndId` is the identification text of the bound front end, null when none is bound.
    explicit OcrContext(const char* frontEndId);

    std::string tablePath;   // document table; empty: the default table
    uint32_t logSerial = 0;  // the device's serial number, as its log lines carry it
    KetraRC_Channel channel = nullptr;
    DocumentTable table;
    RecognitionDocument* defaultDocument = nullptr;
    RecognitionDocument* inputDocument = nullptr;  // the document of every request
    int32_t ready = 0;                             // set once the channel and the document table are open
    char rejectSymbol = '?';
    // The device's QR-code option: QR Code joins the two-dimensional barcode reads.
    bool qrCodeOption = false;
    // 1 when the bound front end is a foreign one: its identification text lacks "Ketra".
    int32_t foreignFrontEnd = 0;
};
