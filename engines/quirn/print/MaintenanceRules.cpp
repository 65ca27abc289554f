// The head maintenance rules.
#include "quirn/print/MaintenanceRules.h"

#include "quirn/protocol/StatusBits.h"

namespace print {

namespace {

uint64_t Seconds(uint64_t fromMs, uint64_t nowMs) { return nowMs > fromMs ? (nowMs - fromMs) / 1000 : 0; }

}  // namespace

CMaintenanceRules::CMaintenanceRules(const MaintenanceSettings& settings, uint64_t nowMs)
    : settings_(settings), cappedAtMs_(nowMs), uncappedSinceMs_(nowMs), idleSinceMs_(nowMs) {}

std::vector<MaintenanceRequest> CMaintenanceRules::OnPoll(uint32_t status, uint64_t nowMs,
                                                          const CartridgeCheck& cartridgeValid) {
    std::vector<MaintenanceRequest> requests;
    if (capped_) {
        if (settings_.purgeCappedTimeoutS != 0 && Seconds(cappedAtMs_, nowMs) >= settings_.purgeCappedTimeoutS)
            cappedPurgeDue_ = true;
        return requests;
    }
    if (settings_.purgeUncappedTimeoutS != 0 && Seconds(uncappedSinceMs_, nowMs) >= settings_.purgeUncappedTimeoutS)
        uncappedPurgeDue_ = true;
    const uint64_t idle = Seconds(idleSinceMs_, nowMs);
    if (idle >= settings_.purgeBatchEndTimeoutS) {
        // The batch has ended: what was put off while documents ran is asked for now.
        if (uncappedPurgeDue_) {
            uncappedPurgeDue_ = false;
            uncappedSinceMs_ = nowMs;
            cartridgeValid_ = cartridgeValid();
            if (cartridgeValid_) requests.push_back({kServicePurge, settings_.purgeUncappedDrops, true});
        }
        if (cleanDue_) {
            cleanDue_ = false;
            midPrintingPurgeDue_ = false;
            printedSinceClean_ = printedSincePurge_ = 0;
            if (cartridgeValid_) requests.push_back({kServiceClean, 0, true});
        } else if (midPrintingPurgeDue_) {
            midPrintingPurgeDue_ = false;
            printedSincePurge_ = 0;
            if (cartridgeValid_) requests.push_back({kServicePurge, settings_.purgeMidprintingDrops, true});
        }
    }
    if (idle > settings_.cappingIdleTimeoutS) {
        if ((status & (quirn::kStatusLiftError | quirn::kStatusSorterError | quirn::kStatusCoverOpen)) == 0)
            requests.push_back({kServiceCap, 0, true});
        idleSinceMs_ = nowMs;
    }
    return requests;
}

std::vector<MaintenanceRequest> CMaintenanceRules::OnDocumentFed(uint64_t nowMs, const CartridgeCheck& cartridgeValid) {
    idleSinceMs_ = nowMs;
    std::vector<MaintenanceRequest> requests;
    if (cappedPurgeDue_) {
        cappedPurgeDue_ = false;
        cartridgeValid_ = cartridgeValid();
        if (cartridgeValid_) requests.push_back({kServicePurge, settings_.purgeCappedDrops, false});
    }
    return requests;
}

void CMaintenanceRules::OnDocumentPrinted(bool card, bool virtualEndorsement) {
    if (card || virtualEndorsement) return;
    ++printedSinceClean_;
    ++printedSincePurge_;
    if (printedSinceClean_ >= settings_.cleanMidprintingThreshold) {
        cleanDue_ = true;
    } else if (printedSincePurge_ >= settings_.purgeMidprintingThreshold) {
        midPrintingPurgeDue_ = true;
    }
}

std::vector<MaintenanceRequest> CMaintenanceRules::OnConnect(uint32_t status, const CartridgeCheck& cartridgeValid) {
    if ((status & quirn::kStatusLiftError) != 0) return {};
    cartridgeValid_ = cartridgeValid();
    if (!cartridgeValid_) return {};
    return {{kServicePurge, settings_.purgeCappedDrops, false}};
}

void CMaintenanceRules::OnServiceDone(uint32_t type, uint64_t nowMs) {
    if (type == kServiceClean || type == kServicePurge) {
        capped_ = false;
    } else {
        capped_ = true;
        cappedAtMs_ = nowMs;
    }
    uncappedSinceMs_ = idleSinceMs_ = nowMs;
    printedSinceClean_ = printedSincePurge_ = 0;
}

}  // namespace print
