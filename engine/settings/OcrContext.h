// A device's recognition context: what the recognition binding keeps per device about its
// channel to the recognition front end.
#pragma once

#include <cstdint>
#include <string>

struct OcrContext {
    // `frontEndId` is the identification text of the bound front end, null when none is bound.
    explicit OcrContext(const char* frontEndId);

    std::string tablePath;  // document table; empty: the default table
    int32_t channel = 0;
    int32_t documentTable = 0;
    int32_t inputDocument = 0;
    int32_t ready = 0;       // set once the channel and the document table are open
    char rejectSymbol = '?';
    // 1 when the bound front end is a foreign one: its identification text lacks "Ketra".
    int32_t foreignFrontEnd = 0;
};
