// The throttle rules, first match wins: image-side limits only for documents with images, then
// the limits that hold for every document.
#include "pipeline/PipelineThrottle.h"

#include <cstdio>

namespace {

struct Rule {
    bool imageSideOnly;
    bool (*behind)(const PipelineLoad&);
    void (*describe)(const PipelineLoad&, char* text, size_t size);
};

const Rule kRules[] = {
    {true, [](const PipelineLoad& l) { return l.busyImageBuffers >= l.limits.busyImageBuffers; },
     [](const PipelineLoad& l, char* t, size_t n) {
         std::snprintf(t, n, "-SLOWING: Busy Buffers %d, Polling %d ms", l.busyImageBuffers, l.pollingPeriodMs);
     }},
    {true, [](const PipelineLoad& l) { return l.compressionEvents >= l.limits.compressionEvents; },
     [](const PipelineLoad& l, char* t, size_t n) {
         std::snprintf(t, n, "-SLOWING: Compression Events %d", l.compressionEvents);
     }},
    {true, [](const PipelineLoad& l) { return l.transferEvents >= l.limits.transferEvents; },
     [](const PipelineLoad& l, char* t, size_t n) {
         std::snprintf(t, n, "-SLOWING: Transfer Events %d", l.transferEvents);
     }},
    {true,
     [](const PipelineLoad& l) {
         return !l.cardTrueColour &&
                (l.expectedFront >= l.limits.expectedTransfers || l.expectedRear >= l.limits.expectedTransfers);
     },
     [](const PipelineLoad& l, char* t, size_t n) {
         std::snprintf(t, n, "-SLOWING: Transfer Expected (%u, %u)", l.expectedFront, l.expectedRear);
     }},
    {false, [](const PipelineLoad& l) { return l.bridgeEvents >= l.limits.bridgeEvents; },
     [](const PipelineLoad& l, char* t, size_t n) {
         std::snprintf(t, n, "-SLOWING: Bridge Events %d", l.bridgeEvents);
     }},
    {false, [](const PipelineLoad& l) { return l.micrBlocks >= l.limits.micrBlocks; },
     [](const PipelineLoad& l, char* t, size_t n) {
         std::snprintf(t, n, "-SLOWING: Micr busy buffers %d", l.micrBlocks);
     }},
};

}  // namespace

bool PipelineIsBehind(const PipelineLoad& load, std::string* why) {
    for (const Rule& rule : kRules) {
        if ((rule.imageSideOnly && !load.imageSide) || !rule.behind(load)) continue;
        if (why) {
            char text[96];
            rule.describe(load, text, sizeof text);
            *why = text;
        }
        return true;
    }
    return false;
}
