// A channel of the recognition interface: its two sessions, its symbol table with its 100
// entries and their character buffers, and the text of its last code line.
#pragma once

#include <cstdint>

#include "corvanocr/KetraRecords.h"

struct RecognitionChannel {
    static constexpr uint32_t kSymbols = 100;
    static constexpr uint32_t kTextSize = 200;

    uint32_t iqaSession = 0;
    unsigned glyptorSession = 0;
    SymbolTable table;
    SymbolEntry entries[kSymbols];
    char characters[kSymbols] = {};
    // The code-line reader's text of this channel's last request: a channel's own, so that
    // requests on two channels never see each other's.
    char text[kTextSize] = {};
    unsigned textLength = 0;

    RecognitionChannel() {
        table.entries = entries;
        for (uint32_t i = 0; i < kSymbols; ++i) entries[i].character = &characters[i];
    }
    RecognitionChannel(const RecognitionChannel&) = delete;
    RecognitionChannel& operator=(const RecognitionChannel&) = delete;
};
