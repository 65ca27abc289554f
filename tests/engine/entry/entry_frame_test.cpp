// The entry frame against the real entries: identifier, device object, argument and state
// checks with their API errors and log lines; a success leaves the API error as it was; every
// path lets the request-server lock go.
#include <cstring>
#include <functional>

#include "support/engine/EngineHost.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kUnchanged = 0xFFFFFFFF;

class EntryFrameTest : public EngineHost {
protected:
    void SetUp() override {
        Attach(123456789);
        Load();
        ASSERT_EQ(StartAndList(1).size(), 1u);
        char serial[] = "123456789";
        ASSERT_EQ(Entry<decltype(&devfunc029)>("devfunc029")(serial, nullptr, 0), 1u);
    }
    void TearDown() override { Entry<decltype(&devfunc030)>("devfunc030")(1); }

    // Sets the API error to `code` (10 or 11) through a failing call.
    void SetBaseline(uint32_t code) {
        uint32_t error = 0;
        Entry<decltype(&devfunc008)>("devfunc008")(code == 10 ? 0 : 5, &error);
        ASSERT_EQ(ApiError(), code);
    }
};

struct FrameCase {
    const char* what;
    // The call; it may check what it wrote, given the API error before it.
    std::function<int(const EngineHost&, uint32_t baseline)> call;
    int result;
    uint32_t apiError;    // kUnchanged: as it was before the call
    const char* logLine;  // a line the call must log, or null
};

char g_buffer[300];
char g_list[33][11];
uint32_t g_word;

#define ENTRY(name) host.Entry<decltype(&name)>(#name)

const FrameCase kCases[] = {
    {"identifier 0", [](const EngineHost& host, uint32_t) { return ENTRY(devfunc003)(0, g_buffer, 20); }, 0, 10,
     "Invalid Device ID 0"},
    {"identifier 33", [](const EngineHost& host, uint32_t) { return ENTRY(devfunc012)(33, g_buffer, 20); }, 0, 10,
     "Invalid Device ID 33"},
    {"identifier 0 at shut-down", [](const EngineHost& host, uint32_t) { return ENTRY(devfunc030)(0); }, 0, 10,
     "Invalid Device ID 0"},
    {"identifier 32, empty slot", [](const EngineHost& host, uint32_t) { return ENTRY(devfunc008)(32, &g_word); }, 0,
     11, "Invalid device object"},
    {"empty slot at shut-down", [](const EngineHost& host, uint32_t) { return ENTRY(devfunc030)(2); }, 0, 11,
     "Invalid device object"},
    {"size 0", [](const EngineHost& host, uint32_t) { return ENTRY(devfunc003)(1, g_buffer, 0); }, 0, 12,
     "Invalid parameter"},
    {"null buffer", [](const EngineHost& host, uint32_t) { return ENTRY(f130)(1, nullptr, 20); }, 0, 12,
     "Invalid parameter"},
    {"serial buffer of 10", [](const EngineHost& host, uint32_t) { return ENTRY(devfunc012)(1, g_buffer, 10); }, 0, 12,
     "Invalid parameter"},
    {"null error pointer", [](const EngineHost& host, uint32_t) { return ENTRY(devfunc006)(1, nullptr); }, 0, 12,
     "Invalid parameter"},
    {"error text buffer of 255", [](const EngineHost& host, uint32_t) { return ENTRY(devfunc009)(1, g_buffer, 255); },
     0, 12, "Invalid parameter"},
    {"API error text buffer of 255", [](const EngineHost& host, uint32_t) { return ENTRY(devfunc005)(g_buffer, 255); },
     0, 12, "Invalid parameter"},
    {"device list of 33", [](const EngineHost& host, uint32_t) { return ENTRY(devfunc071)(g_list, 33, &g_word); }, 0,
     12, "ApiGetDeviceList: The engine can detect up to 32 devices"},
    {"firmware version while starting up",
     [](const EngineHost& host, uint32_t) { return ENTRY(devfunc003)(1, g_buffer, 20); }, 0, 13,
     "Invalid Device State 1"},
    {"serial number while starting up",
     [](const EngineHost& host, uint32_t) { return ENTRY(devfunc012)(1, g_buffer, 11); }, 0, 13,
     "Invalid Device State 1"},
    {"device error", [](const EngineHost& host, uint32_t) { return ENTRY(devfunc008)(1, &g_word); }, 1, kUnchanged,
     "DeviceError = 0"},
    {"sorter error", [](const EngineHost& host, uint32_t) { return ENTRY(devfunc010)(1, &g_word); }, 1, kUnchanged,
     "SorterError = 0x00000000"},
    {"USB error text",
     [](const EngineHost& host, uint32_t) {
         const int result = ENTRY(devfunc007)(1, g_buffer, 256);
         EXPECT_STREQ(g_buffer, "USB Error: None");
         return result;
     },
     1, kUnchanged, "UsbError = 0"},
    {"device error text",
     [](const EngineHost& host, uint32_t) {
         const int result = ENTRY(devfunc009)(1, g_buffer, 256);
         EXPECT_STREQ(g_buffer, "Device Error: None");
         return result;
     },
     1, kUnchanged, nullptr},
    {"sorter error text",
     [](const EngineHost& host, uint32_t) {
         const int result = ENTRY(devfunc011)(1, g_buffer, 256);
         EXPECT_STREQ(g_buffer, "Err: NONE");
         return result;
     },
     1, kUnchanged, nullptr},
    {"API error text",
     [](const EngineHost& host, uint32_t baseline) {
         const int result = ENTRY(devfunc005)(g_buffer, 256);
         EXPECT_STREQ(g_buffer, baseline == 10 ? "API Error: Invalid Device ID" : "API Error: Invalid Device Object");
         return result;
     },
     1, kUnchanged, nullptr},
    {"API error without a pointer", [](const EngineHost& host, uint32_t) { return ENTRY(devfunc004)(nullptr); }, 0,
     kUnchanged, nullptr},
    {"release text",
     [](const EngineHost& host, uint32_t) {
         std::memset(g_buffer, 'x', sizeof g_buffer);
         const int result = ENTRY(devfunc001)(g_buffer, 64);
         EXPECT_STREQ(g_buffer, "Quirn Engine Ver. 4.7.1.0");
         return result;
     },
     1, kUnchanged, "GetApiRelease("},
    {"release text of size 0", [](const EngineHost& host, uint32_t) { return ENTRY(devfunc001)(g_buffer, 0); }, 0,
     kUnchanged, nullptr},
};

TEST_F(EntryFrameTest, EachCheckSetsItsApiErrorAndASuccessLeavesTheErrorAsItWas) {
    for (const FrameCase& c : kCases) {
        for (uint32_t baseline : {10u, 11u}) {
            SCOPED_TRACE(std::string(c.what) + ", API error " + std::to_string(baseline) + " before");
            SetBaseline(baseline);
            ClearLog();
            EXPECT_EQ(c.call(*this, baseline), c.result);
            EXPECT_EQ(ApiError(), c.apiError == kUnchanged ? baseline : c.apiError);
            if (c.logLine) {
                EXPECT_TRUE(Logged(c.logLine)) << c.logLine;
            }
        }
    }
}

DWORD CallFromAnotherThread(void* host) {
    uint32_t error = 0;
    return static_cast<DWORD>(static_cast<EngineHost*>(host)->Entry<decltype(&devfunc004)>("devfunc004")(&error));
}

TEST_F(EntryFrameTest, EveryPathLetsTheLockGo) {
    for (const FrameCase& c : kCases) {
        SetBaseline(10);
        c.call(*this, 10);
    }
    // A lock left held by this thread would keep any other thread out.
    HANDLE thread = CreateThread(nullptr, 0, &CallFromAnotherThread, this, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    DWORD result = 0;
    GetExitCodeThread(thread, &result);
    EXPECT_EQ(result, 1u);
    CloseHandle(thread);
}

}  // namespace
}  // namespace sorvel::test
