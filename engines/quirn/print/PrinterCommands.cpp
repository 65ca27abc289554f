// Printer service commands.
#include "quirn/print/PrinterCommands.h"

#include <algorithm>

#include "print/InkjetDownload.h"
#include "quirn/print/MaintenanceRules.h"
#include "quirn/protocol/StatusBits.h"

namespace print {

bool FirmwareHasPurge(uint32_t firmware) { return firmware > kLastFirmwareWithoutPurge; }

bool FirmwareHasMaintenance(uint32_t firmware) { return firmware > kLastFirmwareWithoutMaintenance; }

ServiceCommand MaintenanceCommand(uint32_t type, uint32_t value, uint32_t firmware, bool cartridgeIdValid,
                                  uint32_t rememberedDrops, uint32_t disconnectTimeout) {
    const bool current = firmware >= kFirmwareAreaSequence;
    const ServiceCommand cap{static_cast<uint16_t>(kServiceCap),
                             static_cast<uint16_t>(current || cartridgeIdValid ? 0 : 1)};
    switch (type) {
        case kServiceCap: return cap;
        case kServiceCapWithTimeout:
            if (!current) return cap;
            if (disconnectTimeout == 0) return {static_cast<uint16_t>(kServiceCap), 0};
            return {static_cast<uint16_t>(kServiceCapWithTimeout), static_cast<uint16_t>(disconnectTimeout)};
        case kServicePurge:
            if (value == 0) return {static_cast<uint16_t>(kServicePurge), static_cast<uint16_t>(rememberedDrops)};
            [[fallthrough]];
        default: return {static_cast<uint16_t>(type), static_cast<uint16_t>(value)};
    }
}

ServiceResult ServiceResultOf(uint32_t status) {
    if ((status & quirn::kStatusLiftError) != 0) return ServiceResult::LiftError;
    if ((status & quirn::kStatusSorterError) != 0) return ServiceResult::Error;
    if ((status & quirn::kStatusServiceDone) != 0) return ServiceResult::Done;
    return ServiceResult::Running;
}

uint32_t LiftAttempts(uint32_t timeoutMs) { return std::max<uint32_t>(1, timeoutMs / 60); }

}  // namespace print
