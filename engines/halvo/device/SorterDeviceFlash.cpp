// What the Halvo device's firmware update reads of it: its settings and the package library's
// entry bound with its outside libraries.
#include "device/OutsideLibraries.h"
#include "halvo/device/SorterDevice.h"
#include "settings/RegistryParams.h"

namespace halvo {

bool CSorterDevice::SaveFlash() const { return services_.params && services_.params->SaveFlash.load() != 0; }

uint32_t CSorterDevice::UpdateMessageLevel() const {
    return services_.params ? services_.params->UpdateMessageLevel.load() : 1;
}

UpdatePackageFn CSorterDevice::UpdatePackage() const {
    return reinterpret_cast<UpdatePackageFn>(OutsideLibraries().Get(COutsideLibraries::GetUpdatePackage));
}

}  // namespace halvo
