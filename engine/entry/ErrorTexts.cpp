// The error-text tables: the lists that the public header gives the hosts.
#include "entry/ErrorTexts.h"

#include <cstddef>

#include "SorvelErrors.h"

namespace {

// Each vocabulary macro applies this one to its rows. The row's name is dropped, and its code and
// text become one ErrorText of the table.
#define SORVEL_TEXT_ROW(name, code, text) {code, text},
constexpr ErrorText kApiErrors[] = {SORVEL_ENGINE_API_ERRORS(SORVEL_TEXT_ROW)};
constexpr ErrorText kUsbErrors[] = {SORVEL_USB_ERRORS(SORVEL_TEXT_ROW)};
constexpr ErrorText kDeviceErrors[] = {SORVEL_DEVICE_ERRORS(SORVEL_TEXT_ROW)};
#undef SORVEL_TEXT_ROW

}  // namespace

const char* TextOf(std::span<const ErrorText> table, uint32_t code, const char* otherwise) {
    // A linear scan in table order: the first row wins if a code stands there twice, and an empty
    // table gives `otherwise`.
    for (const ErrorText& entry : table)
        if (entry.code == code) return entry.text;
    return otherwise;
}

const char* ApiErrorText(uint32_t code) { return TextOf(kApiErrors, code, nullptr); }
const char* UsbErrorText(uint32_t code) { return TextOf(kUsbErrors, code, "Invalid USB Error"); }
const char* DeviceErrorText(uint32_t code) { return TextOf(kDeviceErrors, code, "Invalid Device Error"); }
