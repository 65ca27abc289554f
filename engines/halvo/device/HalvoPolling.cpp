// The Halvo device's polling step.
#include "halvo/device/HalvoPolling.h"

#include "common/EventLogger.h"
#include "device/ConnectionDevice.h"
#include "device/DeviceState.h"
#include "device/ErrorCodes.h"
#include "halvo/device/HalvoConnectionDevice.h"
#include "halvo/protocol/HalvoCommands.h"
#include "pipeline/BridgeThread.h"
#include "platform/clock.h"
#include "transport/DeviceTransport.h"

namespace {

constexpr int32_t kTrapFlashParameters = 23;
constexpr DWORD kAfterFlashFailureMs = 5000;
constexpr DWORD kResumeSettleMs = 1000;
constexpr DWORD kResumeRebootMs = 10000;

}  // namespace

CConnectionPolling::Sequence CHalvoPolling::StartUp() {
    IConnectionDevice& d = device_;
    const uint32_t tag = d.LogSerial();
    // A board that ran its boot loader, or whose firmware was written, reboots: the
    // connection is made anew.
    if (d.CheckForUpgrades()) {
        d.UsbDisconnect(0, 0, 1);
        d.ClearStatusWord();
        return Sequence::Restart;
    }
    halvo_.Commands().EnableFeeder(0);
    d.SendDeviceFlags(nullptr, 0, 1, 1);
    const bool registered = RegisterWithSnmp();
    const bool flashRead = halvo_.LoadParametersFromFlash() != 0;
    halvo_.ReadHistoricalData();
    if (!flashRead) {
        d.SetDeviceError(kDeviceErrorSorterCommunication, __LINE__);
        d.PostBridgeEvent(CBridgeThread::kException, 0,
                          reinterpret_cast<void*>(uintptr_t{kDeviceErrorSorterCommunication}));
        d.UsbDisconnect(0, 0, 1);
        Sleep(kAfterFlashFailureMs);
        LOG_LINE(tag, LOG_ERROR, "-FPGA Programming failed");
        d.SendDeviceErrorTrap(kTrapFlashParameters, "FPGA Programming failed");
        return Sequence::Finished;
    }
    halvo_.ReadPrinterRecord();
    if (registered) d.SnmpSendDeviceReport(kReportPhotocells);
    if (halvo_.LocksOldFirmware() && FirmwareBelowMinimum()) {
        LockForFirmware();
    } else {
        d.ResetStartUpResolutions();
        halvo_.MiniUploadCISValues();
        d.SelectTrainingSet(d.MicrHeadId());
        d.CheckAutoCalibration();
        d.SetDeviceState(kDeviceStateChangeParameters, __LINE__, 1);
        LOG_LINE(tag, LOG_MESS, "-State : DeviceChangeParameters");
    }
    return Announce();
}

void CHalvoPolling::PrepareResume() {
    IConnectionDevice& d = device_;
    if (!d.UsbConnect()) return;
    d.SetConnected(true);
    Sleep(kResumeSettleMs);
    LOG_LINE(d.LogSerial(), LOG_TRACE, "-Resume RebootBoard (Ret %u)", halvo_.Commands().RebootBoard());
    Sleep(kResumeSettleMs);
    d.UsbDisconnect(1, 0, 1);
    Sleep(kResumeRebootMs);
}

void CHalvoPolling::CheckIdleStatus(uint32_t) { CheckCartridge(); }

bool CHalvoPolling::HoldsLostScanner(uint64_t elapsedMs) {
    return device_.Transport().IsScannerAttached() && elapsedMs <= kDisconnectionGraceMs;
}
