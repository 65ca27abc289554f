// The paper-error code of the SNMP jam trap for a jam's error code, as each engine built from the
// page-scanner sources gives it (this program is built once per engine, SORVEL_PAGE_SOURCES_ENGINE
// naming it): the automatic document feeder's jam (code 10) has a code of its own only in the
// page-scanner engine; the Tavik, which has no feeder, gives it the code of an unknown jam. The
// next document waits once every input buffer of the engine's pool holds a side: two on the page
// scanner, three on the Tavik.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "PageSourcesEngine.h"
#include "page/family/PageTraits.h"
#include "page/feeding/PageFeedingStep.h"
#include "pipeline/PipelineThrottle.h"

namespace sorvel::test {
namespace {

TEST(PaperErrorCode, EachJamCodeGivesTheTrapCodeOfItsEngine) {
    ASSERT_STREQ(page::Traits().engineName, SORVEL_PAGE_SOURCES_ENGINE);
    struct Case {
        uint8_t error;
        int32_t page;
        int32_t tavik;
    };
    const Case cases[] = {
        {0, 1, 1}, {1, 1, 1}, {2, 4, 4},   {3, 2, 2}, {4, 3, 3},   {5, 1, 1},
        {6, 6, 6}, {7, 5, 5}, {8, 12, 12}, {9, 9, 9}, {10, 13, 1}, {11, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page::CPageFeedingStep::PagePaperErrorCode(c.error), kTavik ? c.tavik : c.page) << int(c.error);
}

TEST(PageFeedingThrottle, TheNextDocumentWaitsOnceEveryInputBufferIsBusy) {
    const int buffers = kTavik ? 3 : 2;
    for (int busy = 0; busy <= buffers; ++busy) {
        PipelineLoad load;
        load.imageSide = true;
        load.busyImageBuffers = busy;
        load.limits = page::CPageFeedingStep::PageLimits();
        std::string why;
        EXPECT_EQ(PipelineIsBehind(load, &why), busy == buffers) << busy;
        if (busy == buffers) {
            EXPECT_EQ(why.rfind("-SLOWING: Busy Buffers", 0), 0u) << why;
        }
    }
}

}  // namespace
}  // namespace sorvel::test
