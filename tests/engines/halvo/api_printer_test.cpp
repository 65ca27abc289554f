// The Halvo printer's entries as a host reaches them through the device API library, on a
// simulated Halvo scanner in virtual time: the print data given once before a run (queued, a
// second call refused with device error 35 and the queue emptied), refused while the virtual
// endorsement is on, per document outside the bridge's events, in a state of no run, with bad
// arguments and on a scanner without a printer; the virtual endorsement's data and area
// properties; the franking levels with their requests on the wire and their refusals.
#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "halvo/sim/HalvoScanner.h"
#include "params/ParameterCaseRecords.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

const std::string kHalvoKey = "Software\\Corvan\\SorvelApi\\HvEngine";
constexpr uint32_t kSerial = 123456789;
constexpr DWORD kPrinterOn = 1;
constexpr DWORD kPerDocument = 0x10000;
constexpr DWORD kVirtualEndorsement = 0x1000000;
constexpr uint32_t kUnitProperty = 1;
// The Halvo engine's API error of a device without the option asked ("API Error: Not available
// device"), which the API's shared list does not name.
constexpr uint32_t kNotAvailableDevice = 24;

class HalvoPrinterThroughTheApi : public ScannerHost {
protected:
    HalvoPrinterThroughTheApi() {
        WriteApiSettings({}, {{kHalvoKey, {}},
                              {kHalvoKey + "\\Micr+Ocr",
                               {{"AllowMissingCorvanOCR", 1u}, {"LibraryPath", std::string("/nonexistent")}}}});
    }
    ~HalvoPrinterThroughTheApi() override {
        if (device_.Id()) ShutDown(device_.Id());
    }

    // Starts the scanner, sets the printer word given and puts the device on line.
    void StartOnLine(DWORD printer, const sim::ScannerDescription& description = sim::kHalvoScanner) {
        sim::Simulator::Instance().Attach(description, kSerial);
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, EngineTypeHalvo));
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
        _DeviceParameters record;
        const ParameterRecordBytes bytes = BaseRecordBytes();
        static_assert(sizeof record == kParameterRecordBytes);
        std::memcpy(&record, bytes.data(), sizeof record);
        record.PrtEnable = printer;
        ASSERT_EQ(SetDeviceParameters(device_.Id(), record), 1);
        ASSERT_EQ(OnLine(device_.Id()), 1);
    }
    int Print(const char* text, uint32_t flags = 0) {
        LOGFONTA font{};
        return SendPrinterData(device_.Id(), flags, font, const_cast<char*>(text), 10, nullptr, 0, 0);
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
    // The printer's and franking's requests since the last call: the ink-jet job (40), the head
    // pulse (41), the printer status (72) and the franking levels (88, 243). The idle poll and the
    // end of the connection's sequence go on beside them.
    std::vector<sim::ControlRecord> TakeRequests() {
        std::vector<sim::ControlRecord> seen = sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
            [](sim::CommonState& s) { return std::exchange(s.requests, {}); });
        std::erase_if(seen, [](const sim::ControlRecord& r) {
            const uint8_t q = r.setup.bRequest;
            return q != 40 && q != 41 && q != 72 && q != 88 && q != 243;
        });
        return seen;
    }
    size_t JobsDownloaded() {
        return sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
            [](sim::HalvoScannerState& s) { return s.printer.jobs.size(); });
    }

    Device device_;
};

// Given once on line, the print data are composed and queued, not sent: the scanner takes them
// with the first document. A second call before that fails and empties the queue, so that the
// host can give them anew.
TEST_F(HalvoPrinterThroughTheApi, PrintDataBeforeARunAreQueuedOnce) {
    StartOnLine(kPrinterOn);
    TakeRequests();
    ClearLog();
    ASSERT_EQ(Print("ENDORSED"), 1);
    EXPECT_EQ(Logged("-PRINTER ID 0 Data Add (0x"), 1u);
    EXPECT_EQ(Logged("ENDORSED"), 0u) << "the endorsement's text is masked in the entry line";

    EXPECT_EQ(Print("AGAIN"), 0);
    EXPECT_EQ(EngineError(), static_cast<uint32_t>(EngineErrorDeviceObjectError));
    EXPECT_EQ(DeviceError(), 35u);
    EXPECT_EQ(Logged("-PRINTER data already sent (1)"), 1u);
    EXPECT_EQ(Logged("SendPrinterData failed"), 1u);

    EXPECT_EQ(Print("AGAIN"), 1) << "the refusal emptied the queue";
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_EQ(JobsDownloaded(), 0u);
}

// The refusals: each with the API error the host reads and nothing queued or sent.
TEST_F(HalvoPrinterThroughTheApi, PrintDataRefusalsGiveTheirApiErrors) {
    const struct {
        const char* name;
        DWORD printer;
        const sim::ScannerDescription* scanner;
        std::function<int()> call;
        uint32_t apiError;
        uint32_t deviceError;  // 0: none asked
        const char* line;      // logged once; null: none asked
    } kCases[] = {
        {"flags", kPrinterOn, &sim::kHalvoScanner, [this] { return Print("X", 1); }, EngineErrorInvalidParameters, 0,
         "Invalid parameter"},
        {"bitmap past the print area", kPrinterOn, &sim::kHalvoScanner,
         [this] {
             LOGFONTA font{};
             return SendPrinterData(device_.Id(), 0, font, nullptr, 0, const_cast<char*>("a.bmp"), 231, 0);
         },
         EngineErrorInvalidParameters, 0, nullptr},
        {"an empty bitmap path", kPrinterOn, &sim::kHalvoScanner,
         [this] {
             LOGFONTA font{};
             return SendPrinterData(device_.Id(), 0, font, nullptr, 0, const_cast<char*>(""), 0, 0);
         },
         EngineErrorInvalidParameters, 0, "Wrong BMP image path"},
        {"the parameters state", kPrinterOn, &sim::kHalvoScanner,
         [this] {
             ChangeParameters(device_.Id());
             return Print("X");
         },
         EngineErrorInvalidState, 0, "Invalid Device State 3"},
        {"no printer", kPrinterOn, &sim::kHalvoFullSpeedScanner, [this] { return Print("X"); }, kNotAvailableDevice, 0,
         "Printer option disabled"},
        {"the virtual endorsement on", kPrinterOn | kVirtualEndorsement, &sim::kHalvoScanner,
         [this] { return Print("X"); }, EngineErrorDeviceObjectError, 35,
         "-PRINTER Invalid call. Virtual endorsement is enabled (1)"},
        // The event is the one the bridge thread happens to deliver, or none (-1).
        {"per document outside the bridge's events", kPrinterOn | kPerDocument, &sim::kHalvoScanner,
         [this] { return Print("X"); }, EngineErrorDeviceObjectError, 35, "-PRT Invalid Bridge Event ("},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StartOnLine(c.printer, *c.scanner);
        TakeRequests();
        ClearLog();
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(EngineError(), c.apiError);
        if (c.deviceError) {
            EXPECT_EQ(DeviceError(), c.deviceError);
        }
        if (c.line) {
            EXPECT_EQ(Logged(c.line), 1u);
        }
        EXPECT_EQ(Logged("Data Add"), 0u);
        EXPECT_TRUE(TakeRequests().empty());
        ASSERT_EQ(ShutDown(device_.Id()), 1);
        device_.SetId(0);
        Unplug(kSerial);
    }
}

// With the virtual endorsement on, the host gives each area's text on line, and its areas'
// properties in any idle state; an area past the eighth is refused.
TEST_F(HalvoPrinterThroughTheApi, VirtualEndorsementDataAndAreaProperties) {
    StartOnLine(kPrinterOn | kVirtualEndorsement);
    int32_t millimetres = 0;
    ASSERT_EQ(SetVirtualEndorsementAreaProperty(device_.Id(), 2, kUnitProperty, &millimetres), 1);
    int32_t unit = -1;
    ASSERT_EQ(GetVirtualEndorsementAreaProperty(device_.Id(), 2, kUnitProperty, &unit), 1);
    EXPECT_EQ(unit, 0);
    ASSERT_EQ(GetVirtualEndorsementAreaProperty(device_.Id(), 3, kUnitProperty, &unit), 1);
    EXPECT_EQ(unit, 1) << "another area keeps its own";
    EXPECT_EQ(SetVirtualEndorsementAreaProperty(device_.Id(), 8, kUnitProperty, &millimetres), 0);
    EXPECT_EQ(GetVirtualEndorsementAreaProperty(device_.Id(), 8, kUnitProperty, &unit), 0);

    ClearLog();
    EXPECT_EQ(SetVirtualEndorsement(device_.Id(), 2, const_cast<char*>("PAID"), nullptr, 0), 1);
    EXPECT_EQ(Logged("-VE ID 0 Data in List"), 1u);
    EXPECT_EQ(SetVirtualEndorsement(device_.Id(), 8, const_cast<char*>("PAID"), nullptr, 0), 0);
    EXPECT_EQ(DeviceError(), 37u);
    EXPECT_EQ(Logged("-VE data not valid"), 1u);

    ASSERT_EQ(ChangeParameters(device_.Id()), 1);
    EXPECT_EQ(SetVirtualEndorsement(device_.Id(), 2, const_cast<char*>("PAID"), nullptr, 0), 0);
    EXPECT_EQ(EngineError(), static_cast<uint32_t>(EngineErrorInvalidState));
}

// The franking levels go to the scanner as requests 88 (the sensor's PWM, level x 220 / 100)
// and 243 (level x 660 / 100); a short value, an unknown item or a level past 100 sends nothing.
TEST_F(HalvoPrinterThroughTheApi, FrankingLevelsReachTheScanner) {
    StartOnLine(kPrinterOn);
    struct Wire {
        uint8_t request;
        uint16_t value;
    };
    const struct {
        const char* name;
        uint32_t item;
        uint32_t level;
        uint32_t length;
        int result;
        uint32_t apiError;     // the engine's API error after it; a success leaves it as it was
        uint32_t deviceError;  // 0: none asked
        std::vector<Wire> wire;
    } kCases[] = {
        {"sensor 50", 0, 50, 4, 1, EngineErrorNone, 0, {{88, 110}}},
        {"level 50", 1, 50, 4, 1, EngineErrorNone, 0, {{243, 330}}},
        {"level 100", 1, 100, 4, 1, EngineErrorNone, 0, {{243, 660}}},
        {"item 21", 21, 50, 4, 0, EngineErrorInvalidParameters, 0, {}},
        {"no bytes", 0, 50, 0, 0, EngineErrorInvalidParameters, 0, {}},
        // The device's own refusals leave the API error as the last entry left it.
        {"sensor 101", 0, 101, 4, 0, EngineErrorInvalidParameters, 37, {}},
        {"two bytes", 0, 50, 2, 0, EngineErrorInvalidParameters, 37, {}},
        {"item 2", 2, 50, 4, 0, EngineErrorInvalidParameters, 37, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TakeRequests();
        uint32_t level = c.level;
        EXPECT_EQ(f111(device_.Id(), c.item, &level, c.length), c.result);
        EXPECT_EQ(EngineError(), c.apiError);
        if (c.deviceError) {
            EXPECT_EQ(DeviceError(), c.deviceError);
        }
        const std::vector<sim::ControlRecord> seen = TakeRequests();
        ASSERT_EQ(seen.size(), c.wire.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].setup.bRequest, c.wire[i].request);
            EXPECT_EQ(seen[i].setup.wValue, c.wire[i].value);
            EXPECT_EQ(seen[i].setup.wIndex, 0);
            EXPECT_EQ(seen[i].setup.wLength, 0);
        }
    }
}

}  // namespace
}  // namespace sorvel::test
