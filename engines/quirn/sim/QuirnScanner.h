// The simulated Quirn scanner as a family simulator: its descriptions and board, its scanner (the state
// and the command set of requests behind the shared model) and the registration of its row.
#pragma once

#include <cstdint>
#include <memory>

#include "quirn/sim/QuirnBoard.h"
#include "quirn/sim/ScannerState.h"
#include "sim/FamilySimulator.h"
#include "sim/ScannerDescription.h"

namespace sim {

// The Quirn desk-top cheque scanner: idle track, USB data channels free (bits 22 to 24).
inline constexpr ScannerDescription kQuirnScanner{
    .family = "QN",
    .vendorId = 0x2F4C,
    .productId = 0x0030,
    .interfaceNumber = 0,
    .maxPacketSize = 512,
    .idleStatus = 0x01C00004,
    .photocells = 0,
    .eepromSize = 256,
    .protectedEepromBytes = 8,
    .userConfiguration = 0,
    .firmwareText = "QN-APP 02.01.16",
    .modelText = "QN-SIM-2P",
};

// The same scanner on a full-speed bus: its bulk pipes move 64-byte packets.
inline constexpr ScannerDescription kQuirnFullSpeedScanner = [] {
    ScannerDescription d = kQuirnScanner;
    d.maxPacketSize = 64;
    return d;
}();

class SORVEL_EXPORT QuirnScanner final : public FamilyScanner {
public:
    QuirnScanner(const ScannerDescription& description, uint32_t serialNumber);

    CommonState& State() override { return state_; }
    uint32_t Control(const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) override;
    void TakeBulkOut(const uint8_t* data, uint32_t length) override;
    std::unique_ptr<FamilyScanner> Copy() const override { return std::make_unique<QuirnScanner>(*this); }
    bool Restarts() const override;
    // Its flash, EEPROM, documents, identity (the firmware it reboots into), sensors and reboot
    // count; a download in progress is lost, the sensors calibrate again.
    void CarryOverRestart(const FamilyScanner& before) override;

private:
    ScannerDescription description_;
    ScannerState state_;
};

// Adds the Quirn row to the family simulators (the simulator calls it through
// SimFamily_Register; a test host may call it itself).
SORVEL_EXPORT void RegisterQuirnSimulator();

}  // namespace sim
