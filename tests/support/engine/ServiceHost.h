// The engine's entries driven in the test's own process: the engine's code linked in, its
// application object made as the loader makes it, one simulated scanner started as device 1
// and connected, in virtual time. The device's polling thread is stopped, so that only a test's
// calls reach the scanner and only a test sets the device's state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quirn/device/SorterDevice.h"
#include "entry/EntryExport.h"
#include "entry/EntrySpec.h"
#include "platform/clock.h"
#include "sim/Simulator.h"
#include "support/LogCapture.h"
#include "support/TestFolders.h"

namespace sorvel::test {

// A request as the scanner saw it: direction, number, value, index, length.
struct SeenRequest {
    bool in;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
    bool operator==(const SeenRequest&) const = default;
};
std::ostream& operator<<(std::ostream& out, const SeenRequest& r);

// What the steps of a table row reach.
struct Rig {
    sim::ScannerModel& scanner;
    CSorterDevice& device;
};

// One call of an entry: the device's state and the scanner before it, then the result, the API
// error (kUnchanged: as it was) and the requests the scanner saw, status reads aside.
struct EntryRow {
    std::string what;
    uint32_t state;
    std::function<void(Rig&)> prepare;  // may be empty
    std::function<int()> call;
    int result;
    uint32_t apiError;
    std::vector<SeenRequest> requests;
    std::function<void(Rig&)> check = nullptr;  // the outputs and the scanner after the call
};

inline constexpr uint32_t kUnchanged = 0xFFFFFFFF;
// The started device's identifier.
inline constexpr uint32_t kId = 1;
// The firmware that every command of the scanner takes, and a magnetic-signal scale of 1.
inline constexpr uint32_t kFirmware = 0x0202010D;
inline constexpr uint32_t kUnitScale = 1000;

inline SeenRequest Out(uint8_t request, uint16_t value = 0, uint16_t index = 0, uint16_t length = 0) {
    return {false, request, value, index, length};
}
inline SeenRequest In(uint8_t request, uint16_t value, uint16_t index, uint16_t length) {
    return {true, request, value, index, length};
}

// A call of one entry with sample arguments for a device, and one whose arguments fail the
// entry's checks (null when the samples have none to break).
struct SampleCall {
    std::function<int(uint32_t id)> call;
    std::function<int()> badArguments = nullptr;
};

// The rows of an engine row set with result mode `mode`, each with its sample call from
// `samples` (by export name, the form after a blank). A row without a sample, or a sample
// without such a row, fails the test.
std::vector<std::pair<const EntrySpec*, SampleCall>> RowsWithMode(std::span<const EntryExport> set, ResultMode mode,
                                                                  const std::map<std::string, SampleCall>& samples);

// One entry's calls in every device state: outside the row's states API error 13; inside them
// `result` with `admittedError`; bad arguments API error 12 wherever the row checks them before
// the state or the state admits them; identifier 33 API error 10; never a request to the scanner.
std::vector<EntryRow> InEveryState(const EntrySpec& spec, const SampleCall& sample, int result, uint32_t admittedError);

class ServiceHost : public ::testing::Test {
protected:
    ServiceHost();
    ~ServiceHost() override;

    uint32_t ApiError() const;
    void SetApiError(uint32_t code) const;
    void SetState(uint32_t state) const { device_->SetDeviceState(state, __LINE__, 0); }
    // Runs `f` on the simulated scanner's state.
    template <typename F>
    auto Scanner(F&& f) {
        return scanner_->Inspect(std::forward<F>(f));
    }
    // The requests the scanner saw since the last call, status reads left out.
    std::vector<SeenRequest> TakeRequests();
    // The data stage of the last OUT request of that number among those last taken.
    std::vector<uint8_t> DataOf(uint8_t request) const;
    Rig MakeRig() { return {*scanner_, *device_}; }
    // Runs the rows in order, each from an API error no entry sets (26) and no fault planned.
    void Run(const std::vector<EntryRow>& rows);

    TestFolders folders_;
    platform::VirtualClock clock_;
    platform::ScopedClock installed_{clock_};
    platform::ScopedParticipant participant_{clock_};
    LogCapture log_;
    std::shared_ptr<sim::ScannerModel> scanner_;
    CSorterDevice* device_ = nullptr;

private:
    std::vector<sim::ControlRecord> taken_;
};

}  // namespace sorvel::test
