// The page-scanner engine's device-error texts: the Halvo branch's, but where its own differ.
#include "page/entry/PageErrorTexts.h"

#include "entry/ErrorTexts.h"
#include "device/ErrorCodes.h"
#include "halvo/entry/HalvoErrorTexts.h"
#include "page/family/EngineRow.h"

namespace page {

namespace {

// Where the page scanner's texts differ from the Halvo branch's: its paper track, and a device
// not enabled; the sorter error's text is the engine's own.
constexpr ErrorText kOwnDeviceErrors[] = {
    {11, "Device Error: Paper Track is open"},
    {27, "Device Error: Not enabled device "},
};

}  // namespace

const char* DeviceErrorText(uint32_t code) {
    if (code == kDeviceErrorSorterErrorPending) return Row().sorterErrorPendingText;
    const char* own = TextOf(kOwnDeviceErrors, code, nullptr);
    return own ? own : halvo::DeviceErrorText(code);
}

}  // namespace page
