// The Halvo device's polling step: the framework's connection polling with the Halvo
// scanner's start-up sequence (feeder and operations flags, SNMP registration, flash
// parameters, report, the firmware gate that AutoUpdate enables), its resume (the board
// rebooted before it is probed) and its idle poll (the cartridge check only).
#pragma once

#include "device/ConnectionPolling.h"

class HalvoConnectionDevice;

class CHalvoPolling final : public CConnectionPolling {
public:
    CHalvoPolling(IConnectionDevice& device, HalvoConnectionDevice& halvo)
        : CConnectionPolling(device), halvo_(halvo) {}

private:
    Sequence StartUp() override;
    void PrepareResume() override;
    void CheckIdleStatus(uint32_t status) override;
    // Only while the transport still holds it, for at most the grace.
    bool HoldsLostScanner(uint64_t elapsedMs) override;

    HalvoConnectionDevice& halvo_;
};
