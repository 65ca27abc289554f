// The bridge thread behind a double of its device, delivering to a host window of the test: a
// document in its pocket before its item output is told after it, and a stop while events wait
// in the queue still posts those it posts (a document's completion, an exception) to the host's
// window, which is not waited for, and lets go of those it sends with their records, so that
// no document is left without its end and no image buffer stays behind; a listed document the
// host was given no end of gets one at the stop, and events put while the bridge stops are never
// left in its queue.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/DocumentRecord.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/EngineMemory.h"
#include "pipeline/EventQueue.h"
#include "BridgeBench.h"
#include "snmp/Snmp.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"

namespace sorvel::test {
namespace {

// A record of `pairs` entries, each with a buffer of the engine's memory.
_ImagesStruct* Record(uint32_t id, uint32_t pairs, std::vector<void*>& buffers) {
    auto* record = static_cast<_ImagesStruct*>(MemAlloc(sizeof(_ImagesStruct)));
    record->documentId = id;
    record->table = static_cast<ImageEntry*>(MemAlloc(pairs * sizeof(ImageEntry)));
    for (uint32_t i = 0; i < pairs; ++i) {
        record->table[i].buffer = static_cast<uint8_t*>(MemAlloc(4096));
        record->table[i].size = 4096;
        buffers.push_back(record->table[i].buffer);
    }
    return record;
}

TEST(BridgeThread, ADocumentInItsPocketBeforeItsItemOutputIsToldAfterIt) {
    HeldHost host;
    host.hold = false;
    RunningBridge running(host);
    auto record = std::make_unique<DocumentRecord>();
    record->id = 1;
    running.documents.Table().Add(std::move(record));
    ASSERT_TRUE(running.Start());
    for (int32_t code : {CBridgeThread::kNewDocument, CBridgeThread::kDocInPocket, CBridgeThread::kSetItemOutput})
        ASSERT_EQ(running.device.queue.Put(code, 1, nullptr), 1);
    ASSERT_TRUE(WaitFor([&] { return host.Events().size() >= 3; }, 20000));
    running.bridge.RequestStop();
    ASSERT_TRUE(running.bridge.WaitForEnd(20000));
    // The document never completed: the stop ends it.
    ASSERT_TRUE(WaitFor([&] { return host.Events().size() >= 4; }, 20000));
    const std::vector<std::pair<WPARAM, LPARAM>> expected = {
        {kHostNewDocument, 1}, {kHostSetItemOutput, 1}, {kHostDocInPocket, 1}, {kHostException, LPARAM{1 << 16 | 32}}};
    EXPECT_EQ(host.Events(), expected);
}

TEST(BridgeThread, EventsQueuedAtTheStopArePostedOrReleasedNeverLeft) {
    LogCapture log;
    HeldHost host;
    RunningBridge running(host);
    BridgeDeviceDouble& device = running.device;
    CBridgeThread& bridge = running.bridge;
    ASSERT_TRUE(running.Start());

    std::vector<void*> buffers;
    ASSERT_EQ(device.queue.Put(CBridgeThread::kNewDocument, 1, nullptr), 1);
    ASSERT_TRUE(host.holding.WaitFor(20000));
    // Queued while the host holds the bridge in document 1's new-document message.
    ASSERT_EQ(device.queue.Put(CBridgeThread::kImages, 1, Record(1, kImageSlots, buffers)), 1);
    ASSERT_EQ(device.queue.Put(CBridgeThread::kFrontSnippets, 1, Record(1, kSnippetSlots, buffers)), 1);
    ASSERT_EQ(device.queue.Put(CBridgeThread::kDocCompleted, 1, nullptr), 1);
    ASSERT_EQ(device.queue.Put(CBridgeThread::kNewDocument, 2, nullptr), 1);
    ASSERT_EQ(device.queue.Put(CBridgeThread::kException, 2, reinterpret_cast<void*>(uintptr_t{2})), 1);
    bridge.RequestStop();
    host.release.Set();
    ASSERT_TRUE(bridge.WaitForEnd(20000));

    EXPECT_EQ(device.queue.GetCount(), 0);
    // Every buffer of the two records was let go: a second release of any of them fails.
    for (void* buffer : buffers) EXPECT_EQ(MemFree(buffer), 0);
    EXPECT_EQ(device.Killed(), std::vector<uint32_t>{1});
    EXPECT_EQ(log.Matching("released: the bridge has stopped", "WARN").size(), 3u);
    ASSERT_TRUE(WaitFor([&] { return host.Events().size() >= 3; }, 20000));
    const std::vector<std::pair<WPARAM, LPARAM>> expected = {
        {kHostNewDocument, 1}, {kHostDocCompleted, 1}, {kHostException, LPARAM{2 << 16 | 2}}};
    EXPECT_EQ(host.Events(), expected);
}

TEST(BridgeThread, ADocumentWhoseEndTheHostWasNotGivenEndsAtTheStop) {
    HeldHost host;
    host.hold = false;
    RunningBridge running(host);
    // Document 1 was announced, document 2 holds the exception it is to end with, document 3
    // completed too late for the queue, document 4 had its end.
    for (uint32_t id : {1u, 2u, 3u, 4u}) {
        auto record = std::make_unique<DocumentRecord>();
        record->id = id;
        record->heldException = id == 2 ? 7 : 0;
        record->messageComplete[kHostDocCompleted] = id == 3;
        running.documents.Table().Add(std::move(record));
    }
    ASSERT_TRUE(running.Start());
    ASSERT_EQ(running.device.queue.Put(CBridgeThread::kNewDocument, 1, nullptr), 1);
    ASSERT_EQ(running.device.queue.Put(CBridgeThread::kException, 4, reinterpret_cast<void*>(uintptr_t{5})), 1);
    ASSERT_TRUE(WaitFor([&] { return host.Events().size() >= 2; }, 20000));
    running.bridge.RequestStop();
    ASSERT_TRUE(running.bridge.WaitForEnd(20000));
    ASSERT_TRUE(WaitFor([&] { return host.Events().size() >= 5; }, 20000));
    const std::vector<std::pair<WPARAM, LPARAM>> expected = {{kHostNewDocument, 1},
                                                             {kHostException, LPARAM{4 << 16 | 5}},
                                                             {kHostException, LPARAM{1 << 16 | 32}},
                                                             {kHostException, LPARAM{2 << 16 | 7}},
                                                             {kHostDocCompleted, 3}};
    EXPECT_EQ(host.Events(), expected);
    for (uint32_t id : {1u, 2u, 3u}) EXPECT_TRUE(running.documents.Ends().Ended(id)) << id;
}

// Threads that put events while the bridge stops, on the real clock: every event put is
// delivered or released with its record, none is left in the queue, and a put refused after
// the end leaves the record to its maker.
TEST(BridgeThread, PutsRacingTheStopAreDeliveredOrReleasedNeverLeft) {
    constexpr int kRounds = 25, kProducers = 4, kEvents = 8;  // 32 events: the queue never fills
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        HeldHost host;
        host.hold = false;
        host.freesRecords = true;
        RunningBridge running(host);
        running.device.bridge = &running.bridge;
        ASSERT_TRUE(running.Start());
        std::mutex buffersMutex;
        std::vector<void*> buffers;
        std::vector<std::thread> producers;
        platform::Signal go{platform::Signal::Mode::Manual};
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&, p] {
                go.WaitFor(INFINITE);
                for (int e = 0; e < kEvents; ++e) {
                    std::vector<void*> made;
                    _ImagesStruct* record = Record(uint32_t(p * kEvents + e + 1), kSnippetSlots, made);
                    if (!running.device.PostBridgeEvent(CBridgeThread::kFrontSnippets, record->documentId, record))
                        FreeImagesRecord(record, kSnippetSlots);
                    std::lock_guard<std::mutex> lock(buffersMutex);
                    buffers.insert(buffers.end(), made.begin(), made.end());
                }
            });
        go.Set();
        running.bridge.RequestStop();
        for (std::thread& t : producers) t.join();
        ASSERT_TRUE(running.bridge.WaitForEnd(20000));
        EXPECT_EQ(running.device.queue.GetCount(), 0);
        // Every buffer was let go: by the host, the bridge's release or its maker.
        for (void* buffer : buffers) EXPECT_EQ(MemFree(buffer), 0);
    }
}

}  // namespace
}  // namespace sorvel::test
