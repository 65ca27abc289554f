// The Halvo device's parameter and service entries as a host reaches them through the device
// API library, on a simulated full-speed Halvo scanner in virtual time: every record case whose
// device facts the scanner has, accepted with its derived modes and resolutions or refused with
// its text and device error 37, nothing of it then in force; the record overrides of the
// settings applied to the host's record; the refusals of the parameters' states; the service
// entries' requests on the wire.
#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "halvo/sim/HalvoScanner.h"
#include "params/ParameterCaseRecords.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

const std::string kHalvoKey = "Software\\Corvan\\SorvelApi\\HvEngine";
constexpr uint32_t kSerial = 123456789;

_DeviceParameters RecordOf(const ParameterRecordBytes& bytes) {
    static_assert(sizeof(_DeviceParameters) == kParameterRecordBytes);
    _DeviceParameters record;
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}
_DeviceParameters Base() { return RecordOf(BaseRecordBytes()); }

class HalvoParametersThroughTheApi : public ScannerHost {
protected:
    explicit HalvoParametersThroughTheApi(std::vector<RegKey> extra = {}) {
        extra.insert(extra.end(), {{kHalvoKey, {}},
                                   {kHalvoKey + "\\Micr+Ocr",
                                    {{"AllowMissingCorvanOCR", 1u}, {"LibraryPath", std::string("/nonexistent")}}}});
        WriteApiSettings({}, std::move(extra));
    }
    ~HalvoParametersThroughTheApi() override {
        if (device_.Id()) ShutDown(device_.Id());
    }

    // Starts the full-speed scanner and waits for its parameters state.
    void StartScanner() {
        sim::Simulator::Instance().Attach(sim::kHalvoFullSpeedScanner, kSerial);
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, EngineTypeHalvo));
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
    }
    static uint32_t EngineError() {
        uint32_t error = 0;
        GetEngineApiError(EngineTypeHalvo, &error);
        return error;
    }
    uint32_t DeviceError() const {
        uint32_t error = 0;
        GetDeviceError(device_.Id(), &error);
        return error;
    }
    _DeviceParameters Current() const {
        _DeviceParameters record{};
        EXPECT_EQ(GetDeviceParameters(device_.Id(), &record), 1);
        return record;
    }
    std::vector<sim::ControlRecord> TakeRequests() {
        return sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
            [](sim::CommonState& s) { return std::exchange(s.requests, {}); });
    }
    // The requests since the last call other than the idle poll's status reads (34).
    std::vector<sim::ControlRecord> TakeEntryRequests() {
        std::vector<sim::ControlRecord> seen = TakeRequests();
        std::erase_if(seen, [](const sim::ControlRecord& r) { return r.setup.bRequest == 34; });
        return seen;
    }
    // Waits until the scanner has had nothing but status reads for half a second: what the
    // connection still sends after its state changed (its announcement) is no entry's.
    void WaitForTheConnectionsLastRequest() {
        int quietPolls = 0;
        EXPECT_TRUE(WaitFor([&] {
            quietPolls = TakeEntryRequests().empty() ? quietPolls + 1 : 0;
            return quietPolls >= 50;
        }));
    }

    Device device_;
};

// The record of each case goes through the engine as the host gives it.
TEST_F(HalvoParametersThroughTheApi, RecordsAreAcceptedWithTheirModesOrRefusedWithTheirText) {
    StartScanner();
    // What the checks know of this device: a full-speed host, no printer, one pocket, and the
    // magnetic-plus-optical reading as its feature item 41 tells.
    // The neural reader's models load on a thread of their own: the facts hold once they have.
    uint32_t micrOcr = 0;
    WaitFor([&] { return GetDeviceFeature(device_.Id(), 41, &micrOcr, sizeof micrOcr) == 1 && micrOcr == 1; }, 20000);
    ASSERT_EQ(GetDeviceFeature(device_.Id(), 41, &micrOcr, sizeof micrOcr), 1);
    bool refused = false, accepted = false;
    for (const ParameterCaseRecord& c : FullSpeedScannerCases(micrOcr != 0)) {
        SCOPED_TRACE(c.name);
        const _DeviceParameters record = RecordOf(c.record);
        ASSERT_EQ(SetDeviceParameters(device_.Id(), Base()), 1);
        ClearLog();
        const int result = SetDeviceParameters(device_.Id(), record);
        if (c.refusal) {
            refused = true;
            EXPECT_EQ(result, 0);
            EXPECT_EQ(EngineError(), static_cast<uint32_t>(EngineErrorDeviceObjectError));
            EXPECT_EQ(DeviceError(), 37u);
            std::string reason = c.refusal;
            const std::string prefix = "SetDeviceParameters: ";
            if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
            // The log line may give more of the values in its parentheses than the trap.
            if (const size_t values = reason.rfind(" ("); values != std::string::npos) reason.erase(values);
            EXPECT_GE(Logged("-" + reason), 1u);
            const _DeviceParameters now = Current();
            EXPECT_EQ(now.ImgF1.Format, Base().ImgF1.Format);
            EXPECT_EQ(now.PrtEnable, Base().PrtEnable);
            EXPECT_EQ(now.MicrEnable, Base().MicrEnable);
            continue;
        }
        accepted = true;
        EXPECT_EQ(result, 1);
        for (const auto& [line, value] : {std::pair{"-HWAcquisitionColorFront      = ", c.colour[0]},
                                          {"-HWAcquisitionColorRear       = ", c.colour[1]},
                                          {"-HWAcquisitionResolutionFront = ", c.resolution[0]},
                                          {"-HWAcquisitionResolutionRear  = ", c.resolution[1]}})
            EXPECT_EQ(Logged(line + std::to_string(value)), 1u) << line << value;
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(accepted);
}

// The record overrides of the settings apply to the host's record before it is checked: a
// second front image, and a reject symbol of which the low byte counts.
class HalvoOverridesThroughTheApi : public HalvoParametersThroughTheApi {
protected:
    HalvoOverridesThroughTheApi()
        : HalvoParametersThroughTheApi({{kHalvoKey + "\\Overrides\\DeviceParams",
                                         {{"ImgF2Format", 1u},
                                          {"ImgF2Resolution", 200u},
                                          {"ImgF2Clr", 256u},
                                          {"ImgF2Comp", 4u},
                                          {"MicrRejectSymbol", 0x12Au}}}}) {}
};

TEST_F(HalvoOverridesThroughTheApi, ApplyToTheHostsRecord) {
    StartScanner();
    ASSERT_EQ(SetDeviceParameters(device_.Id(), Base()), 1);
    const _DeviceParameters now = Current();
    EXPECT_EQ(now.ImgF2.Format, 1u);
    EXPECT_EQ(now.ImgF2.Comp, 4u);
    EXPECT_EQ(now.MicrRejectSymbol, 0x2Au);
    EXPECT_EQ(Logged("-HWAcquisitionResolutionFront = 200"), 1u);
}

// The parameters are set and read only while the device takes parameters; a hand-drop delay
// out of its range is refused before the state is looked at.
TEST_F(HalvoParametersThroughTheApi, ParametersOutsideTheParametersStateAreRefused) {
    StartScanner();
    const _DeviceParameters before = Current();
    ASSERT_EQ(OnLine(device_.Id()), 1);
    EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateOnLine));
    _DeviceParameters record = Base();
    record.ImgF1.Resolution = 300;
    EXPECT_EQ(SetDeviceParameters(device_.Id(), record), 0);
    EXPECT_EQ(EngineError(), static_cast<uint32_t>(EngineErrorInvalidState));
    _DeviceParameters out{};
    EXPECT_EQ(GetDeviceParameters(device_.Id(), &out), 0);
    EXPECT_EQ(EngineError(), static_cast<uint32_t>(EngineErrorInvalidState));
    EXPECT_EQ(SetHandDropDly(device_.Id(), 99), 0);
    EXPECT_EQ(EngineError(), static_cast<uint32_t>(EngineErrorInvalidParameters));
    EXPECT_EQ(SetHandDropDly(device_.Id(), 200), 0) << "OnLine is no state of the hand-drop delay";
    EXPECT_EQ(EngineError(), static_cast<uint32_t>(EngineErrorInvalidState));
    ASSERT_EQ(ChangeParameters(device_.Id()), 1);
    EXPECT_EQ(SetHandDropDly(device_.Id(), 200), 1);
    EXPECT_EQ(Current().ImgF1.Resolution, before.ImgF1.Resolution) << "nothing of the refused record";
}

// The service entries reach the scanner with their requests, in the states their rows admit;
// their refusals send nothing.
TEST_F(HalvoParametersThroughTheApi, ServiceEntriesSendTheirRequests) {
    StartScanner();
    uint32_t version = 0;
    ASSERT_EQ(GetNumericFwVersion(device_.Id(), &version), 1);
    EXPECT_EQ(version, sim::kHalvoFullSpeedScanner.firmwareVersion);
    char text[80] = {};
    ASSERT_EQ(GetFwVersion(device_.Id(), text, sizeof text), 1);
    EXPECT_NE(std::string(text), "");
    uint32_t counter = 0;
    uint32_t level = 0;
    unsigned char cis[16] = {0x01, 0x80, 10, 0, 20, 0, 30, 0, 40, 0, 0x34, 0x12, 0x58, 0x02, 7, 0};
    struct Wire {
        uint8_t request;
        uint16_t value, index;
    };
    const struct {
        const char* name;
        std::function<int()> call;
        uint32_t refusal;        // the engine's API error of a refusal; 0: done
        std::vector<Wire> wire;  // what reaches the scanner
    } kCases[] = {
        {"GetHistoricalCounter 0", [&] { return GetHistoricalCounter(device_.Id(), 0, &counter); }, 0, {{208, 0, 0}}},
        {"GetHistoricalCounter 3",
         [&] { return GetHistoricalCounter(device_.Id(), 3, &counter); },
         EngineErrorInvalidParameters,
         {}},
        {"ResetHistoricalCounter 2", [&] { return ResetHistoricalCounter(device_.Id(), 2); }, 0, {{209, 0, 0}}},
        {"ResetHistoricalCounter 1",
         [&] { return ResetHistoricalCounter(device_.Id(), 1); },
         EngineErrorInvalidParameters,
         {}},
        {"CisTest", [&] { return f2(device_.Id(), cis, sizeof cis); }, 0, {{232, 0, 0}}},
        {"CisTest of a short block", [&] { return f2(device_.Id(), cis, 15); }, EngineErrorDeviceObjectError, {}},
        {"photocell levels in the parameters state",
         [&] { return f13(device_.Id(), 2, &level); },
         EngineErrorInvalidState,
         {}},
        {"SetOffLine", [&] { return f19(device_.Id()); }, 0, {}},
        {"photocell level 2", [&] { return f13(device_.Id(), 2, &level); }, 0, {{228, 0, 0}}},
        {"photocell 6", [&] { return f13(device_.Id(), 6, &level); }, EngineErrorInvalidParameters, {}},
        {"photocell level 2 set", [&] { return f12(device_.Id(), 2, 100); }, 0, {{228, 0, 0}, {81, 0, 0}}},
    };
    WaitForTheConnectionsLastRequest();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TakeRequests();
        const int result = c.call();
        EXPECT_EQ(result, c.refusal ? 0 : 1);
        if (c.refusal) {
            EXPECT_EQ(EngineError(), c.refusal);
        }
        // The idle poll's status reads go on beside the entry.
        const std::vector<sim::ControlRecord> seen = TakeEntryRequests();
        ASSERT_EQ(seen.size(), c.wire.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].setup.bRequest, c.wire[i].request);
            EXPECT_EQ(seen[i].setup.wValue, c.wire[i].value);
            EXPECT_EQ(seen[i].setup.wIndex, c.wire[i].index);
        }
    }
    EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateOffLine));
}

}  // namespace
}  // namespace sorvel::test
