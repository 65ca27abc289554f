// The page-scanner device object over the Halvo branch's device.
#include "page/device/SorterDevice.h"

#include "page/family/PageTraits.h"
#include "page/protocol/PageStatusBits.h"

namespace page {

const halvo::BranchDeviceTraits& DeviceTraits() {
    // Made on first use, after the family's row.
    static const halvo::BranchDeviceTraits traits{
        .family = &Traits(),
        .threadFamily = "A4",
        .reportLabel = "Lorix Page Scanner Extension Engine",
        .rotationReserveBytes = CSorterDevice::kRotationReserveBytes,
        .startUpResolution = CSorterDevice::kDefaultResolution,
        .firmwareGateAlways = true,
        .overrideOption = 1,
        .statusBytes = kStatusBytes,
    };
    return traits;
}

CSorterDevice::CSorterDevice(const char* serialNumber, const EngineServices& services)
    : halvo::CSorterDevice(serialNumber, services, DeviceTraits()) {
    ledCurrents_.fill(kDefaultLedCurrent);
}

int CSorterDevice::ReadSorterStatus(int line, uint32_t* word) {
    uint32_t status = 0;
    if (!halvo::CSorterDevice::ReadSorterStatus(line, &status)) return 0;
    if (status & kStatusAdf) adfSeen_ = true;
    if (word) *word = status;
    return 1;
}

void CSorterDevice::ResetStartUpResolutions() {
    front_.resolution = rear_.resolution = currentResolution_ = kDefaultResolution;
    halvo::CSorterDevice::ResetStartUpResolutions();
}

}  // namespace page
