// The Halvo device's printer until the engine drives the scanner's printer.
#include "halvo/device/HalvoPrinterStandIn.h"

namespace halvo {

int CHalvoPrinterStandIn::GetCartridgeInfo(int* valid, uint32_t* identifier) {
    if (valid) *valid = 0;
    if (identifier) *identifier = 0;
    return unavailable_("GetCartridgeInfo");
}

print::JobSending CHalvoPrinterStandIn::SendNextJob(bool, uint32_t, uint32_t*) {
    unavailable_("SendNextJob");
    return print::JobSending::Failed;
}

}  // namespace halvo
