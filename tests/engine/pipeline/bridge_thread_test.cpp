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

#include "device/DocumentBookkeeping.h"
#include "device/DocumentRecord.h"
#include "device/RecognitionBindings.h"
#include "framework/BridgeDevice.h"
#include "framework/FamilyTraits.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/EngineMemory.h"
#include "pipeline/EventQueue.h"
#include "platform/window_messages.h"
#include "snmp/Snmp.h"
#include "support/LogCapture.h"
#include "support/RecordedEvent.h"
#include "support/WaitFor.h"

namespace sorvel::test {
namespace {

constexpr UINT kMessage = WM_USER + 7;
constexpr WPARAM kHostNewDocument = 2, kHostSetItemOutput = 4, kHostDocInPocket = 5, kHostException = 6,
                 kHostSnippets = 8, kHostDocCompleted = 9;

// The device as the bridge and the documents' parts see it: it ends a document when asked.
class BridgeDeviceDouble final : public IBridgeDevice, public DocumentBookkeepingDevice {
public:
    const FamilyTraits& Traits() const override { return traits_; }
    uint32_t LogSerial() const override { return 9; }
    uint32_t GetDeviceState() const override { return 8; }
    // Once given its bridge, puts as the device does: never after the bridge's loop ended.
    bool PostBridgeEvent(int32_t code, uint32_t id, void* data) override {
        return bridge && bridge->PutUnlessEnded([&] { queue.Put(code, id, data); });
    }
    void ReportException(uint32_t, uint32_t, int32_t, const char*) override {}
    void SignalException(uint32_t, uint32_t, int32_t, const char*) override {}
    void SignalSoftwareOverload(uint32_t, uint32_t, uint32_t) override {}
    void AbortImages() override {}
    bool DocumentEnded(uint32_t) const override { return false; }
    CSnmp* Snmp() const override { return nullptr; }

    void BeforeNewDocument() override {}
    void AfterNewDocument(uint32_t) override {}
    void AfterSetItemOutput() override {}
    void FlushBridgeSpill() override {}
    void SetDownstreamComplete() override {}
    int KillDocument(uint32_t id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        killed.push_back(id);
        return 1;
    }
    void CountImageError() override {}
    SnmpDevice& SnmpSubject() override { throw std::logic_error("the double reports to no SNMP agent"); }
    void SnmpReportStartingUp() override {}
    int SnmpSendDeviceStateChangeTrap(int) override { return 1; }

    ImageSpec GetImageSpec(uint32_t) const override { return {}; }
    std::unique_ptr<SnmpIqaImage> SampleImageQuality(uint32_t, int, const ImageEntry&, uint32_t) override {
        return nullptr;
    }
    void QueueImageQualitySample(std::unique_ptr<SnmpIqaImage>) override {}
    int32_t CurrentBridgeEvent(uint32_t*) const override { return -1; }
    CEventQueue& BridgeQueue() override { return queue; }
    uint32_t MaxPocket() const override { return 2; }
    bool LongDocumentMode() const override { return false; }
    bool PocketDecisionRequired() const override { return false; }
    void SetHostPocket(uint32_t, uint8_t) override {}
    bool ImagesAborted() const override { return false; }
    bool EndDocument(uint32_t) override { return true; }
    int IsUpStreamCompleted(uint32_t) override { return 0; }
    void SetImagesTransferred(uint32_t) override {}
    int CheckDocCompleted(uint32_t, int) override { return 0; }
    bool LogWholeCodelines() const override { return false; }
    void ReportMagneticException(uint32_t) override {}
    int SetDeviceError(uint32_t, int) override { return 1; }
    void SendSoftwareErrorTrap(int32_t, const char*) override {}

    std::vector<uint32_t> Killed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return killed;
    }

    CEventQueue queue;
    CBridgeThread* bridge = nullptr;

private:
    FamilyTraits traits_{};
    std::mutex mutex_;
    std::vector<uint32_t> killed;
};

// A host window on a thread of its own that records each event and, when asked, holds the
// first new document until it is let go; it frees the snippets records it is given when asked,
// nothing else.
struct HeldHost {
    static LRESULT Procedure(HWND window, UINT message, WPARAM code, LPARAM value) {
        auto* host = static_cast<HeldHost*>(GetTargetContext(window));
        if (message != kMessage) return 0;
        {
            std::lock_guard<std::mutex> lock(host->mutex);
            host->events.emplace_back(code, RecordedValue<_ImagesStruct>(code, value));
        }
        if (code == kHostSnippets && host->freesRecords)
            FreeImagesRecord(reinterpret_cast<_ImagesStruct*>(value), kSnippetSlots);
        if (code == kHostNewDocument && host->hold) {
            host->holding.Set();
            host->release.WaitFor(INFINITE);
        }
        return 1;
    }
    std::vector<std::pair<WPARAM, LPARAM>> Events() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

    std::mutex mutex;
    std::vector<std::pair<WPARAM, LPARAM>> events;
    bool hold = true;
    bool freesRecords = false;  // the snippets records it is given
    platform::Signal holding, release;
};

// A bridge thread running over the double, delivering to the host.
struct RunningBridge {
    explicit RunningBridge(HeldHost& host)
        : documents(recognition, device), window(CreateMessageTarget(&HeldHost::Procedure, &host, TRUE)) {
        bridge.SetDevice(&device);
        bridge.SetDocuments(&documents);
        bridge.SetEventQueue(&device.queue);
        bridge.SetNotifyWindow(window, kMessage);
    }
    // A case that failed half-way still ends the thread before its device goes.
    ~RunningBridge() {
        bridge.RequestStop();
        bridge.WaitForEnd(20000);
        DestroyMessageTarget(window);
    }
    bool Start() { return window && bridge.CreateSuspended("BridgeTest", ThreadPriority::Normal) && bridge.Resume(); }

    BridgeDeviceDouble device;
    CRecognitionBindings recognition;
    CDocumentBookkeeping documents;
    HWND window;
    CBridgeThread bridge;
};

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
