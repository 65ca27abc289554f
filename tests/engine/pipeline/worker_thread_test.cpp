// The worker-thread bases: a bounded wait for a thread's end, the framework's hooks, and the
// queue-serving loop with its busy flag and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pipeline/EventWorker.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "support/WaitFor.h"

namespace {

using platform::ScopedClock;
using platform::ScopedParticipant;
using platform::VirtualClock;

// Runs until `release` is set.
class HeldWorker final : public CWorkerThread {
public:
    HeldWorker(HANDLE release, int init) : release_(release), init_(init) {}
    std::atomic<int> ran{0}, exited{0};

protected:
    int InitInstance() override { return init_; }
    int Run() override {
        ran = 1;
        WaitForSingleObject(release_, INFINITE);
        ExitInstance();
        return 1;
    }
    int ExitInstance() override {
        exited = 1;
        return 0;
    }

private:
    HANDLE release_;
    int init_;
};

class WorkerThreadTest : public ::testing::Test {
protected:
    VirtualClock clock_;
    ScopedClock installed_{clock_};
    ScopedParticipant me_{clock_};
    HANDLE release_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ~WorkerThreadTest() override { CloseHandle(release_); }
};

TEST_F(WorkerThreadTest, AThreadThatDoesNotEndIsWaitedForOnlyUpToTheLimit) {
    HeldWorker worker(release_, 1);
    ASSERT_TRUE(worker.CreateSuspended("held", ThreadPriority::Highest));
    EXPECT_EQ(worker.Priority(), ThreadPriority::Highest);
    EXPECT_FALSE(worker.WaitForEnd(100)) << "still suspended";
    EXPECT_EQ(worker.ran, 0);
    ASSERT_TRUE(worker.Resume());
    const uint64_t start = clock_.NowMs();
    EXPECT_FALSE(worker.WaitForEnd(2000));
    EXPECT_GE(clock_.NowMs() - start, 2000u);
    SetEvent(release_);
    EXPECT_TRUE(worker.WaitForEnd(2000));
    EXPECT_EQ(worker.exited, 1);
}

TEST_F(WorkerThreadTest, ARefusedInitInstanceSkipsRunButNotExitInstance) {
    HeldWorker worker(release_, 0);
    ASSERT_TRUE(worker.CreateSuspended("refused", ThreadPriority::Normal));
    ASSERT_TRUE(worker.Resume());
    EXPECT_TRUE(worker.WaitForEnd(1000));
    EXPECT_EQ(worker.ran, 0);
    EXPECT_EQ(worker.exited, 1);
}

// Once asked to stop, spends `busy` of real time outside the clock before it ends, as a thread
// computing or inside a system call does.
class SlowToEndWorker final : public CWorkerThread {
public:
    explicit SlowToEndWorker(std::chrono::milliseconds busy) : busy_(busy) {}

protected:
    int Run() override {
        WaitForStop(INFINITE);
        std::this_thread::sleep_for(busy_);
        return 0;
    }

private:
    std::chrono::milliseconds busy_;
};

// A virtual clock moves on to the nearest deadline once nothing has changed for its stall time,
// and cannot tell a thread busy outside it from a blocked one: the stop wait still gives the
// thread its whole limit in real time, so a thread that ends within it is not let go.
TEST(WorkerThreadStop, AThreadBusyOutsideTheClockWhileItEndsIsWaitedForTheLimitInRealTime) {
    VirtualClock::Options options;
    options.stallMs = 50;
    VirtualClock clock(options);
    ScopedClock installed(clock);
    ScopedParticipant me(clock);
    SlowToEndWorker worker(std::chrono::milliseconds(400));
    ASSERT_TRUE(worker.CreateSuspended("slow", ThreadPriority::Normal));
    ASSERT_TRUE(worker.Resume());
    worker.RequestStop();
    EXPECT_TRUE(worker.WaitForEnd(3000));
}

// Sleeps in steps on the virtual clock, counts its runs and notes the thread it ran on.
class SteppingWorker final : public CWorkerThread {
public:
    explicit SteppingWorker(std::atomic<int>* runs) : runs_(runs) {}
    std::atomic<DWORD> ranOn{0};

protected:
    int Run() override {
        ++*runs_;
        ranOn = GetCurrentThreadId();
        for (int step = 0; step < 5; ++step) Sleep(10);
        return 0;
    }

private:
    std::atomic<int>* runs_;
};

// Counted by the clock from its creation: the owner's longer wait cannot jump time past the
// worker's sleeps, which end first and in order.
TEST_F(WorkerThreadTest, AWorkerTakesPartInVirtualTimeFromItsCreation) {
    std::atomic<int> runs{0};
    SteppingWorker worker(&runs);
    ASSERT_TRUE(worker.CreateSuspended("steps", ThreadPriority::Normal));
    EXPECT_NE(worker.ThreadId(), 0u);
    const uint64_t start = clock_.NowMs();
    ASSERT_TRUE(worker.Resume());
    EXPECT_TRUE(worker.WaitForEnd(1000));
    EXPECT_EQ(clock_.NowMs() - start, 50u);
    EXPECT_EQ(worker.ranOn, worker.ThreadId());
    EXPECT_EQ(runs, 1);
}

TEST_F(WorkerThreadTest, AWorkerLetGoBeforeItRanEndsWithoutRunningItsHooks) {
    std::atomic<int> runs{0};
    auto worker = std::make_unique<SteppingWorker>(&runs);
    ASSERT_TRUE(worker->CreateSuspended("never", ThreadPriority::Normal));
    worker.reset();  // returns: the suspended thread is let go and joined
    EXPECT_EQ(runs, 0);
}

// Keeps the events it handles; event 9 holds it until `release` is set.
class RecordingWorker final : public CEventWorker {
public:
    explicit RecordingWorker(HANDLE release) : release_(release) {}
    std::vector<uint32_t> Handled() {
        std::lock_guard<std::mutex> lock(mutex_);
        return handled_;
    }
    // True once the worker is inside event 9.
    bool Held() const { return held_; }

protected:
    void HandleEvent(const QueuedEvent& event) override {
        if (event.code == 9) {
            held_ = true;
            WaitForSingleObject(release_, INFINITE);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        handled_.push_back(event.id);
    }
    void LogEvent(const QueuedEvent&) override {}

private:
    HANDLE release_;
    std::atomic<bool> held_{false};
    std::mutex mutex_;
    std::vector<uint32_t> handled_;
};

TEST_F(WorkerThreadTest, AQueueWorkerIsBusyWhileHandlingAndFinishesTheEventBeforeItStops) {
    CEventQueue queue;
    RecordingWorker worker(release_);
    EXPECT_EQ(worker.SetEventQueue(nullptr), 0);
    ASSERT_EQ(worker.SetEventQueue(&queue), 1);
    ASSERT_TRUE(worker.CreateSuspended("queue", ThreadPriority::Normal));
    queue.Put(1, 1, nullptr);
    queue.Put(9, 2, nullptr);
    ASSERT_TRUE(worker.Resume());
    ASSERT_TRUE(sorvel::test::WaitFor([&] { return worker.Held(); }, 10000))
        << "the worker never took the first events";
    EXPECT_EQ(worker.IsProcessingEvent(), 1) << "held in event 2";
    queue.Put(1, 3, nullptr);
    worker.RequestStop();
    EXPECT_FALSE(worker.WaitForEnd(500)) << "the event in hand comes first";
    SetEvent(release_);
    EXPECT_TRUE(worker.WaitForEnd(500));
    EXPECT_EQ(worker.Handled(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(queue.GetCount(), 1) << "an event queued after the stop stays queued";
    EXPECT_EQ(worker.IsProcessingEvent(), 0);
}

// A stop drains a worker by waiting for its queue to be empty, then for the worker to be idle.
// Once it has seen both, the event put last has been handled: the worker counts as busy from
// the moment the event leaves the queue, not from a moment after.
TEST(EventWorkerDrain, AnEmptyQueueAndAnIdleWorkerMeanTheEventWasHandled) {
    HANDLE never = CreateEvent(nullptr, TRUE, TRUE, nullptr);  // set: no event is held
    CEventQueue queue;
    RecordingWorker worker(never);
    ASSERT_EQ(worker.SetEventQueue(&queue), 1);
    ASSERT_TRUE(worker.CreateSuspended("drained", ThreadPriority::Normal));
    ASSERT_TRUE(worker.Resume());
    std::vector<uint32_t> seenEarly;
    for (uint32_t id = 1; id <= 3000; ++id) {
        queue.Put(1, id, nullptr);
        while (!queue.IsEmpty() || worker.IsProcessingEvent()) {
        }
        if (worker.Handled().size() != id) seenEarly.push_back(id);
    }
    EXPECT_TRUE(seenEarly.empty()) << seenEarly.size() << " events still in hand when drained, the first "
                                   << seenEarly.front();
    worker.RequestStop();
    EXPECT_TRUE(worker.WaitForEnd(5000));
    CloseHandle(never);
}

}  // namespace
