// The texts of the engine's three error vocabularies: API errors, a device's USB errors and a
// device's device errors.
#pragma once

#include <cstdint>

// Null for a code without a text.
const char* ApiErrorText(uint32_t code);
// "Invalid USB Error" for a code without a text.
const char* UsbErrorText(uint32_t code);
// "Invalid Device Error" for a code without a text.
const char* DeviceErrorText(uint32_t code);
