// The page-scanner engine as a host reaches it through the device API library: bound as
// engine type 4 with every entry the binder looks for, its simulated scanners listed with their
// serial numbers beside a Quirn and a Halvo scanner.
#include <gmock/gmock.h>

#include <set>
#include <string>
#include <utility>

#include "halvo/sim/HalvoScanner.h"
#include "page/sim/PageScanner.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

class PageThroughTheApi : public ScannerHost {};

TEST_F(PageThroughTheApi, ListsPageScannersBesideAQuirnAndAHalvoScannerEachWithItsEngineType) {
    sim::Simulator::Instance().Attach(sim::kPageScanner, 42);
    sim::Simulator::Instance().Attach(sim::kHalvoScanner, 43);
    Plug(123456789, 0);
    const auto list = ListDevices(3);
    std::set<std::pair<int32_t, std::string>> listed;
    for (const _DeviceListStruct& entry : list) listed.insert({entry.engineType, entry.serialNumber});
    EXPECT_EQ(listed,
              (std::set<std::pair<int32_t, std::string>>{
                  {EngineTypeLorixPage, "000000042"}, {EngineTypeHalvo, "000000043"}, {EngineTypeQuirn, "123456789"}}));
    EXPECT_EQ(Logged("libLxA4Engine.so not loaded"), 0u);
    EXPECT_EQ(Logged("libLxA4Engine.so: "), 0u) << "an entry the binder looks for is missing";
}

}  // namespace
}  // namespace sorvel::test
