// The Quirn family's row of traits, from its protocol headers.
#include "quirn/family/QuirnTraits.h"

#include "quirn/protocol/Requests.h"
#include "quirn/protocol/StatusBits.h"
#include "device/OutsideLibraries.h"
#include "framework/FeedingStateNames.h"
#include "recognition/TrainingSets.h"

namespace quirn {

namespace {

// The names of the feeding states in log lines, by state: the shared ones and the two of the
// multi-line printer.
constexpr auto kFeedingStateNames =
    WithOwnFeedingStates<2>({"FEED_STATE_WAIT_PRINTER_DONE", "FEED_STATE_SEND_PRINTER_AREA_BUFFER"});

}  // namespace

const FamilyTraits kTraits{
    .engineName = "QnEngine",
    .productName = "Qe",
    .snmpType = 7,
    .usb = {.vendorId = 0x2F4C, .productId = 0x0030, .serialRequest = kReadSerialNumber, .serialEndpoint = 0x81},
    .status =
        {
            .idle = kStatusIdle,
            .chequeFeeder = kStatusChequeFeeder,
            .cardFeeder = kStatusCardFeeder,
            .fed = kStatusFed,
            .acquiring = kStatusAcquiring,
            .micrReady = kStatusMicrReady,
            .frontReady = kStatusFrontReady,
            .rearReady = kStatusRearReady,
            .lengthReady = kStatusLengthReady,
            .coverOpen = kStatusCoverOpen,
            .sorterError = kStatusSorterError,
            .paused = kStatusPaused,
            .inPocket = kStatusInPocket,
            .feedingError = kStatusFeedingError,
            .pocketFull = kStatusPocketFull,
            .liftReady = kStatusLiftReady,
            .printDone = kStatusPrintDone,
            .liftError = kStatusLiftError,
        },
    .harmlessSorterError = 0x0510,
    .minimumFirmware = 0x02010005,
    .connectedPollingMs = 10,
    .trainingFamily = kVstQuirn,
    .outsideLibraries = COutsideLibraries::kAllLibraries,
    .registryKey = "Software\\Corvan\\SorvelApi\\QnEngine",
    .feedingStateNames = kFeedingStateNames,
    .usbDriverName = "Qn",
    .retriesMagneticRejects = true,
};

}  // namespace quirn
