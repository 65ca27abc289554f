// The page-scanner engine's device-error texts: the Halvo branch's, but where its own differ.
#include "page/entry/PageErrorTexts.h"

#include "entry/ErrorTexts.h"
#include "halvo/entry/HalvoErrorTexts.h"

namespace page {

namespace {

// Where the page scanner's texts differ from the Halvo branch's: its feeder in the jam text,
// its paper track, and a device not enabled.
constexpr ErrorText kOwnDeviceErrors[] = {
    {7,
     "Device Error: Sorter Error Pending - Photocells Callibration Failure, Jam Document or Auto Feeder "
     "Unrecoverable Error"},
    {11, "Device Error: Paper Track is open"},
    {27, "Device Error: Not enabled device "},
};

}  // namespace

const char* DeviceErrorText(uint32_t code) {
    const char* own = TextOf(kOwnDeviceErrors, code, nullptr);
    return own ? own : halvo::DeviceErrorText(code);
}

}  // namespace page
