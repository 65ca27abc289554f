// The device's state, errors and status words, and their reads from the scanner.
#include "quirn/device/DeviceStatus.h"

#include "common/EventLogger.h"
#include "device/ScannerCommands.h"
#include "quirn/device/SorterErrorText.h"
#include "quirn/protocol/Requests.h"
#include "quirn/protocol/StatusBits.h"
#include "transport/MutexHold.h"

namespace {

constexpr int32_t kTrapImage = 10;

int Bit(uint32_t word, uint32_t mask) { return (word & mask) != 0 ? 1 : 0; }

}  // namespace

int CDeviceStatus::SetState(uint32_t state, int line, uint32_t deviceId, bool* changed) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "SetDeviceState(devID=%d, curr=%d, new=%d) line:%u",
             static_cast<int>(deviceId), static_cast<int>(state_.load()), static_cast<int>(state), line);
    *changed = false;
    if (state > kMaxDeviceState) return 0;
    *changed = state_.exchange(state) != state;
    return 1;
}

int CDeviceStatus::SetDeviceError(uint32_t code, int line) {
    if (code > kMaxDeviceError) {
        LOG_LINE(commands_.LogSerial(), LOG_ERROR, "SetDeviceError(): Wrong device error %d", static_cast<int>(code));
        return 0;
    }
    const uint32_t old = deviceError_.exchange(code);
    if (old != code) LOG_LINE(commands_.LogSerial(), LOG_MESS, "SetDeviceError(): %u -> %u (line:%u)", old, code, line);
    return 1;
}

void CDeviceStatus::ReportNotCalibrated(int line) {
    SetDeviceError(kDeviceErrorNotCalibrated, line);
    commands_.SendDeviceErrorTrap(kTrapImage, "The image is not calibrated");
}

int CDeviceStatus::ReadStatus(int line, uint32_t* word) {
    const uint32_t tag = commands_.LogSerial();
    const uint32_t counter = ++statusReads_;
    uint32_t status = 0;
    bool ok;
    {
        MutexHold command(commands_.CommandMutex());
        ok = commands_.VendorRequest(false, quirn::kReadStatus, counter >> 16, counter & 0xFFFF, &status, 4);
        if (ok) {
            statusWord_ = status;
            if (status != lastLoggedStatus_) {
                LOG_LINE(tag, LOG_MESS, "-Status changed : 0x%08x -> 0x%08x (%10u) line:%u", lastLoggedStatus_, status,
                         counter, line);
                lastLoggedStatus_ = status;
            }
        }
    }
    if (ok) {
        if (word) *word = status;
        return 1;
    }
    LOG_LINE(tag, LOG_ERROR, "-Status failed : 0x%08x (%10u)", counter, counter);
    SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
    return 0;
}

int CDeviceStatus::ReadSorterError(int line) {
    const uint32_t tag = commands_.LogSerial();
    uint32_t error = 0;
    if (!commands_.VendorCommand(false, quirn::kReadSorterError, 0, 0, &error, 4)) return 0;
    LOG_LINE(tag, LOG_MESS, "-ReadSorterError(): %08x (line:%u)", error, line);
    const uint32_t old = sorterError_.exchange(error);
    if (old != error)
        LOG_LINE(tag, error ? LOG_WARN : LOG_MESS, "-ReadSorterError(): changed 0x%08x -> 0x%08x (line:%u)", old, error,
                 line);
    return 1;
}

int CDeviceStatus::SorterErrorText(char* buffer, uint32_t size) const {
    return FormatSorterError(sorterError_, buffer, size);
}

void CDeviceStatus::TraceStatus() const {
    const uint32_t s = statusWord_;
    LOG_LINE(
        commands_.LogSerial(), LOG_CALL,
        "-STATUS:\nBatt %d\nIdl %d, Acq %d, Dif1 %d, Dif2 %d, Dle %d, Fed %d, Pau %d, Len %d, Dip %d\nMr %d, Fr %d, "
        "Rr %d\nLid %d, Err %d, FdErr %d\nFTO %d, Fd %d\nFPkt %d, ExPkt %d\nCalib %d\nUSB_CIS1 %d, USB_CIS2 %d, "
        "USB_MICR %d\nPrtWait %d, Lift %d, PrtDone %d\n",
        Bit(s, quirn::kStatusBattery), Bit(s, quirn::kStatusIdle), Bit(s, quirn::kStatusAcquiring),
        Bit(s, quirn::kStatusChequeFeeder), Bit(s, quirn::kStatusCardFeeder), 0, Bit(s, quirn::kStatusFed),
        Bit(s, quirn::kStatusPaused), Bit(s, quirn::kStatusLengthReady), Bit(s, quirn::kStatusInPocket),
        Bit(s, quirn::kStatusMicrReady), Bit(s, quirn::kStatusFrontReady), Bit(s, quirn::kStatusRearReady),
        Bit(s, quirn::kStatusCoverOpen), Bit(s, quirn::kStatusSorterError), Bit(s, quirn::kStatusFeedingError), 0, 0,
        Bit(s, quirn::kStatusPocketFull), Bit(s, quirn::kStatusExceptionPocketFull), Bit(s, quirn::kStatusCalibrating),
        Bit(s, quirn::kStatusFrontChannel), Bit(s, quirn::kStatusRearChannel), Bit(s, quirn::kStatusMicrChannel),
        Bit(s, quirn::kStatusPrinterWaiting), Bit(s, quirn::kStatusLiftReady), Bit(s, quirn::kStatusPrintDone));
    if (Bit(s, quirn::kStatusFrontReady))
        LOG_LINE(commands_.LogSerial(), LOG_TRACE, "-DEBUGIMAGE -> FRONT IMAGE READY");
}
