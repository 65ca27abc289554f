// A host's run through the API and the engine has the simulated scanner render each next
// document of its feeder ahead, on the render cache's threads, once the host's USB kit watches
// the simulated bus: the feed requests do not render.
#include <gmock/gmock.h>

#include "quirn/sim/QuirnScanner.h"
#include "sim/RenderCache.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kSerial = 271828183;  // a deck of its own: no other case renders its cheques

class RenderAhead : public ScannerHost {};

TEST_F(RenderAhead, EveryDocumentButTheFirstIsRenderedBeforeItsFeed) {
    constexpr int kCheques = 3;
    Plug(kSerial, Cheques(kCheques, "cheque"));
    ListDevices(1);
    Device device;
    ASSERT_TRUE(Start(device, kSerial));
    const sim::RenderCache::Counts before = sim::RenderCache::Instance().Statistics();
    Feed(device);
    ASSERT_TRUE(device.WaitForCompleted(kCheques));
    ASSERT_TRUE(WaitFor([&] { return State(device.Id()) == DeviceStateOnLine; }));
    const sim::RenderCache::Counts after = sim::RenderCache::Instance().Statistics();
    EXPECT_EQ(after.renderedAhead - before.renderedAhead, size_t{kCheques - 1});
    EXPECT_GE(after.reused - before.reused, size_t{kCheques - 1}) << "each feed took the render made ahead";
    EXPECT_EQ(device.Events().Count(DeviceEventImages), size_t{kCheques});
    EXPECT_EQ(ShutDown(device.Id()), 1);
}

}  // namespace
}  // namespace sorvel::test
