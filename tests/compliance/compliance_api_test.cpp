// The compliance suite over the path a host program takes: host -> libSorvelAPI.so -> the
// family's engine -> its USB kit (SORVEL_USB=sim) -> simulator. The API library's state lives
// with the process: each row runs in a process of its own, as ctest runs them.
#include "support/api/ApiFeedingHost.h"
#include "ComplianceSuite.h"

namespace sorvel::test {
namespace {

class Compliance : public ComplianceOver<ApiFeedingHost> {};

TEST_P(Compliance, EveryFedDocumentEndsInExactlyOneTerminalEvent) { FeedRow(); }

INSTANTIATE_TEST_SUITE_P(Families, Compliance, ::testing::ValuesIn(Rows(true)), RowName);

}  // namespace
}  // namespace sorvel::test
