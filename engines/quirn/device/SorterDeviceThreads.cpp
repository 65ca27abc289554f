// The device's faces for its worker threads, the lost transfer thread, its buffer manager and
// its orderly shut-down.
#include "common/EventLogger.h"
#include "pipeline/USBPollingThread.h"
#include "quirn/device/SorterDevice.h"
#include "snmp/Snmp.h"

namespace {

constexpr int32_t kShutdownTrapCode = 8;

}  // namespace

void CSorterDevice::TransferThreadLost() {
    LOG_LINE(numericSerial_, LOG_ERROR, "-TRASF thread ended");
    transferLost_ = true;
    if (status_.State() == kDeviceStateFeeding) ReportException(kDeviceErrorAcquisition, 0, 8, "Transfer thread ended");
}

void CSorterDevice::SendShutdownFailure(const char* text) {
    LOG_LINE(numericSerial_, LOG_ERROR, "-%s", text);
    SendSoftwareErrorTrap(kShutdownTrapCode, text);
}

int CSorterDevice::DeviceShutdown() {
    LOG_LINE(numericSerial_, LOG_CALL, "-DeviceShutdown()");
    int result = 1;
    int32_t snmpError = 0;
    if (snmp_) snmp_->SnmpCheckSummaryTrap(this, quirn::kTraits.snmpType, &snmpError, 1);
    shuttingDown_ = true;
    calibration_.StopCalibration();
    // Pauses of the device's threads and of the host's calls end now.
    shutdown_.Set();
    // The polling step runs its connection sequence under the document-list mutex: holding it
    // here keeps the stop from landing inside that sequence.
    bookkeeping_.Table().Lock();
    if (!workers_.EndPollingThread(1)) {
        SendShutdownFailure("EndPollingThread failed");
        result = 0;
    }
    UsbDisconnect(0, 0, 1);
    if (!EndWorkersAfterPolling()) result = 0;
    recognition_.EndContexts(numericSerial_);
    shuttingDown_ = false;
    shutdown_.Reset();
    return result;
}
