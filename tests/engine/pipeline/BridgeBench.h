// A bridge thread behind a double of its device, delivering to a host window of the test that
// records each event: the bench of the bridge's tests, with the routes of the family under test.
#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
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
#include "snmp/Snmp.h"
#include "platform/window_messages.h"
#include "support/RecordedEvent.h"

namespace sorvel::test {

inline constexpr UINT kMessage = WM_USER + 7;
inline constexpr WPARAM kHostNewDocument = 2, kHostSetItemOutput = 4, kHostDocInPocket = 5, kHostException = 6,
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

    void SetRoutes(std::span<const BridgeRoute> routes) { traits_.bridgeRoutes = routes; }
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
        return host->answer;
    }
    std::vector<std::pair<WPARAM, LPARAM>> Events() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

    std::mutex mutex;
    std::vector<std::pair<WPARAM, LPARAM>> events;
    bool hold = true;
    bool freesRecords = false;  // the snippets records it is given
    LRESULT answer = 1;         // what a sent event returns to the bridge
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

}  // namespace sorvel::test
