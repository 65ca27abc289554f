// The steps of the Halvo scanner's start-up sequence, each by the request an unplug meets in it
// (`skip` requests of that kind let through first): the device's connection test runs them on
// its polling step alone, the test through the API on the engine's device.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/FaultPlan.h"

namespace sorvel::test {

struct StartUpStep {
    const char* step;
    sim::FaultTarget target;
    uint32_t skip;
    int flashParameters;  // 0: the flash parameters cannot be read (a device that reads them)
    uintptr_t exception;  // the exception the host hears of, 0 none
};

inline const std::vector<StartUpStep>& StartUpSteps() {
    static const std::vector<StartUpStep> steps = {
        {"firmware version", sim::FaultTarget::ControlIn(223), 0, 1, 0},
        {"firmware text", sim::FaultTarget::ControlIn(225), 0, 1, 0},
        {"feeder", sim::FaultTarget::ControlOut(132), 0, 1, 0},
        {"operations flags", sim::FaultTarget::ControlOut(96), 0, 1, 0},
        {"resolutions", sim::FaultTarget::ControlOut(53), 0, 1, 0},
        {"compression", sim::FaultTarget::ControlOut(128), 0, 1, 0},
        {"first status poll", sim::FaultTarget::ControlIn(34), 0, 1, 0},
        {"flash parameters", sim::FaultTarget::ControlIn(34), 1000, 0, 8},
    };
    return steps;
}

}  // namespace sorvel::test
