// The texts of the engine's three error vocabularies: API errors, a device's USB errors and a
// device's device errors.
#pragma once

#include <cstdint>
#include <span>

// One row of an error vocabulary.
struct ErrorText {
    uint32_t code;
    const char* text;
};

// The text of `code` in `table`, `otherwise` for a code without a row.
const char* TextOf(std::span<const ErrorText> table, uint32_t code, const char* otherwise);

// The public header's lists:
// Null for a code without a text.
const char* ApiErrorText(uint32_t code);
// "Invalid USB Error" for a code without a text.
const char* UsbErrorText(uint32_t code);
// "Invalid Device Error" for a code without a text.
const char* DeviceErrorText(uint32_t code);
