// The page class of each engine type.
#include "model/DemoPageFactory.h"

#include "model/DemoPageRV.h"

namespace demo {

std::unique_ptr<CDemoPage> CreateDemoPage(DeviceApi& api, int engineType, const std::string& serial,
                                          const DemoOptions& options) {
    if (engineType == EngineTypeQuirn) return std::make_unique<CDemoPageRV>(api, serial, options);
    return std::make_unique<CDemoPage>(api, engineType, serial, options);
}

}  // namespace demo
