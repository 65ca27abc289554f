// The Quirn family's row of traits, from its protocol headers.
#include "quirn/family/QuirnTraits.h"

#include "quirn/protocol/Requests.h"
#include "quirn/protocol/StatusBits.h"
#include "recognition/TrainingSets.h"

namespace quirn {

namespace {

// The names of the feeding states in log lines, by state; null: no such state.
const char* const kFeedingStateNames[] = {
    "FEED_STATE_IDLE",
    "FEED_STATE_WAIT_SET_POCKET",
    "FEED_STATE_START_FEEDING",
    "FEED_STATE_STOP_FEEDING",
    "FEED_STATE_FEED_DOC",
    "FEED_STATE_WAIT_FEED_DONE",
    nullptr,
    nullptr,
    "FEED_STATE_WAIT_FEEDER",
    "FEED_STATE_DELAY_HAND_DROP",
    "FEED_STATE_WAIT_IMAGE_TRANSFER_COMPLETE",
    "FEED_STATE_CHECK_FEEDING",
    "FEED_STATE_WAIT_PRINTER",
    "FEED_STATE_WAIT_FEEDER_EMPTY",
    nullptr,
    nullptr,
    "FEED_STATE_FEED_PAUSE",
    nullptr,
    "FEED_STATE_WAIT_DOCINPOCKET",
    "FEED_STATE_WAIT_DOCPAUSED",
    "FEED_STATE_WAIT_DS_OPTIONS",
    "FEED_STATE_WAIT_DOC_COMPLETED",
    "FEED_STATE_WAIT_PRINTER_DONE",
    "FEED_STATE_SEND_PRINTER_AREA_BUFFER",
};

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
    .registryKey = "Software\\Corvan\\SorvelApi\\QnEngine",
    .feedingStateNames = kFeedingStateNames,
};

}  // namespace quirn
