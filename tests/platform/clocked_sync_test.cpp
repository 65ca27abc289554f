// The standard-style locks and signals on the installed clock: their waits end by virtual
// time, and a lock held across a clocked wait does not stop that time.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/clock.h"
#include "platform/clocked_sync.h"
#include "platform/thread.h"
#include "platform/sync.h"

namespace {

using platform::RecursiveMutex;
using platform::ScopedClock;
using platform::ScopedParticipant;
using platform::Signal;
using platform::VirtualClock;

class ClockedSync : public ::testing::Test {
protected:
    VirtualClock clock_;
    ScopedClock installed_{clock_};
    ScopedParticipant me_{clock_};
};

TEST_F(ClockedSync, ManualSignalStaysSetAnAutomaticOneIsTakenByOneWait) {
    Signal manual;
    Signal automatic(Signal::Mode::Automatic);
    manual.Set();
    automatic.Set();
    EXPECT_TRUE(manual.WaitFor(0));
    EXPECT_TRUE(manual.WaitFor(0));
    EXPECT_TRUE(automatic.WaitFor(0));
    EXPECT_FALSE(automatic.WaitFor(0));
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());
}

TEST_F(ClockedSync, ASignalWaitEndsAtItsVirtualDeadlineOrWhenSet) {
    Signal signal;
    uint64_t start = clock_.NowMs();
    EXPECT_FALSE(signal.WaitFor(5000));
    EXPECT_EQ(clock_.NowMs() - start, 5000u);

    struct Job {
        Signal* signal;
    } job{&signal};
    HANDLE setter = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            Sleep(700);
            static_cast<Job*>(p)->signal->Set();
            return 0;
        },
        &job, 0, nullptr);
    start = clock_.NowMs();
    EXPECT_TRUE(signal.WaitFor(INFINITE));
    EXPECT_EQ(clock_.NowMs() - start, 700u);
    WaitForSingleObject(setter, INFINITE);
    CloseHandle(setter);
}

// The owner sleeps 10 s holding the lock: a thread that wants it waits on the clock, so the
// sleep passes in virtual time and the lock is had the moment it is let go.
TEST_F(ClockedSync, ALockHeldAcrossASleepIsHadWhenTheOwnerLetsItGo) {
    struct Job {
        RecursiveMutex mutex;
        uint64_t gotAt = 0;
        VirtualClock* clock;
    } job{{}, 0, &clock_};
    std::unique_lock<RecursiveMutex> held(job.mutex);
    {
        std::lock_guard<RecursiveMutex> again(job.mutex);  // its owner takes it again
    }
    HANDLE waiter = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            auto* j = static_cast<Job*>(p);
            EXPECT_FALSE(j->mutex.try_lock());
            std::lock_guard<RecursiveMutex> lock(j->mutex);
            j->gotAt = j->clock->NowMs();
            return 0;
        },
        &job, 0, nullptr);
    const uint64_t start = clock_.NowMs();
    Sleep(10000);
    held.unlock();
    WaitForSingleObject(waiter, INFINITE);
    CloseHandle(waiter);
    EXPECT_EQ(job.gotAt - start, 10000u);
}

}  // namespace
