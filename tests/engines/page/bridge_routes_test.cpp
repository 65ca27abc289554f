// The bridge routes of the engines built from the page-scanner sources (this program is built
// once per engine), behind the bridge bench's double of their device: each event they raise
// reaches the host as its event code with its value, sent or posted; the stand-by, the
// micro-perforation strings and the printer's notices reach no one; a document in its pocket
// before its item output is told after it.
#include <gtest/gtest.h>

#include <vector>

#include "BridgeRoutesCheck.h"
#include "page/family/PageTraits.h"

namespace sorvel::test {
namespace {

namespace ev = bridge_event;

TEST(PageBridgeRoutes, EachEventReachesTheHostSentOrPostedAsItsTableSays) {
    ExpectRoutesHeard(page::Traits().bridgeRoutes,
                      route_rows::Branch({
                          {ev::kMicroPerforation, 1, 0, 0, kHeardByNoOne, 0, "BRIDGE EVENT 24 ID 1 ignored", 0},
                          {ev::kStandByEntered, 0, 0, 0, kHeardByNoOne, 0, "BRIDGE EVENT 18 ID 0 ignored", 0},
                          {ev::kStandByLeft, 0, 0, 0, kHeardByNoOne, 0, "BRIDGE EVENT 19 ID 0 ignored", 0},
                      }));
}

// Event 12 (in pocket) queued before event 10 (item output): the host hears 4, then 5.
TEST(PageBridgeRoutes, ADocumentInItsPocketBeforeItsItemOutputIsToldAfterIt) {
    const std::vector<QueuedRoute> queued = {
        {ev::kNewDocument, 1, 0, 0, 2, 1, "MSG of NEW DOCUMENT(1) Ret ", kRouteAnswer},
        {ev::kDocInPocket, 1, 0, 0, 5, 1, "MSG of DOC IN POCKET(1) Ret ", kRouteAnswer},
        {ev::kSetItemOutput, 1, 0, 0, 4, 1, "MSG of SET ITEM OUTPUT(1) Ret ", kRouteAnswer},
    };
    ExpectRoutesHeard(page::Traits().bridgeRoutes, queued, {{2, 1}, {4, 1}, {5, 1}});
}

}  // namespace
}  // namespace sorvel::test
