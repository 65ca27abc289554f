// The Halvo family's row of traits, from its protocol headers.
#include "halvo/family/HalvoTraits.h"

#include "device/OutsideLibraries.h"
#include "framework/FeedingStateNames.h"
#include "halvo/images/HalvoEdgeDetection.h"
#include "halvo/protocol/Requests.h"
#include "halvo/protocol/StatusBits.h"
#include "recognition/TrainingSets.h"

namespace halvo {

// A fed document or card, the start of an acquisition and a jam each have two bits of the status
// word. The scanner reports no full pocket and has no printer lift.
const FamilyTraits kTraits{
    .engineName = "HvEngine",
    .productName = "HV",
    .snmpType = 4,
    // A new scanner is reset (always a plain reset), given its operations flags (every document
    // switch off, power saving on, both flags off) and read for its manufacturing block, with a
    // fixed time-out of 10 s.
    .usb = {.vendorId = 0x2F4C,
            .productId = kProductId,
            .serialRequest = kReadManufacturing,
            .serialEndpoint = ReadEndpoint(kBlockReadSelector),
            .serialValue = 0,
            .serialIndex = 0,
            .serialBlockBytes = kManufacturingBlockBytes,
            .serialTimeoutMs = 10000,
            .attachRequest = kOperationsFlags,
            .attachValue = kFlagsNoDocumentSwitches | kFlagFirstOff | kFlagSecondOff,
            .hardResetAfterResume = false},
    .status =
        {
            .idle = kStatusIdle,
            .chequeFeeder = kStatusDocumentInFeeder,
            .cardFeeder = kStatusCardInFeeder,
            .fed = kStatusFed | kStatusCardAcquiring | kStatusCardFed,
            .acquiring = kStatusAcquiring | kStatusCardAcquiring,
            .micrReady = kStatusMicrReady,
            .frontReady = kStatusFrontReady,
            .rearReady = kStatusRearReady,
            .lengthReady = kStatusLengthReady,
            .coverOpen = kStatusCover,
            .sorterError = kStatusSorterError,
            .paused = kStatusPaused,
            .inPocket = kStatusInPocket,
            .feedingError = kStatusJam | kStatusSecondJam,
            .pocketFull = 0,
            .liftReady = 0,
            .printDone = 0,
            .liftError = 0,
        },
    .harmlessSorterError = 0,
    // Older firmware locks the device only where AutoUpdate is set.
    .minimumFirmware = 0x02000609,
    .connectedPollingMs = 25,
    .trainingFamily = kVstHalvo,
    // Of the maker's libraries only the micro-perforation reader and the firmware packages.
    .outsideLibraries = COutsideLibraries::Only({COutsideLibraries::kUpOcr, COutsideLibraries::kUpd}),
    .registryKey = "Software\\Corvan\\SorvelApi\\HvEngine",
    // The engine never enters 13 and 16, whose names it still gives.
    .feedingStateNames = kSharedFeedingStateNames,
    .bridgeRoutes = kBridgeRoutes,
    .iqaPairWaitsForRear = true,
    // Three input buffers of 5 MB each and one pending print job of up to 256 KB.
    .buffers = {.imageBuffers = 3, .imageBufferBytes = 5u << 20, .printJobs = 1},
    // Specks of a pixel or two come out of sides acquired at 200 dpi and above, where strokes
    // are wider than the 3-pixel window; at 100 and 120 dpi they may be strokes.
    .spotNoise = {.low = {}, .middle = {.size = 3, .strength = 64}, .high = {.size = 3, .strength = 64}},
    // Sides are cut at the edges found against each row's own background, never straightened;
    // a card's side between the rows its guides hold it in at the native 300 dpi.
    .cropping = {.edges = DetectDocumentEdges, .cardTopRow = 1268, .cardBottomRow = 628, .nativeDpi = 300},
};

}  // namespace halvo
