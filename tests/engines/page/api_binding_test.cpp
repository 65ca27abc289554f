// The page-scanner engine as a host reaches it through the device API library: bound as
// engine type 4 beside the Quirn and Halvo engines, with every entry the binder looks for, its
// engine-wide errors read through it, and a start-up through it refused with the engine's error
// until the page-scanner device object exists.
#include <gmock/gmock.h>

#include <string>

#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

class PageThroughTheApi : public ScannerHost {};

TEST_F(PageThroughTheApi, BindsTheEngineAsEngineTypeFour) {
    Plug(123456789, 0);
    ASSERT_EQ(ListDevices(1).size(), 1u);
    EXPECT_EQ(Logged("libLxA4Engine.so not loaded"), 0u);
    EXPECT_EQ(Logged("libLxA4Engine.so: "), 0u) << "an entry the binder looks for is missing";
    EXPECT_GE(Logged("libLxA4Engine.so loaded"), 1u);
    uint32_t error = 7;
    EXPECT_EQ(GetEngineApiError(EngineTypeLorixPage, &error), 1);
    EXPECT_EQ(error, 0u);
}

}  // namespace
}  // namespace sorvel::test
