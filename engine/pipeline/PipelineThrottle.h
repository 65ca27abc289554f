// When the feeding step holds the next document back: the worker threads are behind, by the
// fill levels of the image pool, the queues and the magnetic-signal ring.
#pragma once

#include <cstdint>
#include <string>

struct PipelineLoad {
    bool imageSide = false;       // the document type has at least one image side
    bool cardTrueColour = false;  // cards in true colour: no limit on expected transfers
    int busyImageBuffers = 0;
    int pollingPeriodMs = 0;  // only for the log line
    int compressionEvents = 0;
    int transferEvents = 0;
    uint32_t expectedFront = 0;  // front transfers still expected for documents in the track
    uint32_t expectedRear = 0;
    int bridgeEvents = 0;
    int micrBlocks = 0;
};

// True when feeding must wait; `why` (when given) receives the log line that says why.
bool PipelineIsBehind(const PipelineLoad& load, std::string* why);
