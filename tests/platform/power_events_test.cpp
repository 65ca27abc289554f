// Power and end-of-session notices: delivery to subscribers, unsubscribing while a notice is
// delivered, SIGTERM as a shut-down in a real process, and the power status.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/power_events.h"
#include "support/ChildProcess.h"
#include "support/TestFolders.h"

namespace {

using platform::PowerEvent;
using platform::PowerEventKind;
using sorvel::test::ChildProcess;
using sorvel::test::ReadFile;
using sorvel::test::TestFolders;

struct Recorder {
    std::mutex mutex;
    std::vector<std::string> seen;
    void Add(const std::string& who, const PowerEvent& e) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(who + ":" + std::to_string(static_cast<int>(e.kind)) + "/" + std::to_string(e.code) + "/" +
                       std::to_string(e.logOff) + std::to_string(e.proceed));
    }
};

TEST(PowerEvents, EverySubscriberGetsEachNoticeInTurn) {
    Recorder r;
    const int a = platform::SubscribePowerEvents([&](const PowerEvent& e) { r.Add("a", e); });
    const int b = platform::SubscribePowerEvents([&](const PowerEvent& e) { r.Add("b", e); });
    platform::RaiseSuspend();
    platform::RaiseResume();
    platform::UnsubscribePowerEvents(a);
    platform::RaiseShutDown();
    platform::UnsubscribePowerEvents(b);
    platform::UnsubscribePowerEvents(b);  // a second time does nothing
    platform::RaiseSuspend();
    const std::vector<std::string> expected = {"a:0/4/01",  "b:0/4/01", "a:0/18/01",
                                               "b:0/18/01", "b:1/0/01", "b:2/0/01"};
    EXPECT_EQ(r.seen, expected);
}

TEST(PowerEvents, UnsubscribingWaitsForTheNoticeBeingDelivered) {
    std::atomic<bool> entered{false}, release{false}, finished{false}, unsubscribed{false};
    const int id = platform::SubscribePowerEvents([&](const PowerEvent&) {
        entered = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finished = true;
    });
    std::thread raiser([] { platform::RaiseSuspend(); });
    while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread leaver([&] {
        platform::UnsubscribePowerEvents(id);
        unsubscribed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(unsubscribed);
    release = true;
    leaver.join();
    raiser.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(unsubscribed);
}

TEST(PowerEvents, SigtermRaisesAShutDownBeforeItEndsTheProcess) {
    TestFolders folders;
    const std::string record = folders.Root() + "/record";
    const std::string ready = folders.Root() + "/ready";
    ChildProcess child({"power-sigterm", record, ready});
    for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(ready));
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(), -1);  // ended by the signal
    EXPECT_EQ(ReadFile(record), "1 1\n2 1\n");
}

TEST(PowerEvents, PowerStatusUsesTheSystemsValues) {
    EXPECT_EQ(GetSystemPowerStatus(nullptr), FALSE);
    SYSTEM_POWER_STATUS status{};
    ASSERT_EQ(GetSystemPowerStatus(&status), TRUE);
    EXPECT_TRUE(status.ACLineStatus <= 1 || status.ACLineStatus == 255);
    EXPECT_TRUE(status.BatteryLifePercent <= 100 || status.BatteryLifePercent == 255);
    EXPECT_EQ(status.BatteryLifeTime, 0xFFFFFFFFu);
}

}  // namespace
