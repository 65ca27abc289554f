// The device's exceptions for the host, the pockets in use and full, the pocket the host gives
// for the feeding machine, the documents the scanner reports in their pockets and the wait for
// its free channels.
#include <cstdio>

#include "common/EventLogger.h"
#include "quirn/device/SorterDevice.h"
#include "pipeline/BridgeThread.h"
#include "platform/clock.h"
#include "quirn/protocol/StatusBits.h"
#include "settings/RegistryParams.h"
#include "transport/MutexHold.h"

void CSorterDevice::ReportException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) {
    LOG_LINE(numericSerial_, LOG_EVENT, "-Start ReportException %u for ID %u", code, documentId);
    if (code == kDeviceErrorSorterErrorPending || code == kDeviceErrorPrinterMovement) ReadSorterError(__LINE__);
    feeding_.stopRequest = true;
    SetDeviceError(code, __LINE__);
    PostException(code, documentId);
    if (trapType != -1) SendDeviceErrorTrap(trapType, text ? text : "");
    LOG_LINE(numericSerial_, LOG_EVENT, "-End ReportException %u for ID %u", code, documentId);
}

void CSorterDevice::SignalException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SignalException (%u, %u)", code, documentId);
    SetDeviceError(code, __LINE__);
    if (!HoldException(code, documentId)) PostException(code, documentId);
    if (trapType != -1) SendDeviceErrorTrap(trapType, text ? text : "");
}

void CSorterDevice::PostException(uint32_t code, uint32_t documentId) {
    if (documentId && !bookkeeping_.Ends().End(documentId)) {
        LOG_LINE(numericSerial_, LOG_WARN, "-Exception %u: ID %u has ended already, the exception names none", code,
                 documentId);
        documentId = 0;
    }
    PostBridgeEvent(CBridgeThread::kException, documentId, reinterpret_cast<void*>(uintptr_t{code}));
}

bool CSorterDevice::HoldException(uint32_t code, uint32_t documentId) {
    if (!documentId || bookkeeping_.Ends().Ended(documentId)) return false;
    CDocumentTable::Hold hold(bookkeeping_.Table());
    DocumentRecord* r = hold.Find(documentId);
    if (!r) return false;
    if (!r->heldException) r->heldException = code;
    LOG_LINE(numericSerial_, LOG_MESS, "-Exception %u held for the end of ID %u", code, documentId);
    return true;
}

void CSorterDevice::ReportMagneticException(uint32_t documentId) {
    char text[48];
    std::snprintf(text, sizeof text, "MICR Exception ID %u", documentId);
    feeding_.micrExceptionId = documentId;
    feeding_.micrException = true;
    ReportException(kDeviceErrorMicr, documentId, 9, text);
    LOG_LINE(numericSerial_, LOG_ERROR, "-MICR Exception ID %u", documentId);
}

void CSorterDevice::RaiseException(uint32_t code, int32_t trapType, const char* text) {
    ReportException(code, 0, trapType, text);
}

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
