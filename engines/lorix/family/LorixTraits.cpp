// The Lorix family's row of traits. Its scanners are found by two product ids (the USB
// controller without and with its program) and prepared by the Lorix USB driver layer, which
// loads the program; the status bits and the feeding of a Lorix device are its own.
#include "lorix/family/LorixTraits.h"

#include "lorix/protocol/LorixUsb.h"

namespace lorix {

const FamilyTraits kTraits{
    .engineName = "LxEngine",
    .productName = "Lorix",
    .snmpType = 2,
    .usb = {.vendorId = kScannerVendorId,
            .productId = kProductRunning,
            .serialRequest = kRequestEepromRead,
            .serialEndpoint = 0},
    // The framework's feeding reads none of them: the Lorix device runs its own.
    .status = {},
    .harmlessSorterError = 0,
    .minimumFirmware = 0,
    .connectedPollingMs = 5,
    .trainingFamily = 0,
    .outsideLibraries = 0,
    .registryKey = "Software\\Corvan\\SorvelApi\\LxEngine",
    .feedingStateNames = {},
};

}  // namespace lorix
