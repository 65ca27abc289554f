// A device's five worker threads with their event queues: bridge, SNMP requests, compression,
// polling and transfer. Each is started suspended, given its queue, its face of the device and
// the buffer manager, and let run (polling only once asked); each is stopped with a bounded
// wait, and a thread that does not end in time keeps its object and keeps the device.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "pipeline/EventQueue.h"
#include "platform/wintypes.h"

class CBridgeThread;
class CBufferManager;
class CCompressionThread;
class CDocumentBookkeeping;
class COsPwrMsgWindow;
class CSnmpRequestsThread;
class CTransferThread;
class CUSBPollingThread;
class IBridgeDevice;
class ICompressionDevice;
class IPollingDevice;
class ISnmpRequestsDevice;
class ITransferDevice;

// The five worker threads, in their start order.
enum class WorkerThread : uint8_t { Bridge, SnmpRequests, Compression, Polling, Transfer };

// The device as each thread sees it, and what the threads share with it.
struct WorkerDeviceFaces {
    IBridgeDevice* bridge = nullptr;
    ISnmpRequestsDevice* snmp = nullptr;
    ICompressionDevice* compression = nullptr;
    IPollingDevice* polling = nullptr;
    ITransferDevice* transfer = nullptr;
    CBufferManager* buffers = nullptr;
    // The documents' bookkeeping; its table's lock is let go once the polling thread is asked
    // to stop (the shut-down holds it).
    CDocumentBookkeeping* documents = nullptr;
    COsPwrMsgWindow* powerWindow = nullptr;
};

class CDeviceWorkers {
public:
    // How long a worker thread is given to end when it is stopped.
    static constexpr DWORD kThreadStopLimitMs = 10000;

    // `family` starts each thread's name ("<family><role><device id>"); `engineName` names the
    // engine in the SNMP thread's log line; `deviceId` is read when a thread starts.
    CDeviceWorkers(const WorkerDeviceFaces& faces, const char* family, const char* engineName,
                   const std::atomic<uint32_t>& deviceId);
    ~CDeviceWorkers();
    CDeviceWorkers(const CDeviceWorkers&) = delete;
    CDeviceWorkers& operator=(const CDeviceWorkers&) = delete;

    void SetLogSerial(uint32_t serial) { logSerial_ = serial; }

    // Starts one worker thread, in the order bridge, SNMP requests, compression, polling,
    // transfer; all but polling run at once, polling once ResumePollingThread is called. The
    // bridge and SNMP threads post their events to `window` with `message`; the other threads
    // take neither.
    int Begin(WorkerThread worker, HWND window = nullptr, UINT message = 0);
    // The bridge thread's event target, which the request server takes for a job; 0 without
    // a bridge thread.
    int GetBridgeTarget(HWND* window, UINT* message) const;
    int SetBridgeTarget(HWND window, UINT message);
    int ResumePollingThread();
    // Each asks the thread to stop and waits (at most kThreadStopLimitMs) for it to end; 0 when
    // it did not end in time: it then keeps running and the device must not go.
    int EndPollingThread(int releaseDocumentMutex);
    int EndBridgeThread();
    int EndSnmpRequestsThread();
    int EndCompressionThread();
    int EndTransferThread();
    // Ends every thread still there, in the order above (a start-up that failed half way).
    void EndRemaining();
    // True while a worker thread that did not stop in time still runs on this device.
    bool HasRunningThreads() const { return runningThreads_ > 0; }

    // The threads while they are there; null before they start and after they end.
    CBridgeThread* Bridge() const { return bridge_.get(); }
    CCompressionThread* Compression() const { return compression_.get(); }
    CUSBPollingThread* Polling() const { return polling_.get(); }
    CTransferThread* Transfer() const { return transfer_.get(); }

    CEventQueue& BridgeQueue() { return bridgeQueue_; }
    CEventQueue& SnmpRequestQueue() { return snmpRequests_; }
    CEventQueue& CompressionQueue() { return compressionQueue_; }
    CEventQueue& TransferQueue() { return transferQueue_; }

private:
    struct Start;
    // Makes the worker's thread suspended, lets `setUp` give it what it needs, keeps it in
    // `slot` and lets it run unless it waits to be resumed; 0 when the thread cannot be made.
    template <typename Worker, typename SetUp>
    int StartWorker(std::unique_ptr<Worker>& slot, const Start& start, SetUp setUp);
    // Stops a worker: asked to stop, a bounded wait, the object let go once it ended (kept, with
    // `keepObject`, for the owner to let go later).
    template <typename Worker>
    int EndWorker(std::unique_ptr<Worker>& worker, bool releaseDocumentMutex, bool keepObject = false);
    std::string ThreadName(const char* role) const;

    WorkerDeviceFaces faces_;
    std::string family_;
    std::string engineName_;
    const std::atomic<uint32_t>& deviceId_;
    uint32_t logSerial_ = 0;
    CEventQueue snmpRequests_;
    CEventQueue transferQueue_;
    CEventQueue bridgeQueue_;
    CEventQueue compressionQueue_;
    std::unique_ptr<CUSBPollingThread> polling_;
    std::unique_ptr<CBridgeThread> bridge_;
    std::unique_ptr<CCompressionThread> compression_;
    bool compressionEnded_ = false;  // its thread ended; its object waits for the transfer thread's end
    std::unique_ptr<CTransferThread> transfer_;
    std::unique_ptr<CSnmpRequestsThread> snmp_;
    std::atomic<int> runningThreads_{0};  // stopped too late: still running on this device
};
