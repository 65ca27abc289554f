// The data word of the host's exception event: document and code as a host reads them back
// (the upper and the lower 16 bits), and a document identifier too wide for its 16 bits never
// read as another.
#include <gtest/gtest.h>

#include "pipeline/BridgeThread.h"

namespace {

TEST(ExceptionEventValue, NamesTheDocumentOnlyWhenItsIdentifierFits) {
    const struct {
        uint32_t id, code;
        uint32_t named, readCode;
    } cases[] = {
        {3, 7, 3, 7},
        {0, 32, 0, 32},
        {0xFFFF, 7, 0xFFFF, 7},
        // 70000 would read as 4464, a document of long ago: none is named.
        {70000, 7, 0, 7},
        {0x10000, 22, 0, 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const LPARAM value = ExceptionEventValue(c.id, c.code);
        EXPECT_EQ(static_cast<uint32_t>(value) >> 16, c.named);
        EXPECT_EQ(static_cast<uint32_t>(value) & 0xFFFF, c.readCode);
    }
}

}  // namespace
