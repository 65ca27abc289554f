// The Halvo bridge's routes, behind a double of its device: each event the engine raises reaches
// the host as its event code with its value, sent (the host's answer comes back to the bridge)
// or posted, and the two notices of the printer's quality and maintenance that the engine never
// raises reach no one.
#include <gtest/gtest.h>

#include <vector>

#include "BridgeRoutesCheck.h"
#include "halvo/family/HalvoTraits.h"

namespace sorvel::test {
namespace {

TEST(HalvoBridgeRoutes, EachEventReachesTheHostSentOrPostedAsItsTableSays) {
    namespace ev = bridge_event;
    ExpectRoutesHeard(
        halvo::kTraits.bridgeRoutes,
        route_rows::Branch({
            {ev::kMicroPerforation, 1, 0, 0, 14, 1, "MSG of UPERF STRING AVAILABLE(1) Ret ", kRouteAnswer},
            {ev::kStandByEntered, 0, 0, 0, 10, 1, "MSG of STAND-BY(1) Ret ", 1},
            {ev::kStandByLeft, 0, 0, 0, 10, 0, "MSG of STAND-BY(0) Ret ", 1},
        }));
}

}  // namespace
}  // namespace sorvel::test
