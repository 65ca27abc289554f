// What a row of the entry tables says of its entry, whatever the entry's argument types: its
// name, its entry line, the lock, the device states it works in, the order of its checks and
// what the result of its operation means.
#pragma once

#include <cstdint>
#include <source_location>

#include "common/EventLogger.h"
#include "device/DeviceState.h"

// The device states an entry works in, one bit per state; kAnyState: the state is not looked at.
using StateSet = uint32_t;
inline constexpr StateSet kAnyState = 0xFFFFFFFF;

template <typename... S>
constexpr StateSet In(S... states) {
    return ((StateSet{1} << states) | ...);
}
// Every state but these.
template <typename... S>
constexpr StateSet NotIn(S... states) {
    return ~In(states...);
}

// ChangeParameters, OnLine or OffLine; and Feeding besides.
inline constexpr StateSet kIdleStates = In(kDeviceStateChangeParameters, kDeviceStateOnLine, kDeviceStateOffLine);
inline constexpr StateSet kIdleOrFeedingStates = kIdleStates | In(kDeviceStateFeeding);

inline bool Admits(StateSet states, uint32_t state) {
    return states == kAnyState || (state < 32 && (states >> state & 1));
}

// How the result of a row's operation reaches the caller.
enum class ResultMode : uint8_t {
    OneOr14,          // 1; the operation's 0 is API error 14
    ResultOr14,       // the operation's result; its 0 is API error 14
    OneOr14Clearing,  // as OneOr14, and a success writes 0 into the API error
    OneOr15,          // 1; the operation's 0 (a failed exchange) is API error 15
    OneOr15Logged,    // as OneOr15, with the line "API : 15"
    AsIs,             // the operation's result; the API error is the operation's business
    NotSupported,     // no operation in this engine: 0 with the API error as it was
    NotBuilt,         // no operation behind the entry yet: API error 14
};

// The order of the checks after the entry line.
enum class CheckOrder : uint8_t {
    ArgumentsThenState,   // identifier (10), device object (11), arguments (12), state (13)
    StateThenArguments,   // identifier, device object, state, arguments
    ArgumentsFirst,       // arguments, identifier, device object, state
    ArgumentsBeforeLine,  // arguments, then the entry line, identifier, device object, state
};

// What a row says of its entry, whatever its argument types.
struct EntrySpec {
    const char* name;            // the export's name
    const char* form = nullptr;  // which export of two under one name ("records"); null for the only one
    const char* line = nullptr;  // the entry line over the entry's arguments in order; null: none
    LogKind kind = LOG_EXCALL;
    bool locked = true;  // holds the request-server lock while the request server runs
    StateSet states = kAnyState;
    CheckOrder order = CheckOrder::ArgumentsThenState;
    ResultMode result = ResultMode::OneOr14;
    std::source_location where = std::source_location::current();  // the source of its log lines
};
