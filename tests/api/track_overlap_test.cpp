// How a host's documents share the simulated Quirn scanner's track, through the API library and
// the real engine. With the host deciding pockets the engine feeds a document only once the
// pocket of the one before is decided: that one still travels to its pocket as the next is fed,
// unless it goes to pocket 2, after which the engine waits for the track to empty. With the
// scanner sorting by itself the engine feeds each document as the track takes it, several in the
// track at once. Every document ends once, in the pocket decided for it.
#include <gmock/gmock.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "quirn/sim/QuirnScanner.h"
#include "sim/Simulator.h"
#include "support/api/ScannerHost.h"
#include "support/engine/FedDocuments.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kSerial = 271828190;
constexpr uint32_t kDocuments = 8;

// The track as the host is told of document `id`.
struct TrackAtNewDocument {
    uint32_t id;
    std::vector<uint32_t> inTrack;
    std::vector<uint32_t> awaitingPocket;
};

struct OverlapCase {
    const char* name;
    FeedingRun run;
    bool hostDecides;
};

const OverlapCase kCases[] = {
    {"HostDecidesInTwoPockets", {}, true},
    {"HostDecidesInOnePocket", {.onePocket = true}, true},
    {"ScannerSorts", {.hostChoosesPockets = false}, false},
};

void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class TrackOverlap : public ScannerHost, public ::testing::WithParamInterface<OverlapCase> {};

bool Holds(const std::vector<uint32_t>& ids, uint32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

TEST_P(TrackOverlap, DocumentsShareTheTrackAsThePocketDecisionAllows) {
    const OverlapCase& c = GetParam();
    Plug(kSerial, Cheques(kDocuments));
    ListDevices(1);
    Device device;
    ASSERT_TRUE(Start(device, kSerial));
    const std::shared_ptr<sim::ScannerModel> scanner = sim::Simulator::Instance().FindSerial(kSerial);
    std::mutex mutex;
    std::vector<TrackAtNewDocument> seen;
    device.OnEvent(DeviceEventNewDocument, [&](LPARAM value) {
        TrackAtNewDocument at = scanner->Inspect([&](sim::ScannerState& s) {
            return TrackAtNewDocument{static_cast<uint32_t>(value), s.track.InTrack(), s.track.AwaitingPocket()};
        });
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(std::move(at));
    });
    Feed(device, c.run);
    ASSERT_TRUE(device.WaitForCompleted(kDocuments));
    ASSERT_TRUE(WaitFor([&] { return State(device.Id()) == DeviceStateOnLine; }));
    ExpectEveryFedDocumentEndsOnce([&] { return device.Events().Events(); });

    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(seen.size(), size_t{kDocuments});
    const uint32_t pockets = c.run.Pockets();
    const std::vector<ApiHost::HostEvent> events = device.Events().Events();
    const auto arrival = [&](WPARAM code, uint32_t id) {
        return std::find(events.begin(), events.end(), ApiHost::HostEvent{code, static_cast<LPARAM>(id)}) -
               events.begin();
    };
    size_t mostInTrack = 0;
    for (const TrackAtNewDocument& at : seen) {
        mostInTrack = std::max(mostInTrack, at.inTrack.size());
        // With two pockets in use the feed leaves the pocket to the host; with one it names it.
        const std::vector<uint32_t> awaiting = pockets == 2 ? std::vector<uint32_t>{at.id} : std::vector<uint32_t>{};
        EXPECT_EQ(at.awaitingPocket, awaiting) << "document " << at.id;
        if (!c.hostDecides || at.id == 1) continue;
        // The host answered the item output of the document before, then heard of this one.
        EXPECT_LT(arrival(DeviceEventSetItemOutput, at.id - 1), arrival(DeviceEventNewDocument, at.id))
            << "document " << at.id;
        EXPECT_EQ(Holds(at.inTrack, at.id - 1), PocketFor(at.id - 1, pockets) == 1)
            << "document " << at.id - 1 << " as document " << at.id << " was fed";
    }
    // A cheque takes 792 ms from the feeder into its pocket, and the scanner lets one go every 240.
    if (!c.hostDecides) {
        EXPECT_GE(mostInTrack, 3u) << "documents in the track at once";
    }

    const auto pocketed = scanner->Inspect([](sim::ScannerState& s) { return s.track.Pocketed(); });
    ASSERT_EQ(pocketed.size(), size_t{kDocuments});
    for (uint32_t i = 0; i < kDocuments; ++i) {
        EXPECT_EQ(pocketed[i].id, i + 1);
        EXPECT_EQ(pocketed[i].pocket, PocketFor(i + 1, pockets)) << "document " << i + 1;
    }
    EXPECT_EQ(ShutDown(device.Id()), 1);
}

INSTANTIATE_TEST_SUITE_P(Runs, TrackOverlap, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel::test
