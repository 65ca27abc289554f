// The page class of each engine type.
#include "model/DemoPageFactory.h"

#include "model/DemoPageLX.h"
#include "model/DemoPagePB.h"
#include "model/DemoPageRV.h"
#include "model/DemoPageSorter.h"

namespace demo {

std::unique_ptr<CDemoPage> CreateDemoPage(DeviceApi& api, int engineType, const std::string& serial,
                                          const DemoOptions& options) {
    switch (engineType) {
        case EngineTypeLorix: return std::make_unique<CDemoPageLX>(api, serial, options);
        case EngineTypePemba: return std::make_unique<CDemoPagePB>(api, serial, options);
        case EngineTypeHalvo:
        case EngineTypeTavik:
        case EngineTypeLorixPage:
        case EngineTypeHalvoJr: return std::make_unique<CDemoPageSorter>(api, engineType, serial, options);
        case EngineTypeQuirn: return std::make_unique<CDemoPageRV>(api, serial, options);
        default: return std::make_unique<CDemoPage>(api, engineType, serial, options);
    }
}

}  // namespace demo
