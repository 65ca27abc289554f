// The page-scanner device's firmware check at connection and what its update reads of it.
#include "page/device/SorterDevice.h"
#include "page/family/EngineRow.h"

namespace page {

int CSorterDevice::CheckForUpgrades() {
    ReadManufacturingInfo(&description_);
    pageUpdate_.CheckForFirmwareUpgrade();
    if (!pageUpdate_.ReconnectNeeded()) return 0;
    pageUpdate_.ClearReconnectNeeded();
    return 1;
}

uint32_t CSorterDevice::RequiredFirmware() const { return Row().requiredFirmware; }

bool CSorterDevice::BoardLevel(uint32_t* major, uint32_t* minor) const {
    std::lock_guard<std::mutex> lock(manufacturingMutex_);
    if (!recordRead_) return false;
    *major = description_.boardMajor;
    *minor = description_.boardMinor;
    return true;
}

}  // namespace page
