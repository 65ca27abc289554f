// The Tavik engine's row: linked into libTkEngine.so. The Tavik scanner is the page scanner
// without the automatic document feeder, under product identifier 0x0020, with three input
// buffers.
#include "page/family/EngineRow.h"
#include "page/family/PageTraits.h"
#include "page/flash/PageFirmwareUpdate.h"
#include "page/images/PageBuffers.h"
#include "page/protocol/PageFlash.h"
#include "page/protocol/PageStatusBits.h"
#include "tavik/family/TavikRegistry.h"

namespace page {

namespace {

constexpr uint16_t kTavikProductId = 0x0020;

// The update asks by its ask flag alone: at connection after five beeps and a box that only
// tells, for UPDATEFLASH not at all.
const FirmwareUpdateStyle kTavikUpdateStyle{
    .confirmedBySetting = false,
    .caption = "Tavik CRITICAL OPERATION",
    .askText =
        "Firmware upgrade from ver. %08X to ver. %08X\n\nThe Tavik software is going to run a CRITICAL "
        "operation on the device.\n\nDO NOT ABSOLUTELY POWER OFF THE DEVICE, PLEASE.\n\nPlease, wait for "
        "the light on the Tavik to become yellow again.\n",
    .doneText = nullptr,
    .upToDateLine = "-The firmware is up to date (Fw ver. 0x%08x)",
    .upToDateLineAlways = true,
    .notUpToDateLine = nullptr,
    .updatedLine = "-FLASH upgrade successfull!",
    .failedLine = "-FLASH test failed",
    .comparedLine = "-FLASH update successfull!",
};

}  // namespace

const EngineRow& Row() {
    // Made on first use: the shared row belongs to other units.
    static const EngineRow row = [] {
        FamilyTraits t = SharedTraits();
        t.engineName = "TkEngine";
        t.productName = "TK";
        t.snmpType = 5;
        t.usb.productId = kTavikProductId;
        t.registryKey = "Software\\Corvan\\SorvelApi\\TkEngine";
        // Three 76 MB input buffers and one print job.
        t.buffers = kBufferLayout;
        t.buffers.imageBuffers = 3;
        return EngineRow{
            .family = t,
            .displayName = "Tavik",
            .versionLabel = "Tavik Engine",
            .callbackTag = "TK",
            .oneInstanceMutex = "__Tavik_OneInstanceTest__",
            .snmpName = "TkEngine",
            .threadFamily = "TK",
            .registryTable = &tavik::kRegistryTable,
            .photocells = 9,
            .reportedPhotocells = 8,
            .maxRecordIndex = 26,
            .historicalRows = 39,
            .sorterErrorPendingText =
                "Device Error: Sorter Error Pending - Photocells Callibration Failure or Jam Document",
            .adf = false,
            .frankedFrontAlone = true,
            .pageSidesMirrored = true,
            .cardsWithoutMicrOrPrinting = true,
            .typeOcrRefusal = "MICR+OCR needs OCR libraries.",
            .requiredFirmware = kTavikCarriedFlash.firmwareVersion,
            .update = &kTavikUpdateStyle,
            .features = {.deviceKind = 4, .franking = true},
            // The document level from the left half at 20 %, the bands from S/4, the left probes
            // from column 0, no borders line.
            .pageSearch = {.levelFromLeftHalf = true,
                           .thresholdPercent = 20,
                           .bandsAtQuarters = true,
                           .leftFromColumn0 = true,
                           .logBorders = false},
            .trackPhotocells = kPhotocellTrack | kPhotocellTavikExit,
            .dataFolderFamily = 4,
            .needsCorvanOcr = true,
        };
    }();
    return row;
}

}  // namespace page
