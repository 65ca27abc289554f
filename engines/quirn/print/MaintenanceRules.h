// When the multi-line printer's head is purged, cleaned and capped: the rules the polling and
// feeding steps run, on the clock, over the head's state (capped or not, what is due, documents
// printed since the last clean and purge). They say which maintenance services to request; the
// device sends them (a deferred request goes to the host first as an event) and reports back.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace print {

// Service types: 1 clean, 2 cap, 3 purge with a drop count, 4 cap with disconnect time-out.
inline constexpr uint32_t kServiceClean = 1;
inline constexpr uint32_t kServiceCap = 2;
inline constexpr uint32_t kServicePurge = 3;
inline constexpr uint32_t kServiceCapWithTimeout = 4;

struct MaintenanceRequest {
    uint32_t type;
    uint32_t value;
    bool deferred;  // asked of the host first
    bool operator==(const MaintenanceRequest&) const = default;
};

struct MaintenanceSettings {
    uint32_t purgeCappedDrops = 2500;
    uint32_t purgeUncappedDrops = 1000;
    uint32_t purgeMidprintingDrops = 200;
    uint32_t purgeUncappedTimeoutS = 1800;
    uint32_t purgeCappedTimeoutS = 1800;
    uint32_t purgeBatchEndTimeoutS = 3;
    uint32_t purgeMidprintingThreshold = 100;  // documents
    uint32_t cleanMidprintingThreshold = 200;  // documents
    uint32_t cappingIdleTimeoutS = 300;
};

// Reads the cartridge now: true when its identifier is valid.
using CartridgeCheck = std::function<bool()>;

class CMaintenanceRules {
public:
    CMaintenanceRules(const MaintenanceSettings& settings, uint64_t nowMs);

    // Every poll of the polling step (only while the capping idle time-out is non-zero).
    std::vector<MaintenanceRequest> OnPoll(uint32_t status, uint64_t nowMs, const CartridgeCheck& cartridgeValid);
    // The feeding step feeds a document: the batch goes on; a capped purge that is due runs now.
    std::vector<MaintenanceRequest> OnDocumentFed(uint64_t nowMs, const CartridgeCheck& cartridgeValid);
    // A document was printed on (cards and virtual endorsements are not counted).
    void OnDocumentPrinted(bool card, bool virtualEndorsement);
    // The scanner connected: a purge at once unless the lift reports an error.
    std::vector<MaintenanceRequest> OnConnect(uint32_t status, const CartridgeCheck& cartridgeValid);
    // A service of `type` was completed by the scanner.
    void OnServiceDone(uint32_t type, uint64_t nowMs);

    bool Capped() const { return capped_; }
    bool CappedPurgeDue() const { return cappedPurgeDue_; }
    bool UncappedPurgeDue() const { return uncappedPurgeDue_; }
    bool CleanDue() const { return cleanDue_; }
    bool MidPrintingPurgeDue() const { return midPrintingPurgeDue_; }
    uint32_t PrintedSinceClean() const { return printedSinceClean_; }
    uint32_t PrintedSincePurge() const { return printedSincePurge_; }

private:
    MaintenanceSettings settings_;
    bool capped_ = false;
    bool cappedPurgeDue_ = false;
    bool uncappedPurgeDue_ = false;
    bool cleanDue_ = false;
    bool midPrintingPurgeDue_ = false;
    bool cartridgeValid_ = false;  // as last read
    uint32_t printedSinceClean_ = 0;
    uint32_t printedSincePurge_ = 0;
    uint64_t cappedAtMs_ = 0;
    uint64_t uncappedSinceMs_ = 0;
    uint64_t idleSinceMs_ = 0;
};

}  // namespace print
