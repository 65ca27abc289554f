// When the feeding step holds the next document back: the worker threads are behind, by the
// fill levels of the image pool, the queues and the magnetic-signal ring.
#pragma once

#include <cstdint>
#include <string>

// The fill levels at which feeding waits; a family's own where its scanner keeps fewer
// documents in flight.
struct ThrottleLimits {
    int busyImageBuffers = 6;
    int compressionEvents = 8;
    int transferEvents = 4;
    uint32_t expectedTransfers = 3;  // per side
    int bridgeEvents = 32;
    int micrBlocks = 6;
};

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
    ThrottleLimits limits{};
};

// True when feeding must wait; `why` (when given) receives the log line that says why.
bool PipelineIsBehind(const PipelineLoad& load, std::string* why);
