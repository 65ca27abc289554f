// The power-message window: its thread table, the suspend, resume and shut-down handshakes
// with worker threads (in virtual time), the end of a session, and the window's lifetime.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "support/settings/SettingsTestSupport.h"
#include "common/OsPwrMsgWindow.h"
#include "platform/clock.h"
#include "platform/power_events.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace {

using namespace sorvel::test;
using platform::PowerEvent;
using platform::PowerEventKind;
using ::testing::EndsWith;
using ::testing::MatchesRegex;

// Raises power events from the test's thread and watches how COsPwrMsgWindow tells registered
// threads and waits for their answers. A raise returns once the handshake is over, so the virtual
// time around it shows whether answers came or the limit ran out. Workers take a slot, poll the
// two request flags and answer through that slot; some tests set the answers themselves or leave
// them out. The window must be started before events are raised, and the tests that start it end
// with CleanUp.
class PwrMsgWindowTest : public ::testing::Test {
protected:
    // Waits in virtual time until `done` holds.
    template <typename Done>
    void WaitFor(Done done) {
        // Ten seconds of virtual time, so a condition that never holds fails instead of hanging.
        // The assertion leaves only this helper, and the calling test goes on.
        const uint64_t limit = clock.NowMs() + 10000;
        while (!done() && clock.NowMs() < limit) Sleep(5);
        ASSERT_TRUE(done());
    }

    // The closing line of the one handshake of that name.
    std::string ClosingLine(const std::string& handshake) {
        // The searched text stops before the window handle, whose value isn't fixed. The empty
        // string returned when no line matched keeps lines[0] from being read out of range.
        const auto lines = log.Matching("COsPwrMsgWindow::" + handshake + "(Quirn, hWnd=0x", "RETURN");
        EXPECT_EQ(lines.size(), 1u);
        return lines.empty() ? "" : lines[0].text;
    }

    // The order of these members matters. The window is built last and destroyed first, so the
    // clock and the log still exist whenever it uses them.
    TestFolders folders;
    LogCapture log;
    platform::VirtualClock clock;
    platform::ScopedClock installed{clock};
    platform::ScopedParticipant participant{clock};
    COsPwrMsgWindow window{"Quirn"};
};

// A worker as the driver and polling threads are: it registers, parks during a suspension and
// finishes at a shut-down request.
struct Worker {
    COsPwrMsgWindow* window;
    // Starts at -2 to mean not registered yet, which differs both from a slot and from the -1
    // AddThread returns for a full table.
    std::atomic<int> slot{-2};
    // Tells the test that a worker has left its parked state; the events themselves don't wait for
    // that.
    std::atomic<int> resumes{0};
    HANDLE thread = nullptr;

    static DWORD Run(void* self) {
        auto* w = static_cast<Worker*>(self);
        COsPwrMsgWindow& window = *w->window;
        const int slot = window.AddThread();
        w->slot = slot;
        for (;;) {
            // Tested at the top of the loop only. A worker parked by a suspension answers a
            // shut-down after the resume, not before.
            if (window.GetOsShutdownRequested(__FILE__, __LINE__)) {
                // The slot is not given back, so the test can still read this answer after the
                // thread has ended.
                window.SetThreadShutdownComplete(slot, 1);
                return 0;
            }
            if (window.GetOsSuspended(__FILE__, __LINE__)) {
                // The answer comes before parking, because the suspend handshake is waiting for
                // it.
                window.SetThreadSuspensionComplete(slot, 1);
                while (window.GetOsSuspended(__FILE__, __LINE__)) Sleep(10);
                // Taken back on waking; otherwise the next suspension would count this thread as
                // parked while it still runs.
                window.SetThreadSuspensionComplete(slot, 0);
                ++w->resumes;
            }
            Sleep(10);
        }
    }
    // The thread works on this object, so Join has to be called before the Worker goes out of
    // scope.
    void Start() { thread = CreateThread(nullptr, 0, Run, this, 0, nullptr); }
    void Join() {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
};

TEST_F(PwrMsgWindowTest, SuspendResumeAndShutDownCompleteWithTwoWorkers) {
    window.StartHiddenWindow();
    Worker workers[2] = {{&window}, {&window}};
    for (Worker& w : workers) w.Start();
    // Both must be registered first, or the handshake would count fewer than two threads.
    WaitFor([&] { return workers[0].slot >= 0 && workers[1].slot >= 0; });

    uint64_t start = clock.NowMs();
    platform::RaiseSuspend();
    // Workers poll every 10 ms, so a suspension they answer ends far below the limit of 60
    // seconds.
    EXPECT_LT(clock.NowMs() - start, 1000u);
    EXPECT_THAT(ClosingLine("WaitForThreadsSuspension"), EndsWith("): 2 of 2 threads are suspended"));

    platform::RaiseResume();
    // Shutting down earlier could meet a worker that is still parked.
    WaitFor([&] { return workers[0].resumes == 1 && workers[1].resumes == 1; });

    start = clock.NowMs();
    platform::RaiseShutDown();
    EXPECT_LT(clock.NowMs() - start, 1000u);
    for (Worker& w : workers) {
        w.Join();
        EXPECT_EQ(window.GetThreadShutdownComplete(w.slot), 1u);
    }
    // With two threads registered the total reads 1, so the wait can end after the first answer;
    // the second may or may not have arrived when the line is written.
    EXPECT_THAT(ClosingLine("WaitForThreadsShutdown"), MatchesRegex(".*: [12] of 1 threads are shutdown"));
    // RaiseShutDown sends both messages, first the question and then the end with wParam 1.
    EXPECT_TRUE(log.Has("MESS", "WM_QUERYENDSESSION wParam 0x00000000 lParam 0x00000000 (Shutdown)"));
    EXPECT_TRUE(log.Has("MESS", "WM_ENDSESSION wParam 0x00000001 lParam 0x00000000 (Proceed)"));
    // The request is down again after the end of the session, so a thread has to notice it while
    // the event is being handled.
    EXPECT_EQ(window.GetOsShutdownRequested(__FILE__, __LINE__), 0u);
    window.CleanUp();
}

TEST_F(PwrMsgWindowTest, WorkersThatNeverAnswerEndTheSuspendWaitAtItsLimit) {
    window.StartHiddenWindow();
    // Slots without a thread behind them, so no answer can come.
    window.AddThread();
    window.AddThread();
    const uint64_t start = clock.NowMs();
    platform::RaiseSuspend();
    const uint64_t waited = clock.NowMs() - start;
    EXPECT_GE(waited, 60000u);
    // The 300 ms above the limit leave room for the steps in which the wait sleeps.
    EXPECT_LT(waited, 60300u);
    EXPECT_THAT(ClosingLine("WaitForThreadsSuspension"), EndsWith("): 0 of 2 threads are suspended"));
    // Running out of time doesn't cancel the suspension; the flag stays up until the resume.
    EXPECT_EQ(window.GetOsSuspended(__FILE__, __LINE__), 1u);
    platform::RaiseResume();
    EXPECT_EQ(window.GetOsSuspended(__FILE__, __LINE__), 0u);
    window.CleanUp();
}

TEST_F(PwrMsgWindowTest, WorkersThatNeverAnswerEndTheShutdownWaitAtItsLimit) {
    window.StartHiddenWindow();
    window.AddThread();
    window.AddThread();
    const uint64_t start = clock.NowMs();
    // The true marks a log-off, which the log shows as lParam 0x80000000.
    platform::RaisePowerEvent({PowerEventKind::QueryEndSession, 0, true});
    const uint64_t waited = clock.NowMs() - start;
    EXPECT_GE(waited, 60000u);
    EXPECT_LT(waited, 60300u);
    EXPECT_THAT(ClosingLine("WaitForThreadsShutdown"), EndsWith("): 0 of 1 threads are shutdown"));
    EXPECT_TRUE(log.Has("MESS", "WM_QUERYENDSESSION wParam 0x00000000 lParam 0x80000000 (LogOff)"));
    window.CleanUp();
}

TEST_F(PwrMsgWindowTest, AnAnswerFromASlotAboveTheCountIsSeen) {
    window.StartHiddenWindow();
    for (int i = 0; i < 3; ++i) window.AddThread();
    window.RemoveThread(0);  // two threads left, in slots 1 and 2
    // Answered in advance, as no worker runs here. A scan of just the first two slots would find
    // slot 1 alone and wait out the full minute.
    window.SetThreadSuspensionComplete(1, 1);
    window.SetThreadSuspensionComplete(2, 1);
    const uint64_t start = clock.NowMs();
    platform::RaiseSuspend();
    EXPECT_LT(clock.NowMs() - start, 1000u);
    EXPECT_THAT(ClosingLine("WaitForThreadsSuspension"), EndsWith("): 2 of 2 threads are suspended"));
    window.CleanUp();
}

TEST_F(PwrMsgWindowTest, ACancelledEndOfSessionLetsEveryThreadButSlotZeroRunAgain) {
    window.StartHiddenWindow();
    for (int slot = 0; slot < 3; ++slot) {
        ASSERT_EQ(window.AddThread(), slot);
        window.SetThreadShutdownComplete(slot, 1);
    }
    // With the last field true the session really ends, and the three answers must stay. The
    // second event has false there, the cancellation.
    platform::RaisePowerEvent({PowerEventKind::EndSession, 0, false, true});
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(window.GetThreadShutdownComplete(slot), 1u);
    platform::RaisePowerEvent({PowerEventKind::EndSession, 0, false, false});
    EXPECT_TRUE(log.Has("MESS", "WM_ENDSESSION wParam 0x00000000 lParam 0x00000000 (Cancel)"));
    // Slot 0 keeps its answer of 1 after the cancellation, while slots 1 and 2 are cleared.
    const DWORD expected[] = {1, 0, 0};
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(window.GetThreadShutdownComplete(slot), expected[slot]);
    window.CleanUp();
}

TEST_F(PwrMsgWindowTest, TheTableHoldsThirtyTwoThreadsAndRefusesBadSlots) {
    // Free slots are handed out from 0 upwards, so the table is full after slot 31.
    for (int slot = 0; slot < COsPwrMsgWindow::kMaxThreads; ++slot) EXPECT_EQ(window.AddThread(), slot);
    EXPECT_EQ(window.AddThread(), -1);
    EXPECT_TRUE(log.Has("ERROR", "(Quirn) Thread ID not available"));
    EXPECT_EQ(window.SetThreadShutdownComplete(32, 1), 0);
    EXPECT_EQ(window.SetThreadSuspensionComplete(-1, 1), 0);
    EXPECT_EQ(window.GetThreadShutdownComplete(32), 0u);
    // One error line for each of the three refused calls, whether it sets or reads.
    EXPECT_EQ(log.Matching("(Quirn) Thread ID not found", "ERROR").size(), 3u);
    // Removing a slot twice frees one place only.
    window.RemoveThread(5);
    window.RemoveThread(5);
    EXPECT_EQ(window.AddThread(), 5);
    // Still full after one addition, so the second removal did not lower the count again.
    EXPECT_EQ(window.AddThread(), -1);
}

TEST_F(PwrMsgWindowTest, TheWindowStartsOnceAndAFlagChangeIsLoggedOnce) {
    window.CleanUp();  // no window: only its own two lines
    EXPECT_EQ(log.Matching("COsPwrMsgWindow::CleanUp").size(), 2u);
    window.StartHiddenWindow();
    // The second start must not create another window, hence the single "Created HWND" line.
    window.StartHiddenWindow();
    EXPECT_EQ(log.Matching("(Quirn) Created HWND").size(), 1u);

    window.SetOsSuspended(1);
    // The change is logged with the place that first asks after it; the next call finds nothing
    // new and stays silent.
    window.GetOsSuspended("worker.cpp", 7);
    window.GetOsSuspended("worker.cpp", 8);
    EXPECT_EQ(log.Matching("Get OsSuspended(").size(), 1u);
    EXPECT_TRUE(log.Has("MESS", "Get OsSuspended(Quirn,worker.cpp:7) 0 -> 1"));

    window.CleanUp();
    // 18 is the number of the WM_QUIT message that ends the loop.
    EXPECT_TRUE(log.Has("RETURN", "(Quirn) Exiting MessageLoop with 18 (Quit)"));
    // Without a window no notice is handled.
    log.Clear();
    platform::RaiseSuspend();
    EXPECT_TRUE(log.Matching("WM_POWERBROADCAST").empty());
}

TEST_F(PwrMsgWindowTest, PowerBroadcastsAreNamedAndOnlySuspendAndResumeAct) {
    window.StartHiddenWindow();
    // The rows run on one window, so the flag carries over: battery low reads 1 only because the
    // suspend row came before it. Codes 13 and 99 have no name but are still logged, with empty
    // brackets.
    const struct {
        DWORD code;
        const char* name;
        DWORD suspendedAfter;
    } cases[] = {
        {0, "PBT_APMQUERYSUSPEND", 0},
        {4, "PBT_APMSUSPEND", 1},
        {9, "PBT_APMBATTERYLOW", 1},
        {13, "", 1},
        {7, "PBT_APMRESUMESUSPEND", 0},
        {4, "PBT_APMSUSPEND", 1},
        {10, "PBT_APMPOWERSTATUSCHANGE", 1},
        {18, "PBT_APMRESUMEAUTOMATIC", 0},
        {99, "", 0},
    };
    for (const auto& c : cases) {
        // Cleared for each code so that exactly one closing line can be expected.
        log.Clear();
        platform::RaisePowerEvent({PowerEventKind::PowerBroadcast, c.code});
        const auto closing = log.Matching("WM_POWERBROADCAST", "RETURN");
        ASSERT_EQ(closing.size(), 1u) << c.code;
        EXPECT_NE(closing[0].text.find("(" + std::string(c.name) + ")"), std::string::npos) << closing[0].text;
        EXPECT_EQ(window.GetOsSuspended(__FILE__, __LINE__), c.suspendedAfter) << c.code;
        // The power status is written out for code 10 alone.
        EXPECT_EQ(log.Matching("System Power Status: ").size(), c.code == 10 ? 1u : 0u);
    }
    window.CleanUp();
}

}  // namespace
