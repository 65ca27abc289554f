// The Lorix engine as a host reaches it through the device API library: bound as engine type
// 0 beside the Quirn engine, over simulated Lorix scanners on the bus.
#include <gmock/gmock.h>

#include "lorix/sim/LorixScanner.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

class LorixThroughTheApi : public ScannerHost {};

TEST_F(LorixThroughTheApi, IsBoundBesideTheQuirnEngine) {
    Plug(123456789, 0);
    const auto list = ListDevices(1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].engineType, EngineTypeQuirn);
    EXPECT_EQ(Logged("libLxEngine.so loaded"), 1u);
    EXPECT_EQ(Logged("Lorix WaitForStartup End (ret=1"), 1u);
}

}  // namespace
}  // namespace sorvel::test
