// The check of a family's bridge routes on the bridge bench: events queued before the bridge
// starts, each with its images or snippets record or its data word, reach the host in the order
// given as their event codes and values, each sent (the host's answer comes back to the bridge)
// or posted as the bridge's delivery line says, and the events the family does not route reach
// no one.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "BridgeBench.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"

namespace sorvel::test {

inline constexpr LRESULT kRouteAnswer = 5;  // what the host answers a sent event
inline constexpr WPARAM kHeardByNoOne = WPARAM(-1);

struct QueuedRoute {
    int32_t event;
    uint32_t id;
    uint32_t recordSlots;  // the images or snippets record the event carries (0: none)
    uintptr_t data;        // else its data word
    WPARAM host;           // kHeardByNoOne: the host hears nothing
    LPARAM value;
    const char* logged;  // the bridge's line of the delivery, up to its result
    LRESULT result;      // kRouteAnswer when sent, 1 when posted
};

namespace route_rows {
namespace ev = bridge_event;
// Document 1's events as the engines of the Halvo branch all route them, in the order the host
// hears them (its pocket told once its item output was).
inline std::vector<QueuedRoute> BranchDocument() {
    return {
        {ev::kConnected, 0, 0, 0, 0, 11, "MSG of SORTER CONNECTED(11) Ret ", 1},
        {ev::kNewDocument, 1, 0, 0, 2, 1, "MSG of NEW DOCUMENT(1) Ret ", kRouteAnswer},
        {ev::kMicrAvailable, 1, 0, 0, 3, 1, "MSG of MICR AVAILABLE(1) Ret ", kRouteAnswer},
        {ev::kFrontSnippets, 1, kSnippetSlots, 0, 8, 1, "MSG of FRONT SNIPPET(1) Ret ", kRouteAnswer},
        {ev::kRearSnippets, 1, kSnippetSlots, 0, 8, 1, "MSG of REAR SNIPPET(1) Ret ", kRouteAnswer},
        {ev::kDownstreamOptions, 1, 0, 0, 12, 1, "MSG of SET DOWNSTREAM OPTIONS(1) Ret ", kRouteAnswer},
        {ev::kImageForDecision, 1, kImageSlots, 0, 13, 1, "MSG of COMPRESSED FOR DECISION (1) Ret ", kRouteAnswer},
        {ev::kSetItemOutput, 1, 0, 0, 4, 1, "MSG of SET ITEM OUTPUT(1) Ret ", kRouteAnswer},
        {ev::kDocInPocket, 1, 0, 0, 5, 1, "MSG of DOC IN POCKET(1) Ret ", kRouteAnswer},
        {ev::kImages, 1, kImageSlots, 0, 7, 1, "MSG of IMAGES(1) Ret ", kRouteAnswer},
    };
}
// What follows them alike: the printer's two notices, which no engine of the branch raises, an
// exception (its document in the upper 16 bits), a completion and the disconnection.
inline std::vector<QueuedRoute> BranchEnd() {
    return {
        {ev::kPrintQuality, 0x010203, 0, 0, kHeardByNoOne, 0, "BRIDGE EVENT 25 ID 66051 ignored", 0},
        {ev::kCartridgeMaintenance, 0, 0, 2, kHeardByNoOne, 0, "BRIDGE EVENT 26 ID 0 ignored", 0},
        {ev::kException, 7, 0, 22, 6, 0x70016, "MSG of EXCEPTION (0x00070016) Ret ", 1},
        {ev::kDocCompleted, 9, 0, 0, 9, 9, "MSG of DOC COMPLETED(9) Ret ", 1},
        {ev::kDisconnected, 0, 0, 0, 1, 22, "MSG of SORTER DISCONNECTED(22) Ret ", 1},
    };
}
// The branch's rows with a family's own between them.
inline std::vector<QueuedRoute> Branch(const std::vector<QueuedRoute>& own) {
    std::vector<QueuedRoute> rows = BranchDocument();
    rows.insert(rows.end(), own.begin(), own.end());
    const std::vector<QueuedRoute> end = BranchEnd();
    rows.insert(rows.end(), end.begin(), end.end());
    return rows;
}
}  // namespace route_rows

// Document 1 is listed for the events that name it. `heard` is what the host hears, in its
// order; empty: each routed event in the order queued.
inline void ExpectRoutesHeard(std::span<const BridgeRoute> familyRoutes, const std::vector<QueuedRoute>& queued,
                              std::vector<std::pair<WPARAM, LPARAM>> heard = {}) {
    LogCapture log;
    HeldHost host;
    host.hold = false;
    host.answer = kRouteAnswer;
    RunningBridge running(host);
    running.device.SetRoutes(familyRoutes);
    auto record = std::make_unique<DocumentRecord>();
    record->id = 1;
    running.documents.Table().Add(std::move(record));
    std::vector<std::pair<_ImagesStruct*, uint32_t>> records;
    const bool inQueueOrder = heard.empty();
    for (const QueuedRoute& r : queued) {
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
        if (inQueueOrder && r.host != kHeardByNoOne) heard.emplace_back(r.host, r.value);
    }
    // All queued before the bridge starts, so that they reach the host in their order.
    ASSERT_TRUE(running.Start());
    ASSERT_TRUE(WaitFor([&] { return host.Events().size() >= heard.size(); }, 20000));
    running.bridge.RequestStop();
    ASSERT_TRUE(running.bridge.WaitForEnd(20000));
    std::vector<std::pair<WPARAM, LPARAM>> events = host.Events();
    // The stop ends the listed document that never completed.
    ASSERT_GE(events.size(), heard.size());
    events.resize(heard.size());
    EXPECT_EQ(events, heard);
    for (const QueuedRoute& r : queued) {
        const std::vector<LogCapture::Line> lines = log.Matching(r.logged);
        ASSERT_EQ(lines.size(), 1u) << r.logged;
        if (r.host == kHeardByNoOne) continue;
        const std::string rest = lines[0].text.substr(lines[0].text.find(r.logged) + std::string(r.logged).size());
        EXPECT_EQ(std::stol(rest), r.result) << r.logged << (r.result == kRouteAnswer ? " sent" : " posted");
    }
    for (const auto& [images, slots] : records) FreeImagesRecord(images, slots);
}

}  // namespace sorvel::test
