// The null family's row of traits, from its protocol header. It has no SNMP type (its engine
// reports nothing to an agent), no recogniser, no registry key and no feeding states of the
// framework's feeding machine, which it does not run.
#include "null/device/NullTraits.h"

#include "null/protocol/NullProtocol.h"

namespace null_family {

const FamilyTraits kTraits{
    .engineName = "NullEngine",
    .productName = "Null",
    .snmpType = 0,
    .usb = {.vendorId = 0x2F4C,
            .productId = 0x00FF,
            .serialRequest = kReadSerialNumber,
            .serialEndpoint = kSerialEndpoint},
    // The bits the null scanner has; 0 for those it has not (no card feeder, sensors, pause,
    // printer or separate feeding and pocket errors).
    .status =
        {
            .idle = kStatusIdle,
            .chequeFeeder = kStatusFeeder,
            .cardFeeder = 0,
            .fed = kStatusFed,
            .acquiring = 0,
            .micrReady = 0,
            .frontReady = 0,
            .rearReady = 0,
            .lengthReady = 0,
            .coverOpen = 0,
            .sorterError = kStatusError,
            .paused = 0,
            .inPocket = kStatusInPocket,
            .feedingError = 0,
            .pocketFull = 0,
            .liftReady = 0,
            .printDone = 0,
            .liftError = 0,
        },
    .harmlessSorterError = 0,
    .minimumFirmware = 0,
    .connectedPollingMs = 10,
    // Never read: the null engine runs no recogniser.
    .trainingFamily = 0,
    .outsideLibraries = 0,
    .registryKey = "",
    .feedingStateNames = {},
};

}  // namespace null_family
