// The engine library end to end: loaded by a host, scanners listed, started, their threads
// running and stopped in order, shut down; a second process refused by the one-instance lock.
#include <gmock/gmock.h>

#include <algorithm>

#include "support/engine/EngineHost.h"
#include "platform/window_messages.h"
#include "support/settings/SettingsTestSupport.h"
#include "support/ChildProcess.h"

namespace sorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr UINT kEventMessage = WM_USER + 7;

std::vector<std::string> EngineThreads() {
    std::vector<std::string> ours;
    for (const std::string& name : EngineHost::ThreadNames())
        if (name.rfind("Qn", 0) == 0) ours.push_back(name);
    return ours;
}

// The device's thread start and stop lines, in the order they were logged.
std::vector<std::string> ThreadSteps(const std::vector<std::string>& log, const std::string& serialTag) {
    std::vector<std::string> steps;
    for (const std::string& line : log) {
        if (line.find(serialTag) == std::string::npos) continue;
        for (const char* step :
             {"-BeginBridgeThread", "-BeginSnmpRequestsThread", "-BeginCompressionThread", "-BeginPollingThread",
              "-BeginTransferThread", "-ResumePollingThread", "-EndPollingThread", "-EndBridgeThread",
              "-EndSnmpRequestsThread", "-EndCompressionThread", "-EndTransferThread"})
            if (line.find(step) != std::string::npos) steps.push_back(step + 1);
    }
    return steps;
}

class TwoScanners : public EngineHost, public ::testing::WithParamInterface<EngineMode> {};

TEST_P(TwoScanners, AreListedStartedRunAndShutDownCleanly) {
    if (GetParam() == EngineMode::Relay) RunRelayService();
    Attach(123456789);
    Attach(123456790);
    Load();
    const std::vector<std::string> serials = StartAndList(2);
    ASSERT_THAT(serials, UnorderedElementsAre("123456789", "123456790"));
    EXPECT_EQ(Logged("UDSSocketInit: Opening socket towards CorvanUDS server"), GetParam() == EngineMode::Relay);

    const auto startUp = Entry<decltype(&devfunc029)>("devfunc029");
    const auto shutDown = Entry<decltype(&devfunc030)>("devfunc030");
    char first[] = "123456789", second[] = "123456790";
    EXPECT_EQ(startUp(first, nullptr, kEventMessage), 1u);
    EXPECT_EQ(startUp(second, nullptr, kEventMessage), 2u);
    EXPECT_EQ(ApiError(), 0u);
    // A thread takes its name when it first runs, so the polling threads (resumed last) may
    // still be nameless for a moment.
    const auto allTen = UnorderedElementsAre("QnBridge1", "QnSnmp1", "QnComp1", "QnPoll1", "QnTrans1", "QnBridge2",
                                             "QnSnmp2", "QnComp2", "QnPoll2", "QnTrans2");
    WaitFor([&] { return ::testing::Matches(allTen)(EngineThreads()); });
    EXPECT_THAT(EngineThreads(), allTen);
    for (const char* tag : {"[0123456789]", "[0123456790]"})
        for (const char* started : {"Bridge Thread InitInstance completed",
                                    "SnmpRequests Thread InitInstance completed", "USBPolling Thread InitInstance"})
            EXPECT_TRUE(WaitFor([&] {
                for (const std::string& line : Log())
                    if (line.find(tag) != std::string::npos && line.find(started) != std::string::npos) return true;
                return false;
            })) << tag
                << " " << started;

    EXPECT_EQ(shutDown(2), 1);
    EXPECT_EQ(shutDown(1), 1);
    // An ended thread leaves the process's thread list a moment after it reported its end.
    WaitFor([] { return EngineThreads().empty(); });
    EXPECT_THAT(EngineThreads(), IsEmpty());
    EXPECT_THAT(ThreadSteps(Log(), "[0123456789]"),
                ElementsAre("BeginBridgeThread", "BeginSnmpRequestsThread", "BeginCompressionThread",
                            "BeginPollingThread", "BeginTransferThread", "ResumePollingThread", "EndPollingThread",
                            "EndBridgeThread", "EndSnmpRequestsThread", "EndCompressionThread", "EndTransferThread"));
    for (const char* ended : {"Bridge Thread ExitInstance completed", "SnmpRequests Thread ExitInstance completed",
                              "USBPolling Thread ExitInstance"})
        EXPECT_TRUE(Logged(ended)) << ended;
    EXPECT_FALSE(Logged("did not end within"));

    // A freed slot is given again, and the scanner can be started anew.
    EXPECT_EQ(startUp(second, nullptr, kEventMessage), 1u);
    EXPECT_EQ(shutDown(1), 1);
    Entry<decltype(&svc001)>("svc001")();
}

INSTANTIATE_TEST_SUITE_P(OverUsbAndRelay, TwoScanners, ::testing::Values(EngineMode::Direct, EngineMode::Relay));

struct SecondProcessCase {
    EngineMode mode;
    int childWhileLoaded;  // 0 loaded, 5 refused
};

class SecondProcess : public EngineHost, public ::testing::WithParamInterface<SecondProcessCase> {};

TEST_P(SecondProcess, IsRefusedByTheOneInstanceLockOutsideRelayMode) {
    WriteFile(folders_.Data() + "/Corvan/LOGF.DATA", "[LOG]\n");
    if (GetParam().mode == EngineMode::Relay) RunRelayService();
    Load();
    EXPECT_EQ(RunChild({"load-library", SORVEL_ENGINE}), GetParam().childWhileLoaded);
    const bool refused =
        ReadFile(folders_.Data() + "/Corvan/SorvelAPI.LOG").find("QnEngine multiple instance refused") !=
        std::string::npos;
    EXPECT_EQ(refused, GetParam().childWhileLoaded == 5);
    Unload();
    EXPECT_EQ(RunChild({"load-library", SORVEL_ENGINE}), 0) << "the lock goes with the engine";
}

INSTANTIATE_TEST_SUITE_P(Modes, SecondProcess,
                         ::testing::Values(SecondProcessCase{EngineMode::Direct, 5},
                                           SecondProcessCase{EngineMode::Relay, 0}));

}  // namespace
}  // namespace sorvel::test
