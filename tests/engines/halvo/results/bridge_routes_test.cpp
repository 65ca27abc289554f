// The Halvo bridge's routes, behind a double of its device: each event the engine raises reaches
// the host as its event code with its value, sent (the host's answer comes back to the bridge)
// or posted, and the two notices of the printer's quality and maintenance that the engine never
// raises reach no one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BridgeBench.h"
#include "halvo/family/HalvoTraits.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"

namespace sorvel::test {
namespace {

constexpr LRESULT kAnswer = 5;

struct Route {
    int32_t event;
    uint32_t id;
    uint32_t recordSlots;  // the images or snippets record the event carries (0: none)
    uintptr_t data;        // else its data word
    WPARAM host;           // -1: the host hears nothing
    LPARAM value;
    const char* logged;  // the bridge's line of the delivery, up to its result
    LRESULT result;      // kAnswer when sent, 1 when posted
};

TEST(HalvoBridgeRoutes, EachEventReachesTheHostSentOrPostedAsItsTableSays) {
    namespace ev = bridge_event;
    const LPARAM none = -1;
    // Document 1 is listed: its pocket is told once its item output was.
    const std::vector<Route> routes = {
        {ev::kConnected, 0, 0, 0, 0, 11, "MSG of SORTER CONNECTED(11) Ret ", 1},
        {ev::kNewDocument, 1, 0, 0, 2, 1, "MSG of NEW DOCUMENT(1) Ret ", kAnswer},
        {ev::kMicrAvailable, 1, 0, 0, 3, 1, "MSG of MICR AVAILABLE(1) Ret ", kAnswer},
        {ev::kFrontSnippets, 1, kSnippetSlots, 0, 8, 1, "MSG of FRONT SNIPPET(1) Ret ", kAnswer},
        {ev::kRearSnippets, 1, kSnippetSlots, 0, 8, 1, "MSG of REAR SNIPPET(1) Ret ", kAnswer},
        {ev::kDownstreamOptions, 1, 0, 0, 12, 1, "MSG of SET DOWNSTREAM OPTIONS(1) Ret ", kAnswer},
        {ev::kImageForDecision, 1, kImageSlots, 0, 13, 1, "MSG of COMPRESSED FOR DECISION (1) Ret ", kAnswer},
        {ev::kMicroPerforation, 1, 0, 0, 14, 1, "MSG of UPERF STRING AVAILABLE(1) Ret ", kAnswer},
        {ev::kSetItemOutput, 1, 0, 0, 4, 1, "MSG of SET ITEM OUTPUT(1) Ret ", kAnswer},
        {ev::kDocInPocket, 1, 0, 0, 5, 1, "MSG of DOC IN POCKET(1) Ret ", kAnswer},
        {ev::kImages, 1, kImageSlots, 0, 7, 1, "MSG of IMAGES(1) Ret ", kAnswer},
        {ev::kStandByEntered, 0, 0, 0, 10, 1, "MSG of STAND-BY(1) Ret ", 1},
        {ev::kStandByLeft, 0, 0, 0, 10, 0, "MSG of STAND-BY(0) Ret ", 1},
        {ev::kPrintQuality, 0x010203, 0, 0, WPARAM(none), 0, "BRIDGE EVENT 25 ID 66051 ignored", 0},
        {ev::kCartridgeMaintenance, 0, 0, 2, WPARAM(none), 0, "BRIDGE EVENT 26 ID 0 ignored", 0},
        // An exception names its document in the upper 16 bits.
        {ev::kException, 7, 0, 22, 6, 0x70016, "MSG of EXCEPTION (0x00070016) Ret ", 1},
        {ev::kDocCompleted, 9, 0, 0, 9, 9, "MSG of DOC COMPLETED(9) Ret ", 1},
        {ev::kDisconnected, 0, 0, 0, 1, 22, "MSG of SORTER DISCONNECTED(22) Ret ", 1},
    };
    LogCapture log;
    HeldHost host;
    host.hold = false;
    host.answer = kAnswer;
    RunningBridge running(host);
    running.device.SetRoutes(halvo::kTraits.bridgeRoutes);
    auto record = std::make_unique<DocumentRecord>();
    record->id = 1;
    running.documents.Table().Add(std::move(record));
    std::vector<std::pair<_ImagesStruct*, uint32_t>> records;
    std::vector<std::pair<WPARAM, LPARAM>> expected;
    for (const Route& r : routes) {
        void* data = reinterpret_cast<void*>(r.data);
        if (r.recordSlots) {
            auto* images = static_cast<_ImagesStruct*>(MemAlloc(sizeof(_ImagesStruct)));
            images->documentId = r.id;
            images->table = static_cast<ImageEntry*>(MemAlloc(r.recordSlots * sizeof(ImageEntry)));
            std::memset(images->table, 0, r.recordSlots * sizeof(ImageEntry));
            records.emplace_back(images, r.recordSlots);
            data = images;
        }
        ASSERT_EQ(running.device.queue.Put(r.event, r.id, data), 1);
        if (r.host != WPARAM(none)) expected.emplace_back(r.host, r.value);
    }
    // All queued before the bridge starts, so that they reach the host in their order.
    ASSERT_TRUE(running.Start());
    ASSERT_TRUE(WaitFor([&] { return host.Events().size() >= expected.size(); }, 20000));
    running.bridge.RequestStop();
    ASSERT_TRUE(running.bridge.WaitForEnd(20000));
    std::vector<std::pair<WPARAM, LPARAM>> heard = host.Events();
    // The stop ends the listed document that never completed.
    ASSERT_GE(heard.size(), expected.size());
    heard.resize(expected.size());
    EXPECT_EQ(heard, expected);
    for (const Route& r : routes) {
        const std::vector<LogCapture::Line> lines = log.Matching(r.logged);
        ASSERT_EQ(lines.size(), 1u) << r.logged;
        if (r.host == WPARAM(none)) continue;
        const std::string rest = lines[0].text.substr(lines[0].text.find(r.logged) + std::string(r.logged).size());
        EXPECT_EQ(std::stol(rest), r.result) << r.logged << (r.result == kAnswer ? " sent" : " posted");
    }
    for (const auto& [images, slots] : records) FreeImagesRecord(images, slots);
}

}  // namespace
}  // namespace sorvel::test
