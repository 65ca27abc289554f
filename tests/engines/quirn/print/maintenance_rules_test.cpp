// The head maintenance rules on the clock: purges when the head stayed uncapped or capped too
// long, cleans and purges after so many printed documents once the batch has ended, capping
// after an idle time, and the purge at connection.
#include <gtest/gtest.h>

#include "quirn/print/MaintenanceRules.h"

namespace {

using print::CMaintenanceRules;
using print::MaintenanceRequest;
using Requests = std::vector<MaintenanceRequest>;

constexpr uint64_t kSecond = 1000;

struct Rules : ::testing::Test {
    uint64_t now = 0;
    bool valid = true;
    int cartridgeReads = 0;
    CMaintenanceRules rules{print::MaintenanceSettings{}, 0};
    print::CartridgeCheck Check() {
        return [this] {
            ++cartridgeReads;
            return valid;
        };
    }
    Requests Poll(uint32_t status = 0) { return rules.OnPoll(status, now, Check()); }
    // Feeds and prints `count` documents one second apart.
    void PrintDocuments(int count) {
        for (int i = 0; i < count; ++i) {
            now += kSecond;
            EXPECT_TRUE(rules.OnDocumentFed(now, Check()).empty());
            rules.OnDocumentPrinted(false, false);
        }
    }
};

TEST_F(Rules, AnUncappedHeadIsPurgedOnceTheBatchHasEnded) {
    now = 1799 * kSecond;
    rules.OnDocumentFed(now, Check());
    EXPECT_TRUE(Poll().empty());
    now = 1800 * kSecond;
    EXPECT_TRUE(Poll().empty());  // due, but documents are still running
    EXPECT_TRUE(rules.UncappedPurgeDue());
    now += 3 * kSecond;
    EXPECT_EQ(Poll(), (Requests{{print::kServicePurge, 1000, true}}));
    EXPECT_FALSE(rules.UncappedPurgeDue());
    EXPECT_TRUE(Poll().empty());  // asked for once
    // Without a valid cartridge the due purge is dropped, not asked for.
    valid = false;
    now += 1800 * kSecond;
    rules.OnDocumentFed(now - 3 * kSecond, Check());
    EXPECT_TRUE(Poll().empty());
    EXPECT_FALSE(rules.UncappedPurgeDue());
}

TEST_F(Rules, PrintedDocumentsBringAPurgeAtOneHundredAndACleanAtTwoHundred) {
    struct Case {
        int documents;
        Requests atBatchEnd;
    } cases[] = {
        {99, {}},
        {100, {{print::kServicePurge, 200, true}}},
        {200, {{print::kServiceClean, 0, true}}},
    };
    for (const Case& c : cases) {
        CMaintenanceRules fresh{print::MaintenanceSettings{}, now};
        rules = fresh;
        rules.OnConnect(0, Check());  // reads the cartridge as valid
        PrintDocuments(c.documents);
        now += 3 * kSecond;
        EXPECT_EQ(Poll(), c.atBatchEnd) << c.documents;
        EXPECT_FALSE(rules.CleanDue());
        EXPECT_FALSE(rules.MidPrintingPurgeDue());
    }
    // Cards and virtual endorsements are not counted.
    rules.OnDocumentPrinted(true, false);
    rules.OnDocumentPrinted(false, true);
    EXPECT_EQ(rules.PrintedSinceClean(), 0u);
}

TEST_F(Rules, AnIdleHeadIsCappedUnlessTheScannerReportsAFault) {
    struct Case {
        uint32_t status;
        bool capped;
    } cases[] = {{0, true},
                 {0x800, false},       // cover open
                 {0x1000, false},      // error
                 {0x4000000, false}};  // lift error
    for (const Case& c : cases) {
        rules = CMaintenanceRules{print::MaintenanceSettings{}, now};
        now += 300 * kSecond;
        EXPECT_TRUE(Poll(c.status).empty());  // not above the idle time-out yet
        now += kSecond;
        const Requests expected = c.capped ? Requests{{print::kServiceCap, 0, true}} : Requests{};
        EXPECT_EQ(Poll(c.status), expected) << c.status;
        EXPECT_TRUE(Poll(c.status).empty());  // the idle time starts again
    }
}

TEST_F(Rules, ACappedHeadLeftTooLongIsPurgedAtTheNextDocument) {
    rules.OnServiceDone(print::kServiceCap, now);
    ASSERT_TRUE(rules.Capped());
    now += 1799 * kSecond;
    EXPECT_TRUE(Poll().empty());
    EXPECT_FALSE(rules.CappedPurgeDue());
    now += kSecond;
    EXPECT_TRUE(Poll().empty());  // a capped head asks for nothing
    EXPECT_TRUE(rules.CappedPurgeDue());
    EXPECT_EQ(rules.OnDocumentFed(now, Check()), (Requests{{print::kServicePurge, 2500, false}}));
    EXPECT_FALSE(rules.CappedPurgeDue());
    rules.OnServiceDone(print::kServicePurge, now);
    EXPECT_FALSE(rules.Capped());
}

TEST_F(Rules, TheScannerIsPurgedWhenItConnectsUnlessItsLiftFailed) {
    EXPECT_EQ(rules.OnConnect(0, Check()), (Requests{{print::kServicePurge, 2500, false}}));
    EXPECT_TRUE(rules.OnConnect(0x4000000, Check()).empty());
    valid = false;
    EXPECT_TRUE(rules.OnConnect(0, Check()).empty());
}

}  // namespace
