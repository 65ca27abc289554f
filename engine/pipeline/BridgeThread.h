// The device's bridge thread: the one caller of the host's window. It takes the device's events
// from the bridge queue and delivers each to the window and message number given at start-up.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>

#include "device/DocumentBookkeeping.h"
#include "framework/BridgeDevice.h"
#include "framework/BridgeRoutes.h"
#include "pipeline/BufferManager.h"
#include "pipeline/DocumentEnds.h"
#include "pipeline/EventWorker.h"

// The data word of the host's exception event: the document in its upper and the code in its
// lower 16 bits. A document whose identifier does not fit 16 bits is not named (0), so that
// the exception is never taken for another document's.
LPARAM ExceptionEventValue(uint32_t documentId, uint32_t code);

class CBridgeThread final : public CEventWorker {
public:
    // Bridge events of the device's connection.
    static constexpr int32_t kConnected = bridge_event::kConnected;
    static constexpr int32_t kDisconnected = bridge_event::kDisconnected;
    static constexpr int32_t kException = bridge_event::kException;
    // Bridge events of the documents.
    static constexpr int32_t kNewDocument = bridge_event::kNewDocument;
    static constexpr int32_t kMicrAvailable = bridge_event::kMicrAvailable;
    static constexpr int32_t kImages = bridge_event::kImages;
    static constexpr int32_t kFrontSnippets = bridge_event::kFrontSnippets;
    static constexpr int32_t kRearSnippets = bridge_event::kRearSnippets;
    static constexpr int32_t kSetItemOutput = bridge_event::kSetItemOutput;
    static constexpr int32_t kDocInPocket = bridge_event::kDocInPocket;
    static constexpr int32_t kStandByEntered = bridge_event::kStandByEntered;
    static constexpr int32_t kStandByLeft = bridge_event::kStandByLeft;
    static constexpr int32_t kDocCompleted = bridge_event::kDocCompleted;
    static constexpr int32_t kDownstreamOptions = bridge_event::kDownstreamOptions;
    static constexpr int32_t kImageForDecision = bridge_event::kImageForDecision;
    static constexpr int32_t kMicroPerforation = bridge_event::kMicroPerforation;
    static constexpr int32_t kPrintQuality = bridge_event::kPrintQuality;
    static constexpr int32_t kCartridgeMaintenance = bridge_event::kCartridgeMaintenance;

    void SetDevice(IBridgeDevice* device) { device_ = device; }
    // The records, ends, images, pockets, progress marks and code lines of the device's documents.
    void SetDocuments(CDocumentBookkeeping* documents) { documents_ = documents; }
    void SetBufferManager(CBufferManager* manager) { bufferManager_ = manager; }
    // The window and message number the events go to; the request server changes them for a
    // job while the thread runs.
    void SetNotifyWindow(HWND window, UINT message) {
        std::lock_guard<std::mutex> lock(notifyMutex_);
        notify_ = {window, message};
    }
    NotifyTarget Target() const {
        std::lock_guard<std::mutex> lock(notifyMutex_);
        return notify_;
    }
    // The event being delivered: its code (-1 when idle) and document identifier.
    int GetCurrentEvent(uint32_t* id, int32_t* code) const;
    bool IsCurrentThread() const;
    // True once its loop has ended: events put then are never delivered.
    bool HasEnded() const { return ended_; }
    // Runs `put`, which puts one event for the thread without waiting, unless the loop has
    // ended; false then. The end of the loop waits for a put under way, so that no event is put
    // after the drain that follows it.
    template <typename Put>
    bool PutUnlessEnded(Put&& put) {
        std::lock_guard<std::mutex> lock(endMutex_);
        if (ended_) return false;
        put();
        return true;
    }
    // An event the bridge thread raises itself: it is handled before the next queued one, so
    // that the thread never waits on its own full queue.
    void PutOwn(int32_t code, uint32_t id, void* data);
    // The identifier is given to a new document: the end of an earlier one is forgotten.
    void ForgetEnd(uint32_t id) { delivered_.Forget(id); }
    // Sends the in-pocket message of a document, then its completion check.
    int SendDocInPocketMessage(uint32_t id);
    // Waits up to `ms` for the host to have been told of a disconnection; true once it was.
    bool WaitForDisconnectDelivered(DWORD ms) { return disconnectDelivered_.WaitFor(ms); }

protected:
    int Run() override;
    int InitInstance() override;
    int ExitInstance() override;
    void HandleEvent(const QueuedEvent& event) override;
    void LogEvent(const QueuedEvent& event) override;

private:
    // The route of a bridge event in the family's table; null for an event it does not list.
    const BridgeRoute* RouteOf(int32_t code) const;
    // Tells the host of an event by its route (sent, posted, or nothing for a route of none),
    // and logs `format` with the document, the result and the delay in ms.
    LRESULT Tell(const BridgeRoute& route, LPARAM value, const char* format, uint32_t id);
    // Tells the host by the route of `code`; the result of SendMessage or PostMessage, or 0 for a
    // route of none; `delayMs` receives how long the host took.
    LRESULT Notify(const BridgeRoute& route, LPARAM value, double* delayMs = nullptr);
    BOOL Post(WPARAM code, LPARAM value);
    // Posts the host's exception event of `code` naming document `id` (0: none).
    void PostException(uint32_t id, uint32_t code);
    void Deliver(const QueuedEvent& event);
    // Nothing of a document reaches the host after its end (its completion, or an exception
    // that named it), in whatever order its events were put: false for an event to drop (its
    // record freed); an exception that names a document ended already names none.
    bool PassesEnd(QueuedEvent& event);
    // The records of an event the host is never given go, and its document's references to them.
    void Release(const QueuedEvent& event);
    // After the stop: every event still queued (the bridge's own too) is delivered when it is a
    // post, which never waits for the host (who may be waiting for this thread's end), and
    // released otherwise, so that nothing queued is left behind.
    void DrainAfterStop();
    // After the drain: a listed document whose end the host was not given (its run stopped
    // with it in flight, or its end came after the drain) gets it now: its completion, its held
    // exception or a software overload, so that the host never waits for a document that will
    // not end.
    void EndUnendedDocuments();
    void ImageError(uint32_t id, bool decision);
    // The SNMP traps of a document's code line: its reading and, when it holds the reject
    // symbol, its reject.
    void ReportCodeline(uint32_t id);

    IBridgeDevice* device_ = nullptr;
    CDocumentBookkeeping* documents_ = nullptr;
    std::mutex endMutex_;  // held by a put under way and by the end of the loop
    std::atomic<bool> ended_{false};
    platform::Signal disconnectDelivered_{platform::Signal::Mode::Automatic};
    std::mutex ownMutex_;
    std::deque<QueuedEvent> own_;
    CBufferManager* bufferManager_ = nullptr;
    mutable std::mutex notifyMutex_;
    NotifyTarget notify_;  // under notifyMutex_
    std::atomic<int32_t> currentCode_{-1};
    std::atomic<uint32_t> currentId_{0};
    int32_t snmpError_ = 0;    // the client library's error cell of the bridge's traps
    CDocumentEnds delivered_;  // the documents whose end the host was given
};
