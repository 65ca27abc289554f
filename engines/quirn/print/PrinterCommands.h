// The multi-line printer's service commands as the scanner takes them: which firmware has them,
// the command and argument of a maintenance service, how a service ended by the status word,
// and how many status reads a lift wait makes.
#pragma once

#include <cstdint>
#include <optional>

namespace print {

// Firmware up to these versions lacks the command.
inline constexpr uint32_t kLastFirmwareWithoutPurge = 0x02010004;        // request 102, printer status 97
inline constexpr uint32_t kLastFirmwareWithoutMaintenance = 0x020100FF;  // request 105

bool FirmwareHasPurge(uint32_t firmware);
bool FirmwareHasMaintenance(uint32_t firmware);

struct ServiceCommand {
    uint16_t command;
    uint16_t argument;
    bool operator==(const ServiceCommand&) const = default;
};

// Request 105's command and argument for service `type` with `value`: a cap (2) takes argument 0,
// or on firmware before 0x02010200 argument 1 while the cartridge identifier is not valid; a cap
// with disconnect time-out (4) is command 4 with the time-out from 0x02010200 on (a cap without
// one when it is 0), else the old cap; a purge (3) of 0 drops purges the remembered count.
ServiceCommand MaintenanceCommand(uint32_t type, uint32_t value, uint32_t firmware, bool cartridgeIdValid,
                                  uint32_t rememberedDrops, uint32_t disconnectTimeout);

enum class ServiceResult { Running, Done, Error, LiftError };
// The first of: lift error 0x4000000, error 0x1000, service done 0x8000000; else still running.
ServiceResult ServiceResultOf(uint32_t status);

// Status reads of a lift wait of `timeoutMs` (one every 60 ms): at least one.
uint32_t LiftAttempts(uint32_t timeoutMs);

}  // namespace print
