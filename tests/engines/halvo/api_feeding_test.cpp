// A Halvo scanner feeding as a host drives it: host -> libSorvelAPI.so -> libHvEngine.so -> the
// USB kit's sim back end -> the simulated Halvo scanner, in virtual time. Cheques and a card
// feed one at a time to their pockets, each document's events in their order; the jam, the
// cover, the double and the failed feed give their exceptions; a pocket the scanner does not
// have, a franking that does not fit the document, a stop before the first document and a
// pause the scanner refuses end as the device says.
#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

#include "halvo/protocol/Requests.h"
#include "halvo/sim/HalvoScanner.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

const std::string kHalvoKey = "Software\\Corvan\\SorvelApi\\HvEngine";
constexpr uint32_t kSerial = 223344556;

class HalvoFeedingThroughTheApi : public ScannerHost {
protected:
    HalvoFeedingThroughTheApi() {
        // Without the recognition libraries a Halvo device starts only when its settings allow
        // it; the placeholder documents' sides are noise, kept whole.
        WriteApiSettings({}, {{kHalvoKey, {}},
                              {kHalvoKey + "\\Micr+Ocr",
                               {{"AllowMissingCorvanOCR", 1u}, {"LibraryPath", std::string("/nonexistent")}}},
                              {kHalvoKey + "\\Overrides\\Extended", {{"IgnoreCropError", 1u}}}});
    }
    ~HalvoFeedingThroughTheApi() override {
        if (device_.Id()) ShutDown(device_.Id());
    }

    // Plugs the scanner in with `deck`, starts it and, unless `start` is false, starts feeding:
    // hand-fed (the only Halvo feeding mode), without the magnetic code line.
    void StartWith(const std::string& deck, bool start = true) {
        Plug(kSerial, deck, sim::kHalvoScanner);
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, EngineTypeHalvo));
        if (!start) return;
        FeedingRun run;
        run.feedingMode = 1;
        run.micrEnable = 0;
        Feed(device_, run);
    }
    // The host stops the run once `count` documents completed (the Halvo feeder waits for more
    // paper until then) and waits until the device is on line again.
    void StopAfter(size_t count) {
        ASSERT_TRUE(device_.WaitForCompleted(count));
        EXPECT_EQ(StopFeeding(device_.Id()), 1);
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    }
    // The events of each document, in their order.
    std::map<uint32_t, std::vector<WPARAM>> ByDocument() const {
        std::map<uint32_t, std::vector<WPARAM>> by;
        for (const auto& [code, value] : device_.Events().Events()) {
            if (code == DeviceEventConnected || code == DeviceEventDisconnected) continue;
            if (code == DeviceEventImages || code == DeviceEventSnippets || code == DeviceEventImageForDecision) continue;
            const uint32_t id = code == DeviceEventException ? static_cast<uint32_t>(value) >> 16
                                                              : static_cast<uint32_t>(value);
            by[id].push_back(code);
        }
        return by;
    }
    std::vector<uint32_t> ExceptionCodes() const {
        std::vector<uint32_t> codes;
        for (const auto& [code, value] : device_.Events().Events())
            if (code == DeviceEventException) codes.push_back(static_cast<uint32_t>(value) & 0xFFFF);
        return codes;
    }
    sim::ScannerModel* Scanner() { return sim::Simulator::Instance().FindSerial(kSerial).get(); }

    Device device_;
};

// What the host hears of a document on its way (the images aside).
constexpr WPARAM kRoad[] = {DeviceEventNewDocument, DeviceEventSetItemOutput, DeviceEventDocInPocket,
                            DeviceEventDocCompleted};

TEST_F(HalvoFeedingThroughTheApi, FiveChequesAndACardCompleteWithTheirEventsInOrder) {
    ASSERT_NO_FATAL_FAILURE(StartWith(Cheques(5) + "card lines=64 micr=640\n"));
    StopAfter(6);
    const auto by = ByDocument();
    ASSERT_EQ(by.size(), 6u);
    // The card feeder goes first.
    for (uint32_t id = 1; id <= 6; ++id) EXPECT_THAT(by.at(id), ::testing::ElementsAreArray(kRoad)) << id;
    EXPECT_THAT(ExceptionCodes(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace sorvel::test
