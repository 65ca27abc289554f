// The demo's automatic run: the faults a deck plans, read from its fault= settings, and the
// summary of what the page saw, with the faults of a run that did not go as planned.
#include <gmock/gmock.h>

#include <functional>

#include "app/DeckPlan.h"
#include "app/RunSummary.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kDeck =
    "# a comment\n"
    "cheque font=e13b\n"
    "cheque font=e13b fault=jam@fed\n"
    "\n"
    "cheque font=e13b fault=doublefeed\n"
    "cheque font=e13b fault=coveropen\n";

class RunSummary : public ::testing::Test {
protected:
    RunSummary() {
        EXPECT_TRUE(WriteFile(folders.Root() + "/plan.deck", kDeck));
        std::string error;
        plan = demo::DeckPlan::Read(folders.Root() + "/plan.deck", &error);
        EXPECT_TRUE(plan) << error;
    }
    // Documents 1 to `count` announced and completed.
    void Completed(uint32_t count) {
        for (uint32_t id = 1; id <= count; ++id) {
            feeds.Announced(id);
            feeds.CodelineRead(false);
            feeds.Completed(id);
        }
    }
    TestFolders folders;
    std::optional<demo::DeckPlan> plan;
    demo::CFeedRecord feeds;
};

TEST_F(RunSummary, ADeckPlansItsFaultsInItsOrder) {
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->Documents(), 4u);
    std::vector<std::string> faults;
    for (const auto& fault : plan->Faults())
        faults.push_back(std::to_string(fault.document) + " " + fault.name + " " + std::to_string(fault.error));
    EXPECT_THAT(faults, ElementsAre("2 jam@fed 7", "3 doublefeed 7", "4 coveropen 11"));
    // The exceptions of one error tell its faults one after the other.
    EXPECT_EQ(plan->Telling(7, 0)->name, "jam@fed");
    EXPECT_EQ(plan->Telling(7, 1)->name, "doublefeed");
    EXPECT_EQ(plan->Telling(7, 2), nullptr);
    EXPECT_EQ(plan->Telling(22, 0), nullptr);
}

TEST_F(RunSummary, AFileThatIsNotADeckIsRefused) {
    ASSERT_TRUE(WriteFile(folders.Root() + "/bad.deck", "cheque fault=meltdown\n"));
    std::string error;
    EXPECT_FALSE(demo::DeckPlan::Read(folders.Root() + "/bad.deck", &error));
    EXPECT_THAT(error, HasSubstr("line 1: bad setting \"fault=meltdown\""));
    EXPECT_FALSE(demo::DeckPlan::Read(folders.Root() + "/missing.deck", &error));
    EXPECT_THAT(error, HasSubstr("cannot be read"));
}

TEST_F(RunSummary, PlannedFaultsAndTheHoppersEndAreNoFaultsOfTheRun) {
    Completed(2);
    feeds.Announced(3);
    feeds.CodelineRead(true);
    feeds.ExceptionSeen({4, 7, "Device Error: Sorter Error Pending", "ERR: TRANSPORT ERR - DOC LOST"});
    feeds.ExceptionSeen({3, 7, "Device Error: Sorter Error Pending", "ERR: TRANSPORT ERR - DOC LOST"});
    feeds.ExceptionSeen({0, 7, "Device Error: Sorter Error Pending", "ERR: TRANSPORT ERR - MULTIPLE FEED DETECTED"});
    feeds.ExceptionSeen({0, 30, "Device Error: Feeder Empty", ""});
    const demo::RunSummary summary = demo::SummarizeRun(feeds, &*plan);
    EXPECT_THAT(summary.faults, IsEmpty());
    EXPECT_THAT(summary.lines,
                ElementsAre("Documents: 4 fed (1 of them named by an exception only), 4 ended (2 completed, 2 in "
                            "exceptions)",
                            "Code lines: 2 read, 1 rejected", "Exceptions:",
                            "  Doc 4, 3: ERR: TRANSPORT ERR - DOC LOST (device error 7, planned: jam@fed)",
                            "  no document: ERR: TRANSPORT ERR - MULTIPLE FEED DETECTED (device error 7, planned: "
                            "doublefeed)",
                            "  no document: Device Error: Feeder Empty (device error 30, the end of a hopper run)"));
}

TEST_F(RunSummary, AnUnplannedExceptionOrADocumentWithoutOneEndIsAFault) {
    struct Case {
        const char* name;
        std::function<void(demo::CFeedRecord&)> run;
        bool withPlan;
        const char* fault;
    };
    const Case cases[] = {
        {"unplanned",
         [](demo::CFeedRecord& f) {
             f.ExceptionSeen({2, 22, "Device Error: Acquisition Error", ""});
         },
         true, "an exception the deck does not plan: Device Error: Acquisition Error (device error 22, Doc 2)"},
        // A third exception of error 7 with a text of its own: the deck plans two.
        {"one more than planned",
         [](demo::CFeedRecord& f) {
             for (const char* said : {"A", "B", "C"}) f.ExceptionSeen({0, 7, "", said});
         },
         true, "an exception the deck does not plan: C (device error 7, no document)"},
        {"without a deck",
         [](demo::CFeedRecord& f) {
             f.ExceptionSeen({0, 7, "", "A"});
         },
         false, "an exception the deck does not plan: A (device error 7, no document)"},
        {"lost", [](demo::CFeedRecord& f) { f.Announced(3); }, true, "documents that never ended: Doc 3"},
        {"ended twice",
         [](demo::CFeedRecord& f) {
             f.Announced(3);
             f.Completed(3);
             f.ExceptionSeen({3, 7, "", "A"});
         },
         true, "documents that ended more than once: Doc 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        demo::CFeedRecord record;
        // The deck's four documents were heard of before.
        for (uint32_t id = 11; id <= 14; ++id) {
            record.Announced(id);
            record.Completed(id);
        }
        c.run(record);
        EXPECT_THAT(demo::SummarizeRun(record, c.withPlan ? &*plan : nullptr).faults, ElementsAre(c.fault));
    }
}

// A document of the deck that the page never heard of (its new-document event lost, or the
// scanner's naming of a fed document) fails the run; without a deck nothing is counted.
TEST_F(RunSummary, ADocumentOfTheDeckNeverHeardOfIsAFault) {
    Completed(3);
    EXPECT_THAT(demo::SummarizeRun(feeds, &*plan).faults,
                ElementsAre("documents of the deck never heard of: 1 of its 4"));
    EXPECT_THAT(demo::SummarizeRun(feeds, nullptr).faults, IsEmpty());
    feeds.ExceptionSeen({4, 7, "", "ERR: TRANSPORT ERR - DOC LOST"});
    EXPECT_THAT(demo::SummarizeRun(feeds, &*plan).faults, IsEmpty()) << "named by its exception only";
}

// A run that a planned fault ended for good (a scanner whose track the operator clears by
// hand) leaves the deck's documents from the fault's row on in the scanner: they are not lost,
// and the summary says where the deck stopped; one before the fault never heard of still is.
TEST_F(RunSummary, ARunStoppedForGoodByAPlannedFaultCountsOnlyTheDocumentsBeforeIt) {
    const demo::DeckPlan::Fault* jam = &plan->Faults().front();
    ASSERT_EQ(jam->document, 2u);
    feeds.Announced(1);
    feeds.CodelineRead(false);
    feeds.Completed(1);
    feeds.ExceptionSeen({0, 7, "", "ERR: DOC LOST"});
    const demo::RunSummary stopped = demo::SummarizeRun(feeds, &*plan, jam);
    EXPECT_THAT(stopped.faults, IsEmpty());
    EXPECT_THAT(stopped.lines, ::testing::Contains(HasSubstr("Left in the scanner: the deck's documents from its row "
                                                             "2 on, behind the planned jam@fed")));
    EXPECT_THAT(demo::SummarizeRun(feeds, &*plan).faults,
                ElementsAre("documents of the deck never heard of: 3 of its 4"));
    demo::CFeedRecord none;
    none.ExceptionSeen({0, 7, "", "ERR: DOC LOST"});
    EXPECT_THAT(demo::SummarizeRun(none, &*plan, jam).faults,
                ElementsAre("documents of the deck never heard of: 1 of its 4"));
}

}  // namespace
}  // namespace sorvel::test
