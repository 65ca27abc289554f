// The multi-line printer's head as a part of the device: warming and its temperature target,
// purges, the cartridge maintenance station (clean, cap, purge) with the rules that schedule it
// and the host's say in it, and the document lift. Every wait on the scanner is bounded.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "device/FeedingStateMachine.h"
#include "device/ScannerCommands.h"
#include "print/FeedingPrinter.h"
#include "quirn/print/MaintenanceRules.h"
#include "quirn/print/PrinterDevice.h"

namespace print {

class CPrinterUnit;

class CPrintHeadService : public IPrintHeadCare {
public:
    // `feeding` tells which document the run follows and takes a service's failure in the run.
    CPrintHeadService(ScannerCommands& commands, IPrinterDevice& device, CPrinterUnit& printer,
                      CFeedingStateMachine& feeding);
    CPrintHeadService(const CPrintHeadService&) = delete;
    CPrintHeadService& operator=(const CPrintHeadService&) = delete;

    int EnableQvtWarming(int on) override;
    // Four bytes: the head's thermal-sense value, then the raw temperature.
    int ReadQvtTemperature(uint8_t* buffer, uint32_t size);
    int SetQvtWarmingTargetTemperature(uint32_t value);
    // Sets the warming target from the head's temperature (cartridge present only).
    int RegulateQvtTemperature();

    int PurgePrinterCommand(uint32_t value);
    // Purge with the setting Purge0 .. Purge4.
    int PurgePrinter(uint32_t index);
    // A maintenance-station service; `deferred` asks the host first (event 16), which answers by
    // asking for it again.
    int RequestMaintenanceCartridge(uint32_t type, uint32_t value, bool deferred);
    // The lift to `position` (0..3) within `timeoutMs`; `outcome` 1 time-out, 2 sorter error.
    int SendLiftCommand(uint32_t command, uint32_t position, uint32_t timeoutMs, uint32_t* outcome);

    // The maintenance rules on the platform clock: every idle poll, each fed and each printed
    // document, and the connection (which also regulates the temperature).
    void OnPoll(uint32_t status) override;
    void OnDocumentFed() override;
    void OnDocumentPrinted(bool card, bool virtualEndorsement) override;
    void OnConnect(uint32_t status) override;
    bool MaintenanceInProgress() const { return inProgress_; }
    // A service asked of the host that it has not answered yet; a freed track forgets it.
    bool MaintenancePending() const { return pending_; }
    void ClearMaintenancePending() { pending_ = false; }
    const CMaintenanceRules& Rules() const { return *rules_; }

private:
    void Run(const std::vector<MaintenanceRequest>& requests);
    // The purge of a capped head: by the maintenance station, or by firing the head where there
    // is none.
    int PurgeCappedHead(uint32_t drops);
    bool CartridgeIdValid();
    uint32_t Setting(std::atomic<DWORD> RegistryParams::*field, uint32_t fallback) const;

    ScannerCommands& commands_;
    IPrinterDevice& device_;
    CPrinterUnit& printer_;
    CFeedingStateMachine& feeding_;
    std::mutex rulesMutex_;
    std::unique_ptr<CMaintenanceRules> rules_;
    std::atomic<bool> inProgress_{false};
    std::atomic<bool> pending_{false};
    std::atomic<uint32_t> deferredDrops_{0};
};

}  // namespace print
