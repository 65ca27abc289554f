// An engine's device entries driven in the test's own process over the engine's entry layer,
// with a device in slot 1 (identifier 1) whose state the test sets. Without a device operation
// behind them, a call that passes every check reports the operation's failure as its row says
// (API error 14) or leaves the API error to it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "device/DeviceState.h"
#include "page/entry/SorterDllApp.h"

namespace sorvel::test {

class StatedDevice final : public IEntryDevice {
public:
    uint32_t state = kDeviceStateOnLine;
    uint32_t GetDeviceState() const override { return state; }
};

// The engine's application object with the device in slot 1, which the entries find while it
// lives.
class OneDeviceApp final : public page::CSorterDllApp {
public:
    OneDeviceApp();
    ~OneDeviceApp();
    StatedDevice device;
    IEntryDevice* Device(uint32_t id) override { return id == 1 ? &device : nullptr; }
};

inline constexpr uint32_t kBefore = 77;       // the API error before each call, which no check passed sets
inline constexpr uint32_t kPassed14 = 14;     // every check passed; the missing operation's failure is API error 14
inline constexpr uint32_t kPassed = kBefore;  // every check passed; the API error is the operation's, or as it was

struct ExportCase {
    const char* call;  // the export and its arguments, as the trace shows them
    uint32_t state;
    std::function<int()> run;
    uint32_t apiError;
};

// Each case's call in its state answers 0 with its API error.
void RunExportCases(std::span<const ExportCase> cases);

}  // namespace sorvel::test
