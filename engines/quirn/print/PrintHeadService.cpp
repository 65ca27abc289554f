// Head warming, purge, maintenance station and lift.
#include "quirn/print/PrintHeadService.h"

#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "device/DeviceState.h"
#include "device/ErrorCodes.h"
#include "platform/clock.h"
#include "print/InkjetDownload.h"
#include "quirn/print/PrinterCommands.h"
#include "print/PrinterStatus.h"
#include "quirn/print/PrinterUnit.h"
#include "quirn/protocol/Requests.h"
#include "quirn/protocol/StatusBits.h"
#include "settings/RegistryParams.h"
#include "transport/MutexHold.h"

namespace print {

namespace {

constexpr int32_t kEventCartridgeMaintenance = 26;
constexpr uint32_t kPurgePolls = 200;
constexpr DWORD kPurgePollMs = 10;
constexpr uint32_t kServicePolls = 250;
constexpr DWORD kServicePollMs = 100;
constexpr DWORD kLiftPollMs = 60;
constexpr uint32_t kLiftPositions = 4;
constexpr uint32_t kLiftTimedOut = 1;
constexpr uint32_t kLiftSorterError = 2;
constexpr int kWarmingDefault = 35;
constexpr uint32_t kPurgeWithoutStation = 1;  // the setting Purge1

}  // namespace

CPrintHeadService::CPrintHeadService(ScannerCommands& commands, IPrinterDevice& device, CPrinterUnit& printer,
                                     CFeedingStateMachine& feeding)
    : commands_(commands), device_(device), printer_(printer), feeding_(feeding) {
    MaintenanceSettings s;
    s.purgeCappedDrops = Setting(&RegistryParams::PurgeCappedDrops, s.purgeCappedDrops);
    s.purgeUncappedDrops = Setting(&RegistryParams::PurgeUncappedDrops, s.purgeUncappedDrops);
    s.purgeMidprintingDrops = Setting(&RegistryParams::PurgeMidprintingDrops, s.purgeMidprintingDrops);
    s.purgeUncappedTimeoutS = Setting(&RegistryParams::PurgeUncappedTimeout, s.purgeUncappedTimeoutS);
    s.purgeCappedTimeoutS = Setting(&RegistryParams::PurgeCappedTimeout, s.purgeCappedTimeoutS);
    s.purgeBatchEndTimeoutS = Setting(&RegistryParams::PurgeBatchEndTimeout, s.purgeBatchEndTimeoutS);
    s.purgeMidprintingThreshold = Setting(&RegistryParams::PurgeMidprintingThres, s.purgeMidprintingThreshold);
    s.cleanMidprintingThreshold = Setting(&RegistryParams::CleanMidprintingThres, s.cleanMidprintingThreshold);
    s.cappingIdleTimeoutS = Setting(&RegistryParams::CappingIdleTimeout, s.cappingIdleTimeoutS);
    rules_ = std::make_unique<CMaintenanceRules>(s, platform::NowMs());
}

uint32_t CPrintHeadService::Setting(std::atomic<DWORD> RegistryParams::*field, uint32_t fallback) const {
    const RegistryParams* p = device_.RegistrySettings();
    return p ? (p->*field).load() : fallback;
}

int CPrintHeadService::EnableQvtWarming(int on) {
    return commands_.VendorCommand(true, quirn::kQvtWarming, on ? 1 : 0, 0, nullptr, 0, "EnableQvtWarming") ? 1 : 0;
}

int CPrintHeadService::ReadQvtTemperature(uint8_t* buffer, uint32_t size) {
    if (!buffer || size != 4) return 0;
    std::memset(buffer, 0, size);
    char text[64];
    std::snprintf(text, sizeof text, "ReadQvtTemperature(0x%p,%u)", static_cast<void*>(buffer), size);
    return commands_.VendorCommand(false, quirn::kQvtTemperature, 0, 0, buffer, 4, text) ? 1 : 0;
}

int CPrintHeadService::SetQvtWarmingTargetTemperature(uint32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, "SetQvtWarmingTargetTemperature(%u)", value);
    return commands_.VendorCommand(true, quirn::kQvtTemperature, value & 0xFF, 0, nullptr, 0, text) ? 1 : 0;
}

int CPrintHeadService::RegulateQvtTemperature() {
    if (!printer_.Cartridge().present) return 0;
    uint8_t t[4] = {};
    if (!EnableQvtWarming(0) || !ReadQvtTemperature(t, sizeof t)) return 0;
    const uint32_t tag = commands_.LogSerial();
    LOG_LINE(tag, LOG_MESS, "-PRINTER Temps TSR=0x%02x Temp=0x%02x", t[0], t[1]);
    const int target = static_cast<int>(Setting(&RegistryParams::QVTWarmingTargetTemp, kWarmingDefault));
    const uint32_t value = WarmingTargetValue(t[0], t[1], target);
    LOG_LINE(tag, LOG_MESS,
             "-PRINTER Temperature %.0f \xC2\xB0"
             "C, Target=0x%04x (0x%02x)",
             HeadTemperature(t[1]), value, t[0]);
    if (value >= 256) return 0;
    return SetQvtWarmingTargetTemperature(value);
}

int CPrintHeadService::PurgePrinterCommand(uint32_t value) {
    const uint32_t tag = commands_.LogSerial();
    LOG_LINE(tag, LOG_CALL, "-PurgePrinterCommand(%u)", value);
    if (!FirmwareHasPurge(commands_.FirmwareVersion())) {
        LOG_LINE(tag, LOG_ERROR, "-PurgePrinterCommand: FW does not support this command");
        return 0;
    }
    int result = 0;
    {
        // The purge keeps the scanner to itself until its done bit shows.
        MutexHold command(commands_.CommandMutex());
        if (commands_.VendorCommand(true, quirn::kPurgePrinter, value, 0, nullptr, 0, "PurgePrinterCommand")) {
            for (uint32_t poll = 1; poll < kPurgePolls; ++poll) {
                if (!commands_.PauseUnlessShutDown(kPurgePollMs)) break;
                uint32_t status = 0;
                if (!commands_.ReadSorterStatus(__LINE__, &status)) break;
                if (status & quirn::kStatusPurgeDone) {
                    result = 1;
                    break;
                }
            }
        }
    }
    LOG_LINE(tag, LOG_RETURN, "-PurgePrinterCommand End(%u)", result);
    return result;
}

int CPrintHeadService::PurgePrinter(uint32_t index) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-PurgePrinter(%u)", index);
    static constexpr std::atomic<DWORD> RegistryParams::*kPurges[] = {&RegistryParams::Purge0, &RegistryParams::Purge1,
                                                                      &RegistryParams::Purge2, &RegistryParams::Purge3,
                                                                      &RegistryParams::Purge4};
    static constexpr uint32_t kDefaults[] = {1, 15, 200, 400, 1};
    if (index >= std::size(kPurges)) return 0;
    return PurgePrinterCommand(Setting(kPurges[index], kDefaults[index]) & 0xFFFF);
}

bool CPrintHeadService::CartridgeIdValid() {
    int valid = 0;
    uint32_t identifier = 0;
    printer_.GetCartridgeInfo(&valid, &identifier);
    return valid != 0;
}

int CPrintHeadService::RequestMaintenanceCartridge(uint32_t type, uint32_t value, bool deferred) {
    const uint32_t tag = commands_.LogSerial();
    LOG_LINE(tag, LOG_CALL, "-RequestMaintenanceCartridge: requested service(%u, %u, %d)", type, value,
             deferred ? 1 : 0);
    const uint32_t firmware = commands_.FirmwareVersion();
    if (!FirmwareHasMaintenance(firmware)) {
        LOG_LINE(tag, LOG_ERROR, "-RequestMaintenanceCartridge: FW does not support this command");
        return 0;
    }
    const uint32_t s = device_.StatusWord();
    char bits[48];
    int at = 0;
    for (int bit = 31; bit >= 0; --bit) {
        bits[at++] = (s >> bit & 1) ? '1' : '0';
        if (bit % 4 == 0 && bit) bits[at++] = ' ';
    }
    bits[at] = '\0';
    LOG_LINE(tag, LOG_MESS, "-RequestMaintenanceCartridge: SorterStatus %s", bits);
    if (deferred) {
        if (type == kServicePurge) deferredDrops_ = value;
        pending_ = true;
        LOG_LINE(tag, LOG_MESS, "-RequestMaintenanceCartridge: Send CARTRIDGE_MAINTENANCE_REQUEST Bridge Event");
        device_.PostBridgeEvent(kEventCartridgeMaintenance, feeding_.currentId.load(),
                                reinterpret_cast<void*>(static_cast<uintptr_t>(type)));
        return 0;
    }
    if (s & quirn::kStatusCoverOpen) {
        LOG_LINE(tag, LOG_ERROR, "-RequestMaintenanceCartridge: Skipped due to cover open");
        commands_.SetDeviceError(kDeviceErrorCoverOpened, __LINE__);
        return 0;
    }
    pending_ = false;
    const bool idValid =
        firmware < kFirmwareAreaSequence && type != kServicePurge && type != kServiceClean ? CartridgeIdValid() : false;
    const ServiceCommand c = MaintenanceCommand(type, value, firmware, idValid, deferredDrops_,
                                                Setting(&RegistryParams::CappingDisconnectTimeout, 0));
    LOG_LINE(tag, LOG_MESS, "-RequestMaintenanceCartridge: sending FW cmd(%u, %u)", c.command, c.argument);
    int result = 0;
    {
        MutexHold command(commands_.CommandMutex());
        inProgress_ = true;
        ServiceResult outcome = ServiceResult::Running;
        uint32_t polls = 0;
        bool readFailed = false;
        if (commands_.VendorCommand(true, quirn::kMaintenanceService, c.command, c.argument, nullptr, 0,
                                    "RequestMaintenanceCartridge")) {
            while (polls < kServicePolls) {
                if (!commands_.PauseUnlessShutDown(kServicePollMs)) break;
                ++polls;
                uint32_t status = 0;
                if (!commands_.ReadSorterStatus(__LINE__, &status)) {
                    readFailed = true;
                    break;
                }
                outcome = ServiceResultOf(status);
                if (outcome != ServiceResult::Running) break;
            }
        } else {
            readFailed = true;
        }
        switch (outcome) {
            case ServiceResult::LiftError:
                LOG_LINE(tag, LOG_ERROR, "-RequestMaintenanceCartridge: STATUS_ERR_LIFT");
                device_.ReportException(kDeviceErrorPrinterMovement, feeding_.currentId.load(), -1, nullptr);
                break;
            case ServiceResult::Error:
                LOG_LINE(tag, LOG_ERROR, "-RequestMaintenanceCartridge: STATUS_ERROR");
                if (device_.GetDeviceState() == kDeviceStateFeeding) feeding_.printerFailure = true;
                device_.ReportException(kDeviceErrorSorterErrorPending, feeding_.currentId.load(), -1, nullptr);
                break;
            case ServiceResult::Done:
                LOG_LINE(tag, LOG_MESS, "-RequestMaintenanceCartridge: STATUS_PRINTER_SERVICE_DONE");
                result = 1;
                break;
            case ServiceResult::Running:
                if (readFailed) break;
                LOG_LINE(tag, LOG_ERROR, "-RequestMaintenanceCartridge: TIMEOUT(%u/%u)", polls, kServicePolls);
                device_.ReportException(kDeviceErrorPrinterMovement, 0, -1, nullptr);
                break;
        }
        inProgress_ = false;
    }
    if (result) {
        // Outside the command mutex: the rules' own checks take it inside their lock.
        std::lock_guard<std::mutex> lock(rulesMutex_);
        rules_->OnServiceDone(type, platform::NowMs());
    }
    LOG_LINE(tag, LOG_RETURN, "-RequestMaintenanceCartridge End(%u)", result);
    return result;
}

int CPrintHeadService::SendLiftCommand(uint32_t command, uint32_t position, uint32_t timeoutMs, uint32_t* outcome) {
    const uint32_t tag = commands_.LogSerial();
    if (position >= kLiftPositions) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        if (outcome) *outcome = 0;
        return 0;
    }
    MutexHold hold(commands_.CommandMutex());
    if (!commands_.VendorCommand(true, quirn::kLiftCommand, command, position, nullptr, 0)) return 0;
    LOG_LINE(tag, LOG_MESS, "-SendLiftCommand: Start of wait for status ON %08x", quirn::kStatusLiftReady);
    const uint32_t allowed = LiftAttempts(timeoutMs);
    uint32_t attempts = 0, status = 0;
    bool readOk = true, inPosition = false;
    while (attempts < allowed) {
        commands_.PauseUnlessShutDown(kLiftPollMs);
        ++attempts;
        if (!commands_.ReadSorterStatus(__LINE__, &status)) {
            readOk = false;
            break;
        }
        if (status & quirn::kStatusLiftReady) {
            inPosition = true;
            break;
        }
    }
    LOG_LINE(tag, LOG_MESS, "-SendLiftCommand: End of wait for Status ON %08x (Attempts %u,%u)",
             status & ~quirn::kStatusLiftReady, attempts, allowed);
    device_.ReadSorterError(__LINE__);
    if (!readOk) {
        commands_.SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        if (outcome) *outcome = 0;
        return 0;
    }
    // The lift is judged by the bit of the last read: a lift in position at the last allowed
    // read (a time-out of 0 allows one) is no time-out.
    if (!inPosition) {
        if (outcome) *outcome = kLiftTimedOut;
        return 0;
    }
    if (device_.SorterErrorWord() != 0) {
        if (outcome) *outcome = kLiftSorterError;
        return 0;
    }
    return 1;
}

void CPrintHeadService::Run(const std::vector<MaintenanceRequest>& requests) {
    for (const MaintenanceRequest& r : requests) RequestMaintenanceCartridge(r.type, r.value, r.deferred);
}

int CPrintHeadService::PurgeCappedHead(uint32_t drops) {
    if (device_.HasMaintenanceStation()) return RequestMaintenanceCartridge(kServicePurge, drops, false);
    return PurgePrinter(kPurgeWithoutStation);
}

void CPrintHeadService::OnPoll(uint32_t status) {
    if (Setting(&RegistryParams::CappingIdleTimeout, 300) == 0 || inProgress_) return;
    std::vector<MaintenanceRequest> requests;
    {
        std::lock_guard<std::mutex> lock(rulesMutex_);
        requests = rules_->OnPoll(status, platform::NowMs(), [this] { return CartridgeIdValid(); });
    }
    Run(requests);
}

void CPrintHeadService::OnDocumentFed() {
    std::vector<MaintenanceRequest> requests;
    {
        std::lock_guard<std::mutex> lock(rulesMutex_);
        requests = rules_->OnDocumentFed(platform::NowMs(), [this] { return CartridgeIdValid(); });
    }
    for (const MaintenanceRequest& r : requests) PurgeCappedHead(r.value);
}

void CPrintHeadService::OnDocumentPrinted(bool card, bool virtualEndorsement) {
    std::lock_guard<std::mutex> lock(rulesMutex_);
    rules_->OnDocumentPrinted(card, virtualEndorsement);
}

void CPrintHeadService::OnConnect(uint32_t status) {
    std::vector<MaintenanceRequest> requests;
    {
        std::lock_guard<std::mutex> lock(rulesMutex_);
        requests = rules_->OnConnect(status, [this] { return CartridgeIdValid(); });
    }
    for (const MaintenanceRequest& r : requests) PurgeCappedHead(r.value);
    RegulateQvtTemperature();
}

}  // namespace print
