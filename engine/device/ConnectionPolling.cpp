// The polling step: connection sequence, status polling, loss of the scanner and resume.
#include "device/ConnectionPolling.h"

#include <cstdio>

#include "common/EventLogger.h"
#include "common/OsPwrMsgWindow.h"
#include "device/ConnectionDevice.h"
#include "device/DeviceState.h"
#include "device/ErrorCodes.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "framework/FamilyTraits.h"
#include "print/FeedingPrinter.h"
#include "settings/RegistryParams.h"
#include "snmp/Snmp.h"
#include "transport/DeviceTransport.h"

namespace {

constexpr uint32_t kTimeoutTraps = 3;
constexpr int32_t kTrapConnection = 2;
constexpr int32_t kTrapFirmware = 16;
constexpr int32_t kBridgeConnected = 3;
constexpr int32_t kBridgeException = 13;
constexpr int kAfterResumePeriodMs = 30000;
constexpr DWORD kStopWaitMs = 100;
constexpr uint64_t kConnectionWindowMs = 1000;
constexpr DWORD kAfterDisconnectMs = 500;
constexpr uint64_t kCartridgeCheckMs = 3600000;
constexpr uint32_t kResumeAttempts = 10;
constexpr DWORD kResumeSettleMs = 500;
constexpr DWORD kResumeProbeMs = 1000;
constexpr DWORD kResumeRetryMs = 5000;

}  // namespace

// The connection and polling state machine, one step per polling period:
//
//   not connected  --UsbConnect and the start-up reads-->  connected (ChangeParameters, or
//                   Locked when the firmware is too old or DEVICE_DATA is not plausible; the
//                   host gets "connected")
//   not connected  --no scanner for more than a second-->  not connected, one timeout counted
//                   (exception 29 to the host; with ConnectionAttempts set, trying stops after
//                   that many timeouts in a row)
//   connected      --a status read or a feeding step fails-->  CheckUSBFailureReason:
//                     system suspended: scanner let go  -->  suspended
//                     otherwise                          -->  disconnection detected
//   disconnection detected  --5 s later-->  not connected (the host gets "disconnected")
//   suspended      --system resumed, bus back, scanner probed-->  not connected, next try 30 s later
//   connected, state Feeding: the feeding step runs in place of the status poll.
int CConnectionPolling::Step() {
    if (suspended_) return Resume();
    if (disconnectionDetected_) return FinishDisconnection();
    if (device_.IsConnected()) return PollConnected();
    return Connect();
}

int CConnectionPolling::Resume() {
    IConnectionDevice& d = device_;
    COsPwrMsgWindow* power = d.PowerWindow();
    const bool busOpen = d.Transport().IsPathOpen();
    if ((power && power->GetOsSuspended(__FILE__, __LINE__)) || !busOpen) return 0;
    const uint32_t tag = d.LogSerial();
    LOG_LINE(tag, LOG_TRACE, "------- Resume detected ------");
    PrepareResume();
    bool probed = false;
    uint32_t attempt = 0;
    while (attempt < kResumeAttempts && !probed) {
        ++attempt;
        LOG_LINE(tag, LOG_TRACE, "-Resume connection attempt %u - Begin", attempt);
        if (d.UsbConnect()) {
            d.SetConnected(true);
            Sleep(kResumeProbeMs);
            probed = d.ReadSorterStatus(__LINE__) != 0;
            LOG_LINE(tag, LOG_TRACE, "-Resume ReadStatus (Ret %u)", probed ? 1 : 0);
            Sleep(kResumeProbeMs);
            d.UsbDisconnect(1, 0, 1);
        }
        LOG_LINE(tag, LOG_TRACE, "-Resume connection attempt %u - End", attempt);
        if (!probed) Sleep(kResumeRetryMs);
    }
    d.SetDeviceState(kDeviceStateStartingUp, __LINE__, 1);
    LOG_LINE(tag, LOG_TRACE, "------- Resume disconnect ------");
    d.SetConnected(true);
    d.UsbDisconnect(0, 0, probed ? 0 : 1);
    d.SetPollingPeriod(kAfterResumePeriodMs);
    LOG_LINE(tag, LOG_TRACE, "------- Resume completed (%s, %u, %u) ------", d.SerialNumber(), probed ? 1 : 0, attempt);
    suspended_ = false;
    if (power && d.PollingPowerSlot() >= 0) power->SetThreadSuspensionComplete(d.PollingPowerSlot(), 0);
    return 0;
}

// The waits of the resume go through the clock: a spin would hold the polling thread's
// processor and never pass in virtual time.
void CConnectionPolling::PrepareResume() { Sleep(kResumeSettleMs); }

bool CConnectionPolling::HoldsLostScanner(uint64_t elapsedMs) {
    return (device_.Transport().IsScannerAttached() || device_.IsConnected()) && elapsedMs <= kDisconnectionGraceMs;
}

int CConnectionPolling::FinishDisconnection() {
    IConnectionDevice& d = device_;
    const uint64_t elapsed = platform::NowMs() - disconnectionStamp_;
    if (HoldsLostScanner(elapsed)) return 0;
    d.UsbDisconnect(0, 0, 1);
    LOG_LINE(d.LogSerial(), LOG_TRACE, "-UsbDisconnect after %.1f ms", static_cast<double>(elapsed));
    Sleep(kAfterDisconnectMs);
    disconnectionDetected_ = false;
    disconnectionStamp_ = 0;
    return 0;
}

void CConnectionPolling::CheckUSBFailureReason() {
    IConnectionDevice& d = device_;
    const uint32_t tag = d.LogSerial();
    d.SetDeviceState(kDeviceStateStartingUp, __LINE__, 1);
    LOG_LINE(tag, LOG_MESS, "-State : DeviceStartingUp");
    COsPwrMsgWindow* power = d.PowerWindow();
    if (power && power->GetOsSuspended(__FILE__, __LINE__)) {
        d.UsbDisconnect(1, 0, 1);
        LOG_LINE(tag, LOG_TRACE, "-Suspension detected");
        suspended_ = true;
        if (d.PollingPowerSlot() >= 0) power->SetThreadSuspensionComplete(d.PollingPowerSlot(), 1);
        return;
    }
    LOG_LINE(tag, LOG_TRACE, "-Device disconnected");
    disconnectionDetected_ = true;
    disconnectionStamp_ = platform::NowMs();
}

int CConnectionPolling::PollConnected() {
    IConnectionDevice& d = device_;
    const uint32_t tag = d.LogSerial();
    COsPwrMsgWindow* power = d.PowerWindow();
    const int slot = d.PollingPowerSlot();
    if (power && power->GetOsSuspended("CSorterDevice::PollingUSB", __LINE__)) {
        CheckUSBFailureReason();
        return 1;
    }
    if (power && power->GetOsShutdownRequested(__FILE__, __LINE__) && !power->GetThreadShutdownComplete(slot)) {
        LOG_LINE(tag, LOG_TRACE, "-PollingUSB(%s): force a device disconnect due to shutdown request",
                 d.Traits().productName);
        d.HostDisconnection(1);
        power->SetThreadShutdownComplete(slot, 1);
        return 1;
    }
    if (d.GetDeviceState() == kDeviceStateFeeding) {
        // FEEDING HOOK: while the device is Feeding, the feeding state machine's step runs here
        // in place of the status poll; 0 from it means the scanner stopped answering.
        if (!d.FeedingUSB()) {
            d.SendDeviceFlags(nullptr, 0, 1, 1);
            CheckUSBFailureReason();
        }
        return 0;
    }
    if (!d.ReadSorterStatus(__LINE__)) {
        CheckUSBFailureReason();
        return 0;
    }
    const uint32_t status = d.StatusWord();
    CheckIdleStatus(status);
    if (status != previousStatus_) {
        LOG_LINE(tag, LOG_MESS, "-Device Status=0x%08X", status);
        previousStatus_ = status;
    }
    return 0;
}

void CConnectionPolling::CheckIdleStatus(uint32_t status) {
    ReadSorterErrorWhileIdle(status);
    CheckCartridge();
    if (device_.HasMaintenanceStation()) device_.HeadService().OnPoll(status);
}

void CConnectionPolling::ReadSorterErrorWhileIdle(uint32_t status) {
    IConnectionDevice& d = device_;
    if (d.SorterErrorWord() != 0) return;
    const StatusSignals& signals = d.Traits().status;
    if (status & signals.liftError) {
        if (d.ReadSorterError(__LINE__) && d.SorterErrorWord() != 0)
            d.SetDeviceError(kDeviceErrorPrinterMovement, __LINE__);
    } else if (status & signals.sorterError) {
        if (d.ReadSorterError(__LINE__) && d.SorterErrorWord() != 0)
            d.SetDeviceError(kDeviceErrorSorterErrorPending, __LINE__);
    }
}

// Once an hour: the ink-jet drops of a printer that counts them against its cartridge's limit.
void CConnectionPolling::CheckCartridge() {
    IConnectionDevice& d = device_;
    const uint64_t now = platform::NowMs();
    if (cartridgeChecked_ && now - lastCartridgeCheck_ < kCartridgeCheckMs) return;
    cartridgeChecked_ = true;
    lastCartridgeCheck_ = now;
    const uint32_t threshold = d.CartridgeDropLimit();
    if (threshold == 0) return;
    uint32_t drops = 0;
    if (!d.ReadCartridgeDrops(&drops)) return;
    LOG_LINE(d.LogSerial(), LOG_MESS, "-Printer Cartridge Trap (Current %u, Th %u)", drops, threshold);
    int32_t error = 0;
    if (drops >= threshold && d.Snmp())
        d.Snmp()->SnmpSendPrinterCartridgeEmptyTrap(&d.SnmpSubject(), d.Traits().snmpType, drops,
                                                    static_cast<int32_t>(threshold), &error);
}

int CConnectionPolling::Connect() {
    IConnectionDevice& d = device_;
    const uint32_t tag = d.LogSerial();
    // The sequence holds the document-list mutex so that a shut-down never lands inside it.
    d.LockDocuments();
    if (d.WaitForPollingStop(kStopWaitMs)) {
        LOG_LINE(tag, LOG_TRACE, "--------- Polling quit detected because of a Shutdown call --------");
        d.UnlockDocuments();
        return 1;
    }
    LOG_LINE(tag, LOG_TRACE, "--------- START CONNECTION --------");
    const DWORD limit = d.RegistrySettings() ? d.RegistrySettings()->ConnectionAttempts.load() : 0;
    for (uint32_t restarts = 0; limit == 0 || attempts_ < limit;) {
        if (firstFailureTick_ == 0) firstFailureTick_ = platform::NowMs();
        d.ResetStatusReads();
        if (!d.UsbConnect()) {
            CountTimeout();
            break;
        }
        d.SetPollingPeriod(d.Traits().connectedPollingMs);
        d.SetConnected(true);
        attempts_ = 0;
        firstFailureTick_ = 0;
        d.SetDeviceState(kDeviceStateStartingUp, __LINE__, 1);
        d.ReadFwVersion();
        if (StartUp() == Sequence::Finished) break;
        if (++restarts > kMaxSequenceRestarts) {
            LOG_LINE(tag, LOG_ERROR, "-Start-up sequence begun %u times in one step: the connection is given up",
                     restarts);
            break;
        }
    }
    LOG_LINE(tag, LOG_TRACE, "--------- END CONNECTION --------");
    d.UnlockDocuments();
    return 0;
}

void CConnectionPolling::CountTimeout() {
    IConnectionDevice& d = device_;
    const uint64_t now = platform::NowMs();
    if (now - firstFailureTick_ <= kConnectionWindowMs) return;
    ++attempts_;
    d.ClearSorterError();
    d.SetDeviceError(kDeviceErrorUsbConnectionTimeout, __LINE__);
    LOG_LINE(d.LogSerial(), LOG_ERROR, "-Connection attempt timeout (# %u)", attempts_);
    char text[64];
    std::snprintf(text, sizeof text, "Connection attempt timeout (# %u)", attempts_);
    if (attempts_ <= kTimeoutTraps) {
        d.SetDeviceState(kDeviceStateShutDown, __LINE__, 1);
        d.SetDeviceState(kDeviceStateStartingUp, __LINE__, 1);
        d.SendDeviceErrorTrap(kTrapConnection, text);
    }
    d.PostBridgeEvent(kBridgeException, 0, reinterpret_cast<void*>(uintptr_t{kDeviceErrorUsbConnectionTimeout}));
    firstFailureTick_ = now;
}

// A scanner this library cannot drive stays connected, Locked, with device error 34; the host
// hears of it as an exception, the SNMP agent by a device-error report with `text`.
void CConnectionPolling::Lock(const char* text) {
    IConnectionDevice& d = device_;
    d.SendDeviceErrorTrap(kTrapFirmware, text);
    d.SetDeviceError(kDeviceErrorFirmwareNotCompatible, __LINE__);
    d.PostBridgeEvent(kBridgeException, 0, reinterpret_cast<void*>(uintptr_t{kDeviceErrorFirmwareNotCompatible}));
    d.SetDeviceState(kDeviceStateLocked, __LINE__, 1);
}

CConnectionPolling::Sequence CConnectionPolling::StartUp() {
    IConnectionDevice& d = device_;
    const uint32_t tag = d.LogSerial();
    const FamilyTraits& family = d.Traits();
    if (!d.ReadFpgaVersion()) {
        d.UsbDisconnect(0, 0, 1);
        d.ClearStatusWord();
        return Sequence::Restart;
    }
    d.ReadBoardInformation();
    const bool described = d.ReadDeviceConfiguration() != 0;
    if (!d.ReadCISTypes()) LOG_LINE(tag, LOG_ERROR, "-Error getting CIS types from device");
    if (upgradeReboots_ >= kMaxUpgradeReboots) {
        LOG_LINE(tag, LOG_ERROR, "-CheckForUpgrades not asked: the scanner rebooted %u times without starting up",
                 upgradeReboots_);
    } else if (d.CheckForUpgrades()) {
        ++upgradeReboots_;
        d.UsbDisconnect(0, 0, 1);
        d.ClearStatusWord();
        return Sequence::Restart;
    }
    upgradeReboots_ = 0;

    if (RegisterWithSnmp()) d.SnmpSendDeviceReport(kReportPhotocells);

    if (FirmwareBelowMinimum()) {
        LockForFirmware();
    } else if (!described) {
        // A scanner whose DEVICE_DATA cannot be read or trusted is not driven on guesses.
        LOG_LINE(tag, LOG_ERROR, "-The scanner's DEVICE_DATA describes no scanner this library drives");
        Lock("DEVICE_DATA not valid");
    } else {
        d.ResetStartUpResolutions();
        d.SelectTrainingSet(d.MicrHeadId());
        d.ReadSorterStatus(__LINE__);
        if (d.StatusWord() & family.status.sorterError) {
            d.ReadSorterError(__LINE__);
            const uint32_t error = d.SorterErrorWord();
            if ((error & 0xFFFF0000) == kSorterErrorSensorRecalibration && d.ReadSorterStatus(__LINE__) &&
                !(d.StatusWord() & family.status.sorterError)) {
                d.ClearSorterError();
                LOG_LINE(tag, LOG_MESS, "-SorterError reset -> 0x%08x", error);
            }
            if (d.SorterErrorWord() != 0) d.SetDeviceError(kDeviceErrorSorterErrorPending, __LINE__);
        }
        // The printer's maintenance and warming come before the ready state: a host that goes on
        // line at once would otherwise wait behind them.
        if (d.HasMultiLinePrinter()) d.HeadService().OnConnect(d.StatusWord());
        d.GetCardReverseAcquisition();
        d.CheckAutoCalibration();
        d.SetDeviceState(kDeviceStateChangeParameters, __LINE__, 1);
        LOG_LINE(tag, LOG_MESS, "-State : DeviceChangeParameters");
    }
    return Announce();
}

bool CConnectionPolling::RegisterWithSnmp() {
    IConnectionDevice& d = device_;
    const uint32_t tag = d.LogSerial();
    const FamilyTraits& family = d.Traits();
    CSnmp* snmp = d.Snmp();
    if (!snmp || !snmp->IsStarted()) return false;
    if (!d.IsSnmpRegistered())
        d.SetSnmpRegistered(snmp->ConnectDeviceToAgent(family.engineName, family.snmpType, d.LogSerial()) != 0);
    else LOG_LINE(tag, LOG_MESS, "-CSorterDevice::PollingUSB: device already registered to the Snmp Client");
    LOG_LINE(tag, LOG_MESS, "-CSorterDevice::PollingUSB... %s,%d", family.engineName,
             static_cast<int>(family.snmpType));
    return d.IsSnmpRegistered();
}

bool CConnectionPolling::FirmwareBelowMinimum() const {
    return device_.FirmwareVersion() < device_.Traits().minimumFirmware;
}

void CConnectionPolling::LockForFirmware() {
    IConnectionDevice& d = device_;
    const FamilyTraits& family = d.Traits();
    char text[96];
    std::snprintf(text, sizeof text, "This library requires the %s Fw ver. %X (Current is %X)", family.productName,
                  family.minimumFirmware, d.FirmwareVersion());
    LOG_LINE(d.LogSerial(), LOG_ERROR, "-%s!!", text);
    Lock(text);
}

CConnectionPolling::Sequence CConnectionPolling::Announce() {
    IConnectionDevice& d = device_;
    const uint32_t tag = d.LogSerial();
    const FamilyTraits& family = d.Traits();
    if (d.IsShuttingDown()) {
        d.UsbDisconnect(1, 0, 1);
        LOG_LINE(tag, LOG_EVENT, "--------- DEVICE IS SHUTTINGDOWN --------");
        return Sequence::Finished;
    }
    d.PostBridgeEvent(kBridgeConnected, 0, nullptr);
    LOG_LINE(tag, LOG_EVENT, "-SORTER_CONNECTED");
    d.TraceFwLogInfo();
    if (d.StatusWord() & family.status.liftError) {
        d.ReadSorterError(__LINE__);
        d.SignalException(kDeviceErrorPrinterMovement, 0, -1, nullptr);
    }
    return Sequence::Finished;
}
