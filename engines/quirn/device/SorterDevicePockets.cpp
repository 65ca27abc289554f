// The device's full-pocket exception, the pockets in use and full, the documents the scanner
// reports in their pockets and the wait for its free channels.
#include <cstdio>

#include "common/EventLogger.h"
#include "quirn/device/SorterDevice.h"
#include "pipeline/BridgeThread.h"
#include "platform/clock.h"
#include "quirn/protocol/StatusBits.h"
#include "settings/RegistryParams.h"
#include "transport/MutexHold.h"

void CSorterDevice::ReportFullPocket() {
    if (services_.params && services_.params->DisableFullPocketAutoStop)
        SignalException(kDeviceErrorFullPocket, 0, -1, nullptr);
    else ReportException(kDeviceErrorFullPocket, 0, -1, nullptr);
}

int CSorterDevice::SetMaxPocket(uint32_t pocket) {
    pocket &= 0xFF;
    LOG_LINE(numericSerial_, LOG_CALL, "-SetMaxPocket(%d)", static_cast<int>(pocket));
    const uint32_t pockets = Configuration().pockets;
    if (pocket >= 1 && pocket <= pockets) {
        maxPocket_ = pocket;
        LOG_LINE(numericSerial_, LOG_MESS, "-Max Pocket : %d", static_cast<int>(pocket));
        return 1;
    }
    SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
    char text[64];
    std::snprintf(text, sizeof text, "SetMaxPocket(%u > %u)", pocket, pockets);
    SendDeviceErrorTrap(19, text);
    return 0;
}

int CSorterDevice::GetFullPocketStatus(uint32_t* status) {
    LOG_LINE(numericSerial_, LOG_CALL, "-GetFullPocketStatus(0x%08x)",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(status)));
    if (!status) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    if (!ReadSorterStatus(__LINE__)) return 0;
    const uint32_t word = status_.StatusWord();
    *status = (word & quirn::kStatusExceptionPocketFull) ? 2 : (word & quirn::kStatusPocketFull) ? 1 : 0;
    LOG_LINE(numericSerial_, LOG_MESS, "-FullPocket Status: %u", *status);
    return 1;
}

void CSorterDevice::HandleInPocket(int checkFeeding) {
    if (!(status_.StatusWord() & quirn::kStatusInPocket)) return;
    uint32_t id = 0;
    if (!GetEventData(5, &id, nullptr)) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-InPocket Error");
        return;
    }
    if (IsBygoneDocument(id, "InPocket") || !bookkeeping_.Pockets().DocumentInPocket(id)) return;
    TraceFwLogInfo();
    if (checkFeeding) feeding_.SetFeedingState(kFeedCheckFeeding, __LINE__);
}

// The wait has a limit of its own (a setting): a scanner that never frees its channels fails
// the wait with device error 2 instead of holding the caller for ever.
int CSorterDevice::WaitUsbChannelsFree() {
    if ((status_.StatusWord() & quirn::kStatusChannelsFree) == quirn::kStatusChannelsFree) return 1;
    const uint32_t limit = services_.params ? services_.params->ChannelWaitLimit.load() : 5000;
    const uint64_t start = platform::GetClock().NowMs();
    for (;;) {
        {
            MutexHold bulk(bulkDataMutex_);
            FakeReadBulk(20);
        }
        uint32_t free = 0;
        if (GetEventData(8, &free, nullptr) && free) return 1;
        if (platform::GetClock().NowMs() - start >= limit) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-WaitUsbChannelsFree: channels still busy after %u ms", limit);
            SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
            return 0;
        }
    }
}
