// What the Halvo device's firmware update and CIS calibration read of it: its settings, the
// package library's entry bound with its outside libraries, and the acquisition resolutions.
#include "common/EventLogger.h"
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

int CSorterDevice::SendDpiToDevice(uint32_t front1, uint32_t front2, uint32_t rear1, uint32_t rear2) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SendDpiToDevice(%d,%d,%d,%d)", front1, front2, rear1, rear2);
    return commands_.SendHWAcquisitionDPI2(front1, front2, rear1, rear2);
}

bool CSorterDevice::ResetBoardAfterUpdate() const {
    return services_.params && services_.params->ResetBoardAfterFpgaUpdate.load() != 0;
}

uint16_t CSorterDevice::VpTarget() const {
    return services_.params ? static_cast<uint16_t>(services_.params->VpTarget.load()) : 0;
}

void CSorterDevice::Resolutions(uint32_t& front, uint32_t& rear) const {
    const Acquisition acquisition = inForce_->CurrentAcquisition();
    front = acquisition.resolution[0];
    rear = acquisition.resolution[1];
}

}  // namespace halvo
