// The states of a started device and their names.
#pragma once

#include <cstdint>

enum DeviceState : uint32_t {
    kDeviceStateShutDown = 0,
    kDeviceStateStartingUp = 1,
    kDeviceStateShuttingDown = 2,
    kDeviceStateChangeParameters = 3,
    kDeviceStateChangingParameters = 4,
    kDeviceStateOnLine = 5,
    kDeviceStateOffLine = 6,
    kDeviceStateStandBy = 7,
    kDeviceStateFeeding = 8,
    kDeviceStateExceptionInProgress = 9,
    kDeviceStateLocked = 10,
};

// The highest state SetDeviceState accepts (11 has no name).
inline constexpr uint32_t kMaxDeviceState = 11;

// "ShutDown" ... "Locked"; "InvalidDeviceState" for any other value.
inline const char* DeviceStateName(uint32_t state) {
    constexpr const char* kNames[] = {
        "ShutDown", "StartingUp", "ShuttingDown", "ChangeParameters", "ChangingParameters",
        "OnLine",   "OffLine",    "StandBy",      "Feeding",          "ExceptionInProgress",
        "Locked"};
    return state < sizeof kNames / sizeof kNames[0] ? kNames[state] : "InvalidDeviceState";
}

// The SNMP device state of a device state (0 shut down, 1 ready, 2 feeding, 3 starting up,
// 4 exception); -1 for a state that gives no change.
inline int32_t SnmpDeviceState(uint32_t state) {
    switch (state) {
        case kDeviceStateShutDown:
        case kDeviceStateShuttingDown: return 0;
        case kDeviceStateStartingUp: return 3;
        case kDeviceStateFeeding: return 2;
        case kDeviceStateExceptionInProgress:
        case kDeviceStateLocked: return 4;
        default: return state <= kDeviceStateStandBy ? 1 : -1;
    }
}
