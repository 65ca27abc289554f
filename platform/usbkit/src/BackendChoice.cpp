// Chooses the kit's back end by the SORVEL_USB setting.
#include "platform/folders.h"
#include "UsbBackend.h"

namespace usbkit {

std::unique_ptr<UsbBackend> MakeBackendFromEnvironment() {
    const std::string name = platform::EnvOr("SORVEL_USB", "libusb");
    if (name == "libusb") return MakeLibusbBackend();
    if (name == "sim") return MakeSimBackend();
    return nullptr;
}

}  // namespace usbkit
