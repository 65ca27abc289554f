// The page scanner's feeding step.
#include "page/feeding/PageFeedingStep.h"

#include "common/EventLogger.h"
#include "device/DeviceState.h"
#include "device/DocTypeParameters.h"
#include "device/ErrorCodes.h"
#include "device/FeedingDevice.h"
#include "device/FeedingStateMachine.h"
#include "halvo/feeding/HalvoFeedingDevice.h"
#include "page/family/EngineRow.h"
#include "page/protocol/PageStatusBits.h"

namespace page {

// Fills in what the shared feeding step leaves to the scanner family. Row() supplies the engine's
// facts, so jam error 10 becomes code 13 where the row has a feeder and 1 elsewhere, while codes
// not listed here fall through to the branch's table. The overrides read the current status word
// through Bit(), and adfSeen_ is shared with the device's status reads, which set it.
int32_t CPageFeedingStep::PagePaperErrorCode(uint8_t error) {
    switch (error) {
        case 7: return 5;
        case 8: return 12;
        case 9: return 9;
        // The automatic document feeder's jam has its own code where the scanners have one.
        case 10: return Row().adf ? 13 : 1;
        default: return HalvoPaperErrorCode(error);
    }
}

ThrottleLimits CPageFeedingStep::PageLimits() {
    ThrottleLimits limits = BranchLimits();
    limits.busyImageBuffers = static_cast<int>(Row().family.buffers.imageBuffers);
    return limits;
}

bool CPageFeedingStep::FamilyStatusStops() {
    // The exchange runs only when the bit is clear, and it clears the flag in the same step, so a
    // second status word without the bit finds false and raises nothing.
    if (Bit(kStatusAdf) || !adfSeen_.exchange(false)) return false;
    IFeedingDevice& core = Device().Core();
    LOG_LINE(core.LogSerial(), LOG_ERROR, "-Feeding ADF lost");
    SetState(kFeedStopFeeding, __LINE__);
    core.ReportException(kDeviceErrorSorterErrorPending, 0, -1, nullptr);
    return true;
}

uint32_t CPageFeedingStep::FedDocumentType(uint32_t feederType) {
    if (!Bit(kStatusPage)) return feederType;
    LOG_LINE(Device().Core().LogSerial(), LOG_MESS, "-Feeding ID %u DocType Page", Device().Feeding().currentId.load());
    return kDocTypePage;
}

}  // namespace page
