// A page scanner feeding as a host drives it: host -> libSorvelAPI.so -> libLxA4Engine.so -> the
// USB kit's sim back end -> the simulated page scanner, in virtual time. Twenty cheques arrive
// one after another, each with its events in order and its magnetic code line as printed.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "page/sim/PageScanner.h"
#include "support/api/ScannerHost.h"
#include "support/engine/FedDocuments.h"
#include "support/engine/FeedingRun.h"

namespace sorvel::test {
namespace {

const std::string kPageKey = "Software\\Corvan\\SorvelApi\\LxA4Engine";
constexpr uint32_t kSerial = 123456789;

class PageFeedingThroughTheApi : public ScannerHost {
protected:
    PageFeedingThroughTheApi() {
        // The magnetic recogniser's algebra runs on the caller's thread: idle BLAS workers spinning
        // beside the virtual clock's threads would only slow the run down.
        setenv("OPENBLAS_NUM_THREADS", "1", 1);
        // Without the optical recognition the magnetic line is the document's code line.
        WriteApiSettings({}, {{kPageKey, {}},
                              {kPageKey + "\\Micr+Ocr", {{"LibraryPath", std::string("/nonexistent")}}},
                              {kPageKey + "\\Overrides\\Extended", {{"IgnoreCropError", 1u}}}});
    }
    ~PageFeedingThroughTheApi() override {
        if (device_.Id()) ShutDown(device_.Id());
    }

    // Plugs the scanner in with `deck`, starts it and starts feeding by hand with the magnetic
    // code line, which the host reads at each document's MICR event.
    void StartWith(const std::string& deck) {
        device_.OnEvent(DeviceEventMicrAvailable, [&](LPARAM value) {
            char buffer[256] = {};
            const int result = GetMicrCodeline(device_.Id(), buffer, sizeof buffer);
            std::lock_guard<std::mutex> lock(mutex_);
            lines_[static_cast<uint32_t>(value)] = result ? std::string(buffer) : std::string("<failed>");
        });
        Plug(kSerial, deck, sim::kPageScanner);
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, EngineTypeLorixPage));
        FeedingRun run;
        run.feedingMode = 1;
        Feed(device_, run);
    }
    std::map<uint32_t, std::vector<WPARAM>> ByDocument() const {
        std::map<uint32_t, std::vector<WPARAM>> by;
        for (const auto& [code, value] : device_.Events().Events()) {
            if (code == DeviceEventConnected || code == DeviceEventDisconnected) continue;
            if (code == DeviceEventImages || code == DeviceEventSnippets || code == DeviceEventImageForDecision)
                continue;
            const uint32_t id =
                code == DeviceEventException ? static_cast<uint32_t>(value) >> 16 : static_cast<uint32_t>(value);
            if (id) by[id].push_back(code);
        }
        return by;
    }
    std::vector<uint32_t> ExceptionCodes() const { return sorvel::test::ExceptionCodes(device_.Events().Events()); }

    Device device_;
    std::mutex mutex_;
    std::map<uint32_t, std::string> lines_;
};

// What the host hears of a cheque on its way (the images aside): its downstream options once its
// code line has been announced, as on the Halvo scanner.
constexpr WPARAM kRoad[] = {DeviceEventNewDocument,   DeviceEventMicrAvailable, DeviceEventDownstreamOptions,
                            DeviceEventSetItemOutput, DeviceEventDocInPocket,   DeviceEventDocCompleted};

// The code line without its blanks: the reader places them by the gaps it measures.
std::string Characters(std::string line) {
    line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
    return line;
}

TEST_F(PageFeedingThroughTheApi, TwentyChequesArriveWithTheirEventsAndCodeLines) {
    std::string deck;
    std::vector<std::string> printed;
    for (int i = 0; i < 20; ++i) {
        printed.push_back(":021000021: " + std::to_string(1234567000 + i * 37) + "< 0123");
        deck += "cheque plain font=e13b codeline=\"" + printed.back() + "\"\n";
    }
    ASSERT_NO_FATAL_FAILURE(StartWith(deck));
    ASSERT_TRUE(device_.WaitForCompleted(20));
    EXPECT_EQ(::StopFeeding(device_.Id()), 1);
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    const auto by = ByDocument();
    ASSERT_EQ(by.size(), 20u);
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint32_t id = 1; id <= 20; ++id) {
        EXPECT_THAT(by.at(id), ::testing::ElementsAreArray(kRoad)) << id;
        EXPECT_EQ(Characters(lines_[id]), Characters(printed[id - 1])) << id;
    }
    EXPECT_THAT(ExceptionCodes(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace sorvel::test
