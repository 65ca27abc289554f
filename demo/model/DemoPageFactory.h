// The device page of each scanner family.
#pragma once

#include <memory>
#include <string>

#include "model/DemoPage.h"

namespace demo {

std::unique_ptr<CDemoPage> CreateDemoPage(DeviceApi& api, int engineType, const std::string& serial,
                                          const DemoOptions& options);

}  // namespace demo
