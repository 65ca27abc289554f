// The engines built from the page-scanner sources as a host reaches them through the device API
// library: the page-scanner engine bound as engine type 4 and the Tavik engine as type 3, each
// with every entry the binder looks for, each listing only its own simulated scanners (product
// identifiers 0x0021 and 0x0020) with their serial numbers beside a Quirn and a Halvo scanner.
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

TEST_F(PageThroughTheApi, ListsPageAndTavikScannersBesideAQuirnAndAHalvoScannerEachWithItsEngineType) {
    sim::Simulator::Instance().Attach(sim::kPageScanner, 42);
    sim::Simulator::Instance().Attach(sim::kHalvoScanner, 43);
    sim::Simulator::Instance().Attach(sim::kTavikScanner, 44);
    Plug(123456789, 0);
    const auto list = ListDevices(4);
    std::set<std::pair<int32_t, std::string>> listed;
    for (const _DeviceListStruct& entry : list) listed.insert({entry.engineType, entry.serialNumber});
    EXPECT_EQ(listed, (std::set<std::pair<int32_t, std::string>>{{EngineTypeLorixPage, "000000042"},
                                                                 {EngineTypeHalvo, "000000043"},
                                                                 {EngineTypeTavik, "000000044"},
                                                                 {EngineTypeQuirn, "123456789"}}));
    for (const char* library : {"libLxA4Engine.so", "libTkEngine.so"}) {
        EXPECT_EQ(Logged(std::string(library) + " not loaded"), 0u) << library;
        EXPECT_EQ(Logged(std::string(library) + ": "), 0u) << library << ": an entry the binder looks for is missing";
    }
}

}  // namespace
}  // namespace sorvel::test
