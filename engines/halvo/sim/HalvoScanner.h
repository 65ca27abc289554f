// The simulated Halvo scanner as a family simulator: its descriptions, its scanner (the state
// and the command set behind the shared model) and the registration of its row.
#pragma once

#include <cstdint>
#include <memory>

#include "halvo/protocol/Requests.h"
#include "halvo/protocol/StatusBits.h"
#include "halvo/sim/HalvoScannerState.h"
#include "sim/FamilySimulator.h"
#include "sim/ScannerDescription.h"

namespace sim {

// The franking geometry of the simulated scanners' manufacturing record: a 40 mm stamp, 12 mm
// from the sensor to the franking unit, motor steps of 125 micrometres.
inline constexpr uint32_t kHalvoFrankingLengthMm = 40;
inline constexpr uint32_t kHalvoSensorToFrankingMm = 12;
inline constexpr uint32_t kHalvoEncoderStepUm = 125;

// The Halvo desk-top cheque scanner on a high-speed bus: idle track.
inline constexpr ScannerDescription kHalvoScanner{
    .family = "HV",
    .vendorId = 0x2F4C,
    .productId = halvo::kProductId,
    .interfaceNumber = 0,
    .maxPacketSize = 512,
    .idleStatus = halvo::kStatusIdle,
    .photocells = 0,
    .eepromSize = 8192,  // the calibration values at 52 to 464, the reference lines at 4132 to 7587
    .protectedEepromBytes = 8,
    .userConfiguration = 0,
    .firmwareVersion = 0x02000900,
    .firmwareText = "HV-APP 02.00.09",
    .modelText = "HV-SIM-1P",
    .pockets = 1,
    .maxDocumentsPerMinute = 100,
    .printer = PrinterKind::SingleLineInkjet,
    .printerLines = 1,
};

// The same scanner on a full-speed bus, without a printer: its bulk pipes move 64-byte packets.
inline constexpr ScannerDescription kHalvoFullSpeedScanner = [] {
    ScannerDescription d = kHalvoScanner;
    d.maxPacketSize = 64;
    d.printer = PrinterKind::None;
    d.printerLines = 0;
    return d;
}();

// The same scanner with a firmware older than the one this engine drives (02.00.06.09).
inline constexpr ScannerDescription kHalvoOldFirmwareScanner = [] {
    ScannerDescription d = kHalvoScanner;
    d.firmwareVersion = 0x02000500;
    d.firmwareText = "HV-APP 02.00.05";
    return d;
}();

// The same scanner with the firmware 02.00.01, to which the firmware package applies.
inline constexpr ScannerDescription kHalvoUpdatableScanner = [] {
    ScannerDescription d = kHalvoScanner;
    d.firmwareVersion = 0x02020001;
    d.firmwareText = "HV-APP 02.00.01";
    return d;
}();

class SORVEL_EXPORT HalvoScanner final : public FamilyScanner {
public:
    HalvoScanner(const ScannerDescription& description, uint32_t serialNumber);

    CommonState& State() override { return state_; }
    uint32_t Control(const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) override;
    void TakeBulkOut(const uint8_t* data, uint32_t length) override;
    // OUT endpoints 0x02, 0x04, 0x06, 0x08 and IN endpoints 0x82 to 0x88.
    bool HasBulkPipe(uint32_t pipe) const override;
    std::unique_ptr<FamilyScanner> Copy() const override { return std::make_unique<HalvoScanner>(*this); }
    // Not once the boot partition its checksum page vouches for is damaged.
    bool Restarts() const override;
    // Its scanner memory, identity, flash blocks and flash, documents, the motor tables stored
    // in its flash and its reboot count; everything the host set goes, a flash write or
    // programming under way too. It starts the firmware its flash holds: one that the host
    // programmed gives the version and its text, a flash that holds no good firmware leaves the
    // board in its boot loader.
    void CarryOverRestart(const FamilyScanner& before) override;

private:
    ScannerDescription description_;
    HalvoScannerState state_;
};

// Adds the Halvo row to the family simulators (the simulator calls it through
// SimFamily_Register; a test host may call it itself).
SORVEL_EXPORT void RegisterHalvoSimulator();

}  // namespace sim
