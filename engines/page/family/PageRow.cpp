// The page-scanner engine's row: linked into libLxA4Engine.so.
#include "page/family/EngineRow.h"
#include "page/family/PageRegistry.h"
#include "page/family/PageTraits.h"
#include "page/flash/PageFirmwareUpdate.h"
#include "page/images/PageBuffers.h"
#include "page/protocol/PageFlash.h"
#include "page/protocol/PageStatusBits.h"

namespace page {

const EngineRow& Row() {
    // Made on first use: the shared row belongs to other units.
    static const EngineRow row = [] {
        FamilyTraits t = SharedTraits();
        t.engineName = "LxA4Engine";
        t.productName = "LX-A4Pg";
        t.snmpType = 6;
        t.registryKey = "Software\\Corvan\\SorvelApi\\LxA4Engine";
        // Two 76 MB input buffers, for a 600-dpi side each, and one print job.
        t.buffers = kBufferLayout;
        // Documents from 1.75 times the resolution wide are kept (525 pixels at 300 dpi).
        t.cropping.minimumWidthHundredths = 175;
        return EngineRow{
            .family = t,
            .displayName = "Lorix Page Scanner Extension",
            .versionLabel = "Lorix Page Scanner Extension Engine",
            .callbackTag = "LXA4",
            .oneInstanceMutex = "__LX-A4Pg_OneInstanceTest__",
            .snmpName = "LXA4Engine",
            .threadFamily = "A4",
            .registryTable = &kRegistryTable,
            .photocells = 9,
            .reportedPhotocells = 5,
            .maxRecordIndex = 27,
            .historicalRows = 40,
            .sorterErrorPendingText =
                "Device Error: Sorter Error Pending - Photocells Callibration Failure, Jam "
                "Document or Auto Feeder Unrecoverable Error",
            .adf = true,
            .frankedFrontAlone = false,
            .pageSidesMirrored = false,
            .cardsWithoutMicrOrPrinting = false,
            .requiredFirmware = kRequiredFirmware,
            .update = &kPageUpdateStyle,
            .features = {.deviceKind = 5, .franking = false},
            .pageSearch = {},
            .trackPhotocells = kPhotocellTrack,
            .dataFolderFamily = 5,
            .toneTable = true,
            .needsCorvanOcr = false,
        };
    }();
    return row;
}

}  // namespace page
