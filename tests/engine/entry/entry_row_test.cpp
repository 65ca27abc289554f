// The entry frame under a family of its own: it reaches the application object and the devices
// only through their interfaces, runs a row's checks in order with their API errors and traps,
// and hands the row's operation the family's own device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/ErrorCodes.h"
#include "entry/EntryRow.h"

namespace sorvel::test {
namespace {

class TestDevice final : public IEntryDevice {
public:
    uint32_t GetDeviceState() const override { return state; }

    uint32_t state = kDeviceStateOnLine;
    int sum = 0;  // what the operations added
};

struct Trap {
    uint32_t code;
    std::string text;
};

// A device in slot 2 only.
class TestApplication final : public IEntryApplication {
public:
    platform::RecursiveMutex& RequestServerLock() override { return lock; }
    TestDevice* Device(uint32_t id) override { return id == 2 ? &device : nullptr; }
    void SetApiError(uint32_t code) override { apiError = code; }
    int SnmpSendAppErrorTrap(uint32_t code, const char* text) override {
        traps.push_back({code, text});
        return 1;
    }

    platform::RecursiveMutex lock;
    TestDevice device;
    uint32_t apiError = 0;
    std::vector<Trap> traps;
};

TestApplication* g_application = nullptr;

// Adds a positive value to the device; a value above 10 fails the operation.
const DeviceEntryOf<TestDevice, int, int> kAdd{
    .spec = {.name = "Add", .states = In(kDeviceStateOnLine)},
    .check = [](EntryFrame&, int value) { return value > 0; },
    .operation =
        [](EntryFrame&, TestDevice& device, int value) {
            if (value > 10) return 0;
            device.sum += value;
            return 1;
        },
};

constexpr uint32_t kUnchanged = 99;

TEST(EntryFrameOfAFamily, ChecksInOrderAndGivesTheOperationTheFamilysDevice) {
    const struct {
        const char* what;
        uint32_t id;
        uint32_t state;
        int value;
        int result;
        uint32_t apiError;
        uint32_t trap;  // 0: none
        const char* trapText;
        int sum;
    } kCases[] = {
        {"identifier 0", 0, kDeviceStateOnLine, 1, 0, kApiErrorInvalidDeviceId, 6, "Invalid Device ID 0", 0},
        {"identifier 33", 33, kDeviceStateOnLine, 1, 0, kApiErrorInvalidDeviceId, 6, "Invalid Device ID 33", 0},
        {"empty slot", 1, kDeviceStateOnLine, 1, 0, kApiErrorInvalidDeviceObject, 5, "Invalid device object", 0},
        {"bad argument", 2, kDeviceStateOnLine, 0, 0, kApiErrorInvalidParameters, 3, "Invalid parameter", 0},
        {"state not admitted", 2, kDeviceStateFeeding, 1, 0, kApiErrorInvalidState, 1, "Invalid Device State 8", 0},
        {"failed operation", 2, kDeviceStateOnLine, 11, 0, kApiErrorDeviceObject, 0, nullptr, 0},
        {"success", 2, kDeviceStateOnLine, 4, 1, kUnchanged, 0, nullptr, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TestApplication application;
        application.apiError = kUnchanged;
        application.device.state = c.state;
        g_application = &application;
        EXPECT_EQ(kAdd(c.id, c.value), c.result);
        g_application = nullptr;
        EXPECT_EQ(application.apiError, c.apiError);
        EXPECT_EQ(application.device.sum, c.sum);
        if (c.trap) {
            ASSERT_EQ(application.traps.size(), 1u);
            EXPECT_EQ(application.traps[0].code, c.trap);
            EXPECT_EQ(application.traps[0].text, c.trapText);
        } else {
            EXPECT_TRUE(application.traps.empty());
        }
    }
}

TEST(EntryFrameOfAFamily, WithoutAnApplicationObjectAnEntryAnswersZero) { EXPECT_EQ(kAdd(2, 1), 0); }

}  // namespace
}  // namespace sorvel::test

IEntryApplication* TheEntryApplication() { return sorvel::test::g_application; }
