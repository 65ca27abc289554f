// The Halvo engine's error vocabularies: its API errors, a device's USB errors and device
// errors, and the names of the link-protocol and peripheral error codes.
#pragma once

#include <cstdint>

namespace halvo {

// The highest API error the engine reports; a larger value reads as none.
inline constexpr uint32_t kMaxApiError = 28;

// Null for a code above kMaxApiError.
const char* ApiErrorText(uint32_t code);
// "Invalid USB Error" for a code without a text (27, 28 and above 30 among them).
const char* UsbErrorText(uint32_t code);
// "Invalid Device Error" for a code without a text.
const char* DeviceErrorText(uint32_t code);
// "INVALID COMM ERR" for a code without a name.
const char* GetCommErrorName(uint32_t code);
// "INVALID PERIPHERAL ERR" for a code without a name.
const char* GetPeripheralErrorName(uint32_t code);

}  // namespace halvo
