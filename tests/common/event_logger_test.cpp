// The shared log: record layout, settings file, time window, rotation, callback, and two
// processes writing one file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/EventLogger.h"
#include "common/FileRotator.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "support/ChildProcess.h"
#include "support/TestFolders.h"

namespace {

using platform::ScopedClock;
using platform::VirtualClock;
using sorvel::test::ChildProcess;
using sorvel::test::ReadFile;
using sorvel::test::TestFolders;
using sorvel::test::WriteFile;

class EventLoggerTest : public ::testing::Test {
protected:
    void TearDown() override { EventLogger::Destroy(); }

    std::string LogPath() const { return folders.Data() + "/Corvan/SorvelAPI.LOG"; }
    void Settings(const std::string& text) { WriteFile(folders.Data() + "/Corvan/LOGF.DATA", "[LOG]\r\n" + text); }

    EventLogger* CreateLogger() {
        return EventLogger::Create(EventLogger::DefaultLogPath().c_str(), EventLogger::ReadLogSettings());
    }

    static std::string Hex(DWORD value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", value);
        return text;
    }

    TestFolders folders;
};

TEST_F(EventLoggerTest, FileRecordsHaveTheExactLayout) {
    Settings("");
    VirtualClock clock(VirtualClock::Options{.start = {2020, 1, 3, 22, 15, 30, 38, 123}, .autoAdvance = false});
    ScopedClock installed(clock);
    ASSERT_EQ(EventLogger::ReadLogSettings(), EventLogger::kOutputFile);
    EventLogger* logger = CreateLogger();
    logger->Print("C:\\Sources\\Engine\\SorterDll.cpp", 124, 0, LOG_MESS, "QnEngine InitInstance Begin");
    logger->Print("engine/src/SorterDevice.cpp", 7, 1234567, LOG_CALL, "-StartFeeding(%d)", 3);
    logger->Print("a/VeryLongSourceFileNameIndeed.cpp", 99999, 0xFFFFFFFFu, 42, "%s", "x");
    const std::string tid = Hex(GetCurrentThreadId());
    EXPECT_EQ(ReadFile(LogPath()), "[2020-01-22 15:30:38.123][**********] " + tid +
                                       " (SorterDll         Ln   124) -> MESS   : QnEngine InitInstance Begin\n"
                                       "[2020-01-22 15:30:38.123][0001234567] " +
                                       tid +
                                       " (SorterDevice      Ln     7) -> CALL   : -StartFeeding(3)\n"
                                       "[2020-01-22 15:30:38.123][-000000001] " +
                                       tid + " (VeryLongSourceFileNameIndeed Ln 99999) -> UNKN.  : x\n");
}

TEST_F(EventLoggerTest, WithoutTheSettingsFileNoFileIsWritten) {
    EXPECT_EQ(EventLogger::ReadLogSettings(), EventLogger::kOutputDebugger);
    EventLogger* logger = CreateLogger();
    logger->Print(__FILE__, __LINE__, 0, LOG_MESS, "nothing");
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

std::string g_lastCallbackLine;
void RecordLine(const char* line) { g_lastCallbackLine = line; }

TEST_F(EventLoggerTest, TheCallbackGetsEveryLineWithPercentSignsDoubled) {
    EventLogger* logger = CreateLogger();  // debugger only, no viewer: the callback still gets lines
    EventLogger::SetLogCallback(RecordLine);
    EXPECT_EQ(EventLogger::GetLogCallback(), &RecordLine);
    logger->Print("x/Api.cpp", 5, 0, LOG_ERROR, "rate %s", "100%d");
    EXPECT_NE(g_lastCallbackLine.find("] 0x"), std::string::npos);
    EXPECT_EQ(g_lastCallbackLine.substr(g_lastCallbackLine.find(" : ")), " : rate 100%%d");
    EXPECT_EQ(g_lastCallbackLine.rfind("[**********] ", 0), 0u);
    EventLogger::SetLogCallback(nullptr);
    EXPECT_EQ(EventLogger::GetLogCallback(), nullptr);
}

TEST_F(EventLoggerTest, TheDailyWindowDecidesWhatReachesTheFile) {
    struct Case {
        const char* start;
        const char* end;
        WORD hour, minute;
        bool written;
    } cases[] = {
        {"0800", "1800", 7, 59, false}, {"0800", "1800", 8, 0, true},  {"0800", "1800", 18, 0, true},
        {"0800", "1800", 18, 1, false}, {"2200", "0600", 23, 0, true}, {"2200", "0600", 5, 30, true},
        {"2200", "0600", 12, 0, false}, {"0800", "2460", 3, 0, true},  {"08:0", "1800", 3, 0, true},
    };
    for (const Case& c : cases) {
        Settings(std::string("startTime=") + c.start + "\r\nendTime=" + c.end + "\r\n");
        std::filesystem::remove(LogPath());
        VirtualClock clock(
            VirtualClock::Options{.start = {2021, 6, 1, 15, c.hour, c.minute, 0, 0}, .autoAdvance = false});
        ScopedClock installed(clock);
        CreateLogger()->Print(__FILE__, __LINE__, 0, LOG_MESS, "line");
        EventLogger::Destroy();
        EXPECT_EQ(std::filesystem::exists(LogPath()) && !ReadFile(LogPath()).empty(), c.written)
            << c.start << "-" << c.end << " at " << c.hour << ":" << c.minute;
    }
}

TEST_F(EventLoggerTest, RollingKeepsMaxFilesCopiesAndOverwritesTheOldest) {
    Settings("maxSize=1000\r\nmaxFiles=3\r\n");
    EventLogger* logger = CreateLogger();
    const std::string base = folders.Data() + "/Corvan/SorvelAPI";
    auto fill = [&](int round) {
        for (int i = 0; i < 12; ++i) logger->Print(__FILE__, __LINE__, 0, LOG_MESS, "round %d line %02d", round, i);
    };
    for (int round = 1; round <= 3; ++round) {
        fill(round);
        EXPECT_TRUE(std::filesystem::exists(base + "-" + std::to_string(round) + ".LOG")) << round;
    }
    EXPECT_FALSE(std::filesystem::exists(base + "-4.LOG"));
    EXPECT_LT(std::filesystem::file_size(LogPath()), 1000u + 200u) << "at most one line past the limit";
    fill(4);
    // The fourth roll went to the oldest copy, number 1.
    EXPECT_NE(ReadFile(base + "-1.LOG").find("round 3"), std::string::npos);
    EXPECT_EQ(ReadFile(base + "-1.LOG").find("round 1 "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(base + "-4.LOG"));
}

TEST_F(EventLoggerTest, MaxFilesZeroRestartsTheFileWithoutACopy) {
    Settings("maxSize=1000\r\nmaxFiles=0\r\n");
    EventLogger* logger = CreateLogger();
    for (int i = 0; i < 40; ++i) logger->Print(__FILE__, __LINE__, 0, LOG_MESS, "line %02d", i);
    EXPECT_LT(std::filesystem::file_size(LogPath()), 1200u);
    EXPECT_NE(ReadFile(LogPath()).find("line 39"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folders.Data() + "/Corvan/SorvelAPI-1.LOG"));
}

TEST(FileRotatorNames, DigitsFollowTheNumberOfFiles) {
    TestFolders folders;
    struct Case {
        int maxFiles;
        int n;
        const char* name;
    } cases[] = {{1, 1, "/SorvelAPI-1.LOG"},   {3, 2, "/SorvelAPI-2.LOG"},    {10, 10, "/SorvelAPI-10.LOG"},
                 {11, 1, "/SorvelAPI-01.LOG"}, {100, 7, "/SorvelAPI-07.LOG"}, {101, 7, "/SorvelAPI-007.LOG"}};
    for (const Case& c : cases) {
        FileRotator rotator(1000, folders.Root() + "/SorvelAPI.LOG", c.maxFiles);
        EXPECT_EQ(rotator.RolledName(c.n), folders.Root() + c.name) << c.maxFiles;
    }
    FileRotator plain(1000, folders.Root() + "/log", 3);
    EXPECT_EQ(plain.RolledName(1), folders.Root() + "/log-1");
}

TEST_F(EventLoggerTest, TwoProcessesShareTheFileWithoutInterleavedLines) {
    Settings("");
    CreateLogger();
    {
        ChildProcess a({"log", "400", "A"});
        ChildProcess b({"log", "400", "B"});
        EventLogger* logger = EventLogger::GetInstance(EventLogger::kOutputDebugger);
        for (int i = 0; i < 400; ++i)
            logger->Print("child_main.cpp", 1, 0, LOG_MESS, "P line %d %s", i, std::string(200, 'P').c_str());
        EXPECT_EQ(a.Wait(), 0);
        EXPECT_EQ(b.Wait(), 0);
    }
    std::istringstream lines(ReadFile(LogPath()));
    const std::regex shape(
        R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[\*{10}\] 0x[0-9a-f]{8} \(child_main +Ln +\d+\) -> MESS   : ([ABP]) line \d+ ([ABP]){200})");
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << "line " << count << ": " << line;
        EXPECT_EQ(m[1], m[2]);
    }
    EXPECT_EQ(count, 1200);
}

TEST_F(EventLoggerTest, AProcessHoldingTheMutexDelaysButDoesNotStopLogging) {
    Settings("");
    EventLogger* logger = CreateLogger();
    const std::string flag = folders.Root() + "/held";
    ChildProcess holder({"hold-mutex", "CorvanEventLoggerMutex", "2500", flag});
    for (int i = 0; i < 500 && !std::filesystem::exists(flag); ++i) Sleep(10);
    ASSERT_TRUE(std::filesystem::exists(flag));
    const auto start = std::chrono::steady_clock::now();
    logger->Print(__FILE__, __LINE__, 0, LOG_MESS, "first");
    logger->Print(__FILE__, __LINE__, 0, LOG_MESS, "second");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    const std::string text = ReadFile(LogPath());
    EXPECT_NE(text.find(": first"), std::string::npos);
    EXPECT_NE(text.find(": second"), std::string::npos);
    EXPECT_EQ(holder.Wait(), 0);
}

}  // namespace
