// What the benchmarks that drive simulated scanners through the API do as a host: wait on the
// platform clock (real or virtual), read a device's state, start a device with the parameters
// they choose, and answer the events every host must answer.
#pragma once

#include <cstdint>
#include <functional>

#include "SorvelAPI.h"
#include "platform/clock.h"

namespace bench {

// Waits on the platform clock, a quarter of a second at a time (`stepMs`), until `ready` holds;
// false after `limitMs`.
template <typename Ready>
bool Await(Ready ready, uint64_t limitMs, uint32_t stepMs = 250) {
    const uint64_t deadline = platform::NowMs() + limitMs;
    while (!ready()) {
        if (platform::NowMs() >= deadline) return false;
        Sleep(stepMs);
    }
    return true;
}

// The device's state; 0xFFFFFFFF when it cannot be read.
uint32_t DeviceState(uint32_t id);

// Selects the Quirn scanner of `serial`, starts it on `window` (events as `message`), waits for
// its parameters to be asked for, and sets the device's parameters as `adjust` changes them (the
// device is not on line yet); the DeviceID, 0 on failure.
uint32_t StartQuirnDevice(uint32_t serial, HWND window, UINT message,
                          const std::function<void(_DeviceParameters&)>& adjust);

// Answers an event as every host must: the pocket of a document asked for (pocket 1), and the
// images and snippets records given back; false when a record was not taken back.
bool AnswerEvent(uint32_t id, WPARAM code, LPARAM value);

}  // namespace bench
