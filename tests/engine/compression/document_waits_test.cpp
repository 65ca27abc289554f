// The endorsement and MICR waits against a device double, on the virtual clock.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "compression/DocumentWaits.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "support/TestFolders.h"

using namespace compression;

namespace {

class MarkingEndorsement final : public IVirtualEndorsement {
public:
    explicit MarkingEndorsement(BYTE mark) : mark_(mark) {}
    // Each area drawn leaves the mark in the byte of its own number, so a test can tell which
    // endorsement was drawn and in which areas. The buffer must be longer than the highest area
    // number.
    void DrawAreaBitmap(int area, BYTE* dib) override { dib[area] = mark_; }
    void DrawAreaText(int, BYTE*) override { ++texts; }
    int texts = 0;

private:
    BYTE mark_;
};

class FakeDevice final : public IDocumentWaitSource {
public:
    bool IsVirtualEndorsementEnabled() override { return enabled; }
    // The answer follows the installed clock, so feeding can end in the middle of a wait as
    // virtual time advances, with no second thread to switch it off.
    bool IsFeeding() override { return feeding && platform::GetClock().NowMs() < feedingUntilMs; }
    // True means only that the id has an entry; the pointer handed back may still be null. The
    // list keeps ownership, so the pointer dies with RemoveVirtualEndorsement.
    bool FindVirtualEndorsement(uint32_t id, IVirtualEndorsement*& endorsement) override {
        const auto it = list.find(id);
        if (it == list.end()) return false;
        endorsement = it->second.get();
        return true;
    }
    void RemoveVirtualEndorsement(uint32_t id) override {
        list.erase(id);
        // Recorded even when the id had no entry, so the vector shows every removal call, repeats
        // included.
        removed.push_back(id);
    }
    void SignalSoftwareOverload(uint32_t) override { ++overloads; }
    bool IsMicrCompleted(uint32_t id, bool& known) override {
        // With the default of 0, every nonzero document id is known.
        known = id != unknownId;
        return platform::GetClock().NowMs() >= micrDoneAtMs;
    }

    bool enabled = true;
    bool feeding = true;
    uint64_t feedingUntilMs = UINT64_MAX;
    uint64_t micrDoneAtMs = 0;
    uint32_t unknownId = 0;
    int overloads = 0;
    std::map<uint32_t, std::unique_ptr<MarkingEndorsement>> list;
    std::vector<uint32_t> removed;
};

class DocumentWaitsTest : public ::testing::Test {
protected:
    // Its own runtime folder: the log's cross-process mutex is the test's alone.
    sorvel::test::TestFolders folders_;
    // Members are built in this order and destroyed in reverse: the clock must exist before the
    // two scopes that take it, and the device and the counter before the waits that use them.
    platform::VirtualClock clock_;
    platform::ScopedClock installed_{clock_};
    platform::ScopedParticipant participant_{clock_};
    FakeDevice device_;
    int timeouts_ = 0;
    CDocumentWaits waits_{device_, 0, [this] { ++timeouts_; }};
};

}  // namespace

TEST_F(DocumentWaitsTest, EndorsementIsTheDocumentsOwnWhateverTheQueueOrder) {
    // The map puts 7 ahead of 8, so taking the first entry instead of looking up the id would draw
    // 0x77.
    device_.list[8] = std::make_unique<MarkingEndorsement>(0x88);
    device_.list[7] = std::make_unique<MarkingEndorsement>(0x77);
    ASSERT_EQ(waits_.WaitForVirtualEndorsement(8, 0), 1);
    // Two rear images of one document both get its endorsement; the entry goes once.
    for (int image = 0; image < 2; ++image) {
        BYTE dib[16] = {};
        waits_.ApplyVirtualEndorsement(8, 0, dib);
        EXPECT_EQ(dib[0], 0x88);
        EXPECT_EQ(dib[7], 0x88);
    }
    waits_.ReleaseVirtualEndorsement(8, 0);
    EXPECT_EQ(device_.removed, std::vector<uint32_t>{8});
    EXPECT_EQ(device_.list.count(7), 1u);
    BYTE dib[16] = {};
    waits_.ApplyVirtualEndorsement(8, 0, dib);  // released: nothing drawn
    EXPECT_EQ(dib[0], 0);
}

TEST_F(DocumentWaitsTest, FrontAndDisabledEndorsementDoNotWait) {
    const uint64_t start = clock_.NowMs();
    // The list is empty here, so a result of 1 cannot come from an endorsement that was found.
    EXPECT_EQ(waits_.WaitForVirtualEndorsement(1, 1), 1);
    device_.enabled = false;
    EXPECT_EQ(waits_.WaitForVirtualEndorsement(1, 0), 1);
    waits_.ReleaseVirtualEndorsement(1, 0);
    EXPECT_TRUE(device_.removed.empty());
    // An unmoved virtual clock shows that none of these calls slept.
    EXPECT_EQ(clock_.NowMs(), start);
}

TEST_F(DocumentWaitsTest, FeedingStopsDuringTheEndorsementWait) {
    const uint64_t start = clock_.NowMs();
    // Document 5 is never listed, so only the end of feeding can finish this wait; the bound below
    // leaves 100 ms for noticing it.
    device_.feedingUntilMs = start + 1000;
    EXPECT_EQ(waits_.WaitForVirtualEndorsement(5, 0), 0);
    EXPECT_LE(clock_.NowMs() - start, 1100u);
    EXPECT_EQ(device_.overloads, 0);
    EXPECT_EQ(waits_.IsWaitingForVirtualEndorsement(), 0);
}

TEST_F(DocumentWaitsTest, EntryWithoutEndorsementIsMissing) {
    // The lookup succeeds with a null pointer, so finding the entry is not enough for a result of
    // 1.
    device_.list[5] = nullptr;
    EXPECT_EQ(waits_.WaitForVirtualEndorsement(5, 0), 0);
}

TEST_F(DocumentWaitsTest, MicrWait) {
    struct Case {
        uint64_t doneAtMs;
        uint32_t unknownId;
        uint64_t feedingMs;
        int result;
        uint64_t maxElapsedMs;
        int timeouts;  // the time-out's own step ran
    } cases[] = {
        {300, 0, UINT64_MAX, 1, 320, 0},          // completes after 300 ms
        {UINT64_MAX, 0, UINT64_MAX, 1, 5010, 1},  // never: the time-out ends it
        {UINT64_MAX, 4, UINT64_MAX, 0, 0, 0},     // an unknown document at once
        {UINT64_MAX, 0, 200, 1, 220, 0},          // the feeding stops first
    };
    for (const Case& c : cases) {
        // Adding UINT64_MAX to the current time would wrap round to the past; 1000000 ms lies well
        // beyond the 5000 ms time-out.
        device_.micrDoneAtMs = clock_.NowMs() + (c.doneAtMs == UINT64_MAX ? 1000000 : c.doneAtMs);
        device_.unknownId = c.unknownId;
        device_.feedingUntilMs = c.feedingMs == UINT64_MAX ? UINT64_MAX : clock_.NowMs() + c.feedingMs;
        timeouts_ = 0;
        const uint64_t start = clock_.NowMs();
        EXPECT_EQ(waits_.WaitForMicr(4, 5000), c.result);
        EXPECT_LE(clock_.NowMs() - start, c.maxElapsedMs);
        EXPECT_EQ(waits_.IsWaitingForMicr(), 0);
        EXPECT_EQ(timeouts_, c.timeouts);
    }
}

// The transfer thread waits for MICR through the same waits as the compression thread: one wait
// ending while the other goes on leaves the other seen.
TEST_F(DocumentWaitsTest, AMicrWaitEndingLeavesAnotherStillSeen) {
    device_.micrDoneAtMs = UINT64_MAX;
    // Document 9 is refused at once while 4 stays known, so the two waits end at different times.
    device_.unknownId = 9;
    HANDLE waiter = CreateThread(
        nullptr, 0,
        [](void* waits) -> DWORD {
            static_cast<CDocumentWaits*>(waits)->WaitForMicr(4, 1000);
            return 0;
        },
        &waits_, 0, nullptr);
    // Time stands still while this thread runs: the other stays in its wait.
    while (!waits_.IsWaitingForMicr()) std::this_thread::yield();
    EXPECT_EQ(waits_.WaitForMicr(9, 1000), 0);
    // A single flag cleared by whichever wait ends first would read 0 here.
    EXPECT_EQ(waits_.IsWaitingForMicr(), 1);
    // Blocking lets virtual time reach the waiter's 1000 ms time-out. The thread must end before
    // the fixture, since it uses waits_ by address.
    EXPECT_EQ(WaitForSingleObject(waiter, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(waits_.IsWaitingForMicr(), 0);
    CloseHandle(waiter);
}
