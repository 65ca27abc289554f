// Virtual time: waits end in deadline order, without real waiting, and only once every
// participant waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace {

using platform::ScopedClock;
using platform::ScopedParticipant;
using platform::VirtualClock;

struct SleepOrder {
    std::mutex mutex;
    std::vector<int> order;
};

struct Sleeper {
    SleepOrder* log;
    DWORD ms;
    int tag;
};

DWORD SleepThenRecord(void* arg) {
    auto* s = static_cast<Sleeper*>(arg);
    Sleep(s->ms);
    std::lock_guard<std::mutex> lock(s->log->mutex);
    s->log->order.push_back(s->tag);
    return 0;
}

TEST(VirtualClock, LongSleepsEndInDeadlineOrderWithoutRealWaiting) {
    VirtualClock clock;
    ScopedClock installed(clock);
    ScopedParticipant me(clock);  // time must not move on while the sleepers are being started
    SleepOrder log;
    Sleeper sleepers[] = {{&log, 60000, 3}, {&log, 1000, 1}, {&log, 30000, 2}};
    std::vector<HANDLE> threads;
    const auto realStart = std::chrono::steady_clock::now();
    const uint64_t start = clock.NowMs();
    for (Sleeper& s : sleepers) threads.push_back(CreateThread(nullptr, 0, SleepThenRecord, &s, 0, nullptr));
    EXPECT_EQ(WaitForMultipleObjects(3, threads.data(), TRUE, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(log.order, (std::vector<int>{1, 2, 3}));
    EXPECT_GE(clock.NowMs() - start, 60000u);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(10));
    for (HANDLE t : threads) CloseHandle(t);
}

struct TimedWait {
    VirtualClock* clock;
    HANDLE event;
    std::atomic<DWORD> result{0xFFFF};
    std::atomic<uint64_t> waited{0};
};

DWORD WaitOneMinute(void* p) {
    auto* w = static_cast<TimedWait*>(p);
    const uint64_t start = w->clock->NowMs();
    w->result = WaitForSingleObject(w->event, 60000);
    w->waited = w->clock->NowMs() - start;
    return 0;
}

TEST(VirtualClock, ManualAdvanceEndsATimedWaitExactlyAtItsLimit) {
    VirtualClock clock(VirtualClock::Options{.autoAdvance = false});
    ScopedClock installed(clock);
    TimedWait wait{&clock, CreateEvent(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, WaitOneMinute, &wait, 0, nullptr);
    ASSERT_TRUE(clock.WaitForWaiters(1));
    // Steps of 7 s: each advance stops at the deadline on its way.
    while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) clock.Advance(7000);
    EXPECT_EQ(wait.result.load(), WAIT_TIMEOUT);
    EXPECT_EQ(wait.waited.load(), 60000u);
    CloseHandle(thread);
    CloseHandle(wait.event);
}

// A jump ends the minute's wait at the jump's end, not at its own deadline: the wait saw the
// whole jump at once.
TEST(VirtualClock, AJumpEndsEveryWaitOnItsWayAtTheJumpsEnd) {
    VirtualClock clock(VirtualClock::Options{.autoAdvance = false});
    ScopedClock installed(clock);
    TimedWait wait{&clock, CreateEvent(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, WaitOneMinute, &wait, 0, nullptr);
    ASSERT_TRUE(clock.WaitForWaiters(1));
    const uint64_t start = clock.NowMs();
    clock.Jump(300000);
    EXPECT_EQ(clock.NowMs() - start, 300000u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(wait.result.load(), WAIT_TIMEOUT);
    EXPECT_EQ(wait.waited.load(), 300000u);
    CloseHandle(thread);
    CloseHandle(wait.event);
}

TEST(VirtualClock, TimeStandsStillWhileAParticipantWorks) {
    VirtualClock clock;
    ScopedClock installed(clock);
    ScopedParticipant me(clock);
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            Sleep(5000);
            return 0;
        },
        nullptr, 0, nullptr);
    const uint64_t start = clock.NowMs();
    // This thread is a participant and is not waiting: the sleeper must not be woken early,
    // though the clock gives way after its stall limit.
    const auto realStart = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - realStart < std::chrono::milliseconds(20)) {
    }
    EXPECT_EQ(clock.NowMs(), start);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_GE(clock.NowMs() - start, 5000u);
    CloseHandle(thread);
}

TEST(VirtualClock, LocalTimeFollowsVirtualTime) {
    VirtualClock clock(VirtualClock::Options{.start = {2020, 1, 3, 22, 23, 59, 59, 900}, .autoAdvance = false});
    ScopedClock installed(clock);
    clock.Advance(200);
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_EQ(now.wDay, 23);
    EXPECT_EQ(now.wHour, 0);
    EXPECT_EQ(now.wMinute, 0);
    EXPECT_EQ(now.wSecond, 0);
    EXPECT_EQ(now.wMilliseconds, 100);
}

}  // namespace
