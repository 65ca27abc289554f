// The page scanner's parameters per document type as a host drives them: host ->
// libSorvelAPI.so -> libLxA4Engine.so -> the USB kit's sim back end -> the simulated page
// scanner. Each type's registry overrides reach the scanner as its operations flags when a run
// starts, the type found in the feeder is the run's before its feed; a record or a going on line
// that is refused leaves what is in force, the slots and what the scanner hears as they were.
#include <gmock/gmock.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "device/ErrorCodes.h"
#include "halvo/sim/HalvoScannerState.h"
#include "page/sim/PageScanner.h"
#include "support/api/ScannerHost.h"
#include "support/engine/FeedingRun.h"

namespace sorvel::test {
namespace {

const std::string kPageKey = "Software\\Corvan\\SorvelApi\\LxA4Engine";
constexpr uint32_t kSerial = 123456789;
constexpr uint8_t kOperationsFlags = 96;

// Request 96 as the scanner received it: the flags (wValue) and the type's code (wIndex).
struct Flags {
    uint16_t value;
    uint16_t index;
    bool operator==(const Flags&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Flags& f) {
    return out << "96 v0x" << std::hex << f.value << std::dec << " i" << f.index;
}

bool Same(const _DeviceParameters& a, const _DeviceParameters& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class PageDocumentTypes : public ScannerHost {
protected:
    ~PageDocumentTypes() override {
        if (device_.Id()) ShutDown(device_.Id());
    }

    // Plugs the scanner in with `deck` and the engine's `overrides` (subkey of the engine key,
    // values), starts it and waits for it setting up. Without the optical recognition the
    // magnetic fonts stay as the host sets them.
    void StartWith(const std::string& deck, const std::vector<RegKey>& overrides = {}) {
        std::vector<RegKey> keys = {{kPageKey + "\\Micr+Ocr", {{"LibraryPath", std::string("/nonexistent")}}},
                                    {kPageKey + "\\Overrides\\Extended", {{"IgnoreCropError", 1u}}}};
        for (const RegKey& key : overrides) keys.push_back({kPageKey + key.path, key.values});
        WriteApiSettings({}, keys);
        Plug(kSerial, deck, sim::kPageScanner);
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, EngineTypeLorixPage));
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
        device_.SetPockets(2);
    }
    // The host's record: the run's settings over the one the device has.
    _DeviceParameters HostRecord(const FeedingRun& run) {
        _DeviceParameters record{};
        EXPECT_EQ(GetDeviceParameters(device_.Id(), &record), 1);
        run.Apply(record);
        return record;
    }
    _DeviceParameters InForce() {
        _DeviceParameters record{};
        EXPECT_EQ(GetDeviceParameters(device_.Id(), &record), 1);
        return record;
    }
    // The operations flags the scanner received since the last call.
    std::vector<Flags> Received() {
        return sim::Simulator::Instance().FindSerial(kSerial)->Inspect([](sim::CommonState& s) {
            std::vector<Flags> seen;
            for (const sim::ControlRecord& r : s.requests)
                if (r.setup.bRequest == kOperationsFlags) seen.push_back({r.setup.wValue, r.setup.wIndex});
            s.requests.clear();
            return seen;
        });
    }
    // Feeds the deck to its end and stops the run.
    void RunDeck(size_t documents) {
        ASSERT_EQ(StartFeeding(device_.Id()), 1);
        ASSERT_TRUE(device_.WaitForCompleted(documents));
        EXPECT_EQ(::StopFeeding(device_.Id()), 1);
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    }

    Device device_;
};

// Flags of request 96, each set for what a document does not take.
constexpr uint16_t kNoMicr = 0x01, kNoFront = 0x02, kNoRear = 0x04, kNoFranked = 0x10, kNoPrinting = 0x80;

// The cheque's overrides take its rear images away and the card's its front ones. As the run
// starts the scanner hears each type's flags with its code (cheque 1, card 2, page 3), then those
// of the host's record with index 0; the cheque found in the feeder then makes the cheque's flags
// the run's before its feed; the end of the run sends no record's flags (0xB7).
TEST_F(PageDocumentTypes, EachTypesOverridesReachTheScannerAsTheRunStartsAndTheFoundTypeBeforeItsFeed) {
    ASSERT_NO_FATAL_FAILURE(StartWith("cheque plain font=e13b codeline=\":021000021: 1234567890< 0123\"\n",
                                      {{"\\Overrides\\DocType\\Cheque", {{"ImgR1Format", 0u}, {"ImgR2Format", 0u}}},
                                       {"\\Overrides\\DocType\\Card", {{"ImgF1Format", 0u}, {"ImgF2Format", 0u}}}}));
    FeedingRun run;
    run.feedingMode = 1;
    run.micrEnable = 0;
    ASSERT_EQ(SetDeviceParameters(device_.Id(), HostRecord(run)), 1);
    ASSERT_EQ(OnLine(device_.Id()), 1);
    Received();
    ASSERT_NO_FATAL_FAILURE(RunDeck(1));
    const uint16_t always = kNoMicr | kNoFranked | kNoPrinting;
    EXPECT_THAT(Received(),
                ::testing::ElementsAre(Flags{always | kNoRear, 1}, Flags{always | kNoFront, 2}, Flags{always, 3},
                                       Flags{always, 0}, Flags{always | kNoRear, 0}, Flags{0xB7, 0}));
    // The scanner keeps the last flags of each code.
    EXPECT_EQ(sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
                  [](sim::HalvoScannerState& s) { return s.operationsFlags; }),
              (std::array<uint16_t, 4>{0xB7, always | kNoRear, always | kNoFront, always}));
    // The cheque's record is the one in force now: the host reads it back without its rear.
    ASSERT_EQ(ChangeParameters(device_.Id()), 1);
    const _DeviceParameters record = InForce();
    EXPECT_EQ(record.ImgR1.Format, 0u);
    EXPECT_EQ(record.ImgR2.Format, 0u);
    EXPECT_NE(record.ImgF1.Format, 0u);
}

// A record with a snippet enabled as 2 is refused with device error 37: the record in force and
// every type's slot stay the accepted one's (its rear off), as the next run's flags show.
TEST_F(PageDocumentTypes, ARefusedRecordLeavesTheRecordInForceTheSlotsAndTheScannerAsTheyWere) {
    ASSERT_NO_FATAL_FAILURE(StartWith("cheque plain font=e13b codeline=\":021000021: 1234567890< 0123\"\n"));
    FeedingRun run;
    run.feedingMode = 1;
    run.micrEnable = 0;
    _DeviceParameters accepted = HostRecord(run);
    accepted.ImgR1.Format = accepted.ImgR2.Format = 0;
    ASSERT_EQ(SetDeviceParameters(device_.Id(), accepted), 1);
    const _DeviceParameters inForce = InForce();
    _DeviceParameters refused = inForce;
    refused.ImgR1 = refused.ImgF1;
    refused.Snippets[0].Enable = 2;
    Received();
    EXPECT_EQ(SetDeviceParameters(device_.Id(), refused), 0);
    EXPECT_EQ(DeviceError(device_.Id()), static_cast<uint32_t>(kDeviceErrorWrongParameters));
    EXPECT_TRUE(Same(InForce(), inForce));
    ASSERT_EQ(OnLine(device_.Id()), 1);
    ASSERT_NO_FATAL_FAILURE(RunDeck(1));
    const Flags typed = {kNoMicr | kNoRear | kNoFranked | kNoPrinting, 0};
    EXPECT_THAT(Received(), ::testing::ElementsAre(Flags{typed.value, 1}, Flags{typed.value, 2}, Flags{typed.value, 3},
                                                   typed, typed, Flags{0xB7, 0}));
}

// The card's overrides ask for a colour snippet of a grey front: going on line is refused with
// device error 37 and the device stays setting up, with its record as the host set it; the
// scanner hears nothing of it.
TEST_F(PageDocumentTypes, ATypeThatCannotGoOnLineKeepsTheDeviceSettingUp) {
    ASSERT_NO_FATAL_FAILURE(
        StartWith("", {{"\\Overrides\\DocType\\Card", {{"Snp0Enable", 1u}, {"Snp0Front", 1u}, {"Snp0Color", 2u}}}}));
    FeedingRun run;
    run.feedingMode = 1;
    run.micrEnable = 0;
    ASSERT_EQ(SetDeviceParameters(device_.Id(), HostRecord(run)), 1);
    const _DeviceParameters inForce = InForce();
    Received();
    EXPECT_EQ(OnLine(device_.Id()), 0);
    EXPECT_EQ(DeviceError(device_.Id()), static_cast<uint32_t>(kDeviceErrorWrongParameters));
    EXPECT_EQ(State(device_.Id()), static_cast<uint32_t>(DeviceStateChangeParameters));
    EXPECT_TRUE(Same(InForce(), inForce));
    EXPECT_EQ(StartFeeding(device_.Id()), 0);
    EXPECT_THAT(Received(), ::testing::IsEmpty());
}

// The host letting the scanner go (its shut-down) tells it with no record's flags and the second
// caller flag 0 as well: 0xF7.
TEST_F(PageDocumentTypes, TheHostLettingTheScannerGoSendsNoRecordsFlags) {
    ASSERT_NO_FATAL_FAILURE(StartWith(""));
    Received();
    ASSERT_EQ(ShutDown(device_.Id()), 1);
    device_.SetId(0);
    EXPECT_THAT(Received(), ::testing::ElementsAre(Flags{0xF7, 0}));
}

}  // namespace
}  // namespace sorvel::test
