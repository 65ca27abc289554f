// The simulated null scanner: the shared track and feeders behind the null protocol's four
// requests. It lists itself by its serial block, reports the track in its status word, feeds a
// document to its one pocket on command and answers each fed and in-pocket event once.
#pragma once

#include <memory>

#include "sim/FamilySimulator.h"
#include "sim/ScannerDescription.h"

namespace sim {

SORVEL_EXPORT extern const ScannerDescription kNullScanner;

class SORVEL_EXPORT NullScanner final : public FamilyScanner {
public:
    NullScanner(const ScannerDescription& description, uint32_t serialNumber);

    CommonState& State() override { return state_; }
    uint32_t Control(const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) override;
    void TakeBulkOut(const uint8_t* data, uint32_t length) override;
    std::unique_ptr<FamilyScanner> Copy() const override { return std::make_unique<NullScanner>(*this); }
    bool Restarts() const override { return true; }
    // The feeders keep their documents.
    void CarryOverRestart(const FamilyScanner& before) override;

private:
    uint32_t Status(uint64_t nowMs) const;

    CommonState state_;
    uint32_t sorterError_ = 0;  // the track's last error word; the null scanner only reports that there is one
};

}  // namespace sim
