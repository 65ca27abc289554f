// The Halvo engine as a host reaches it through the device API library: bound as engine type
// 2 beside the Quirn engine, its simulated scanners listed with their serial numbers beside a
// Quirn scanner's.
#include <gmock/gmock.h>

#include <set>
#include <string>
#include <utility>

#include "halvo/sim/HalvoScanner.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

class HalvoThroughTheApi : public ScannerHost {};

TEST_F(HalvoThroughTheApi, ListsHalvoScannersBesideAQuirnScannerEachWithItsEngineType) {
    sim::Simulator::Instance().Attach(sim::kHalvoScanner, 42);
    Plug(123456789, 0);
    const auto list = ListDevices(2);
    std::set<std::pair<int32_t, std::string>> listed;
    for (const _DeviceListStruct& entry : list) listed.insert({entry.engineType, entry.serialNumber});
    EXPECT_EQ(listed, (std::set<std::pair<int32_t, std::string>>{{EngineTypeHalvo, "000000042"},
                                                                 {EngineTypeQuirn, "123456789"}}));
    EXPECT_EQ(Logged("libHvEngine.so not loaded"), 0u);
}

}  // namespace
}  // namespace sorvel::test
