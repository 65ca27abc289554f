// The page-scanner family's row of traits, from the Halvo branch's row.
#include "page/family/PageTraits.h"

#include "halvo/family/HalvoTraits.h"
#include "page/family/PageIdentity.h"
#include "page/images/ImageCropping.h"
#include "page/images/PageBuffers.h"

namespace page {

const FamilyTraits& Traits() {
    // Made on first use: the Halvo row and the USB identity belong to other units.
    static const FamilyTraits traits = [] {
        FamilyTraits t = halvo::kTraits;
        t.engineName = "LxA4Engine";
        t.productName = "LX-A4Pg";
        t.snmpType = 6;
        t.usb = kUsbIdentity;
        // Older firmware always locks the device.
        t.minimumFirmware = kMinimumFirmware;
        // The engine binds none of the maker's outside libraries: its firmware update writes
        // the flash image it carries.
        t.outsideLibraries = 0;
        t.registryKey = "Software\\Corvan\\SorvelApi\\LxA4Engine";
        // Two 76 MB input buffers, for a 600-dpi side each, and one print job.
        t.buffers = kBufferLayout;
        // The Halvo row's spot-noise filter is the Halvo scanner's own: page sides are not smoothed.
        t.spotNoise = {};
        t.frankedFrontSecondPass = true;
        // Cheques and cards against each row's background, pages against each column's; a card
        // is cut where its edges are.
        t.cropping = {.edges = DetectSideEdges};
        return t;
    }();
    return traits;
}

}  // namespace page
