// When the feeding step holds the next document back: each limit at its threshold and just
// below it, the image-side limits only for documents with images, and the first rule's line.
#include <gtest/gtest.h>

#include <functional>

#include "pipeline/PipelineThrottle.h"

namespace {

struct ThrottleCase {
    const char* what;
    std::function<void(PipelineLoad&)> load;
    bool imageSide;
    const char* why;  // null: feeding goes on
};

const ThrottleCase kCases[] = {
    {"idle pipeline", [](PipelineLoad&) {}, true, nullptr},
    {"6 busy image buffers", [](PipelineLoad& l) { l.busyImageBuffers = 6, l.pollingPeriodMs = 10; }, true,
     "-SLOWING: Busy Buffers 6, Polling 10 ms"},
    {"5 busy image buffers", [](PipelineLoad& l) { l.busyImageBuffers = 5; }, true, nullptr},
    {"6 busy buffers, no image side", [](PipelineLoad& l) { l.busyImageBuffers = 6; }, false, nullptr},
    {"8 compression events", [](PipelineLoad& l) { l.compressionEvents = 8; }, true, "-SLOWING: Compression Events 8"},
    {"7 compression events", [](PipelineLoad& l) { l.compressionEvents = 7; }, true, nullptr},
    {"4 transfer events", [](PipelineLoad& l) { l.transferEvents = 4; }, true, "-SLOWING: Transfer Events 4"},
    {"3 transfer events", [](PipelineLoad& l) { l.transferEvents = 3; }, true, nullptr},
    {"3 rear transfers expected", [](PipelineLoad& l) { l.expectedFront = 1, l.expectedRear = 3; }, true,
     "-SLOWING: Transfer Expected (1, 3)"},
    {"3 expected, cards in true colour", [](PipelineLoad& l) { l.expectedFront = 3, l.cardTrueColour = true; }, true,
     nullptr},
    {"32 bridge events", [](PipelineLoad& l) { l.bridgeEvents = 32; }, false, "-SLOWING: Bridge Events 32"},
    {"31 bridge events", [](PipelineLoad& l) { l.bridgeEvents = 31; }, false, nullptr},
    {"6 magnetic blocks", [](PipelineLoad& l) { l.micrBlocks = 6; }, false, "-SLOWING: Micr busy buffers 6"},
    {"5 magnetic blocks", [](PipelineLoad& l) { l.micrBlocks = 5; }, true, nullptr},
    {"buffers before the bridge", [](PipelineLoad& l) { l.busyImageBuffers = 7, l.bridgeEvents = 40; }, true,
     "-SLOWING: Busy Buffers 7, Polling 0 ms"},
};

TEST(PipelineThrottle, EachLimitHoldsFeedingFromItsThreshold) {
    for (const ThrottleCase& c : kCases) {
        PipelineLoad load;
        c.load(load);
        load.imageSide = c.imageSide;
        std::string why = "untouched";
        EXPECT_EQ(PipelineIsBehind(load, &why), c.why != nullptr) << c.what;
        EXPECT_EQ(why, c.why ? c.why : "untouched") << c.what;
    }
}

}  // namespace
