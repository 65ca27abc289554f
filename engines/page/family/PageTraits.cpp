// The family row of the engine the page-scanner sources are built into, and what the rows of
// those engines share.
#include "page/family/PageTraits.h"

#include "halvo/family/HalvoTraits.h"
#include "page/family/EngineRow.h"
#include "page/family/PageIdentity.h"
#include "page/family/PageSideSearch.h"
#include "page/images/PageReductions.h"

namespace page {

namespace {

namespace ev = bridge_event;

// The events the page-scanner sources raise: the Halvo scanner's but the stand-by and the
// micro-perforation strings (the engines bind no outside library).
constexpr auto kBridgeRoutes =
    BridgeRoutesWithout(halvo::kBridgeRoutes, {ev::kStandByEntered, ev::kStandByLeft, ev::kMicroPerforation});

}  // namespace

const FamilyTraits& Traits() { return Row().family; }

FamilyTraits SharedTraits() {
    FamilyTraits t = halvo::kTraits;
    t.usb = kUsbIdentity;
    // Older firmware always locks the device.
    t.minimumFirmware = kMinimumFirmware;
    // The engine binds none of the maker's outside libraries: its firmware update writes the
    // flash image it carries.
    t.outsideLibraries = 0;
    // The Halvo row's spot-noise filter is the Halvo scanner's own: page sides are not smoothed.
    t.spotNoise = {};
    // The franked front images are taken in a second pass of the front.
    t.frankedFrontSecondPass = true;
    // Cheques and cards against each row's background, pages against each column's; a card is
    // cut where its edges are.
    t.cropping = {.edges = DetectSideEdges};
    // Outputs at 240 and 120 dpi too, and the 24-bit halving sized as the other ratios.
    t.reductions = Reductions();
    t.bridgeRoutes = kBridgeRoutes;
    return t;
}

}  // namespace page
