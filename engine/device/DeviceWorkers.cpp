// Start and stop of a device's worker threads.
#include "device/DeviceWorkers.h"

#include <cstdio>

#include "common/EventLogger.h"
#include "device/DocumentBookkeeping.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/CompressionThread.h"
#include "pipeline/SnmpRequestsThread.h"
#include "pipeline/TransferThread.h"
#include "pipeline/USBPollingThread.h"
#include "platform/sync.h"

namespace {

unsigned Hex(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace

CDeviceWorkers::CDeviceWorkers(const WorkerDeviceFaces& faces, const char* family, const char* engineName,
                               const std::atomic<uint32_t>& deviceId)
    : faces_(faces), family_(family), engineName_(engineName), deviceId_(deviceId) {}

CDeviceWorkers::~CDeviceWorkers() = default;

// The thread's name for debuggers and thread lists.
std::string CDeviceWorkers::ThreadName(const char* role) const {
    char name[16];
    std::snprintf(name, sizeof name, "%s%s%u", family_.c_str(), role, deviceId_.load());
    return name;
}

template <typename Worker>
int CDeviceWorkers::EndWorker(std::unique_ptr<Worker>& worker, bool releaseDocumentMutex, bool keepObject) {
    if (!worker) {
        if (releaseDocumentMutex) faces_.documents->Table().Unlock();
        return 1;
    }
    worker->RequestStop();
    if (releaseDocumentMutex) faces_.documents->Table().Unlock();
    if (!worker->WaitForEnd(kThreadStopLimitMs)) {
        // Still running: its object and this device stay for it.
        LOG_LINE(logSerial_, LOG_ERROR, "-Thread %u did not end within %u ms", worker->ThreadId(), kThreadStopLimitMs);
        worker.release();
        ++runningThreads_;
        return 0;
    }
    if (!keepObject) worker.reset();
    return 1;
}

// What starting a worker takes: the call its log lines name, the role in its thread's name,
// its priority, what its call line shows and whether it runs at once.
struct CDeviceWorkers::Start {
    enum Shown : uint8_t { kNothing, kTarget, kTargetAndEngine };
    const char* call;
    const char* role;
    ThreadPriority priority;
    Shown shown;
    bool runs;
};

template <typename Worker, typename SetUp>
int CDeviceWorkers::StartWorker(std::unique_ptr<Worker>& slot, const Start& start, SetUp setUp) {
    auto thread = std::make_unique<Worker>();
    if (!thread->CreateSuspended(ThreadName(start.role).c_str(), start.priority)) {
        LOG_LINE(logSerial_, LOG_ERROR, "-%s failed (%u)", start.call, GetLastError());
        return 0;
    }
    setUp(*thread);
    slot = std::move(thread);
    if (start.runs) slot->Resume();
    return 1;
}

int CDeviceWorkers::Begin(WorkerThread worker, HWND window, UINT message) {
    // By WorkerThread.
    static constexpr Start kStarts[] = {
        {"BeginBridgeThread", "Bridge", ThreadPriority::Normal, Start::kTarget, true},
        {"BeginSnmpRequestsThread", "Snmp", ThreadPriority::Normal, Start::kTargetAndEngine, true},
        {"BeginCompressionThread", "Comp", ThreadPriority::Highest, Start::kNothing, true},
        {"BeginPollingThread", "Poll", ThreadPriority::TimeCritical, Start::kNothing, false},
        {"BeginTransferThread", "Trans", ThreadPriority::Highest, Start::kNothing, true},
    };
    const Start& start = kStarts[static_cast<size_t>(worker)];
    switch (start.shown) {
        case Start::kNothing: LOG_LINE(logSerial_, LOG_CALL, "-%s()", start.call); break;
        case Start::kTarget:
            LOG_LINE(logSerial_, LOG_CALL, "-%s(0x%08x,%d)", start.call, Hex(window), static_cast<int>(message));
            break;
        case Start::kTargetAndEngine:
            LOG_LINE(logSerial_, LOG_CALL, "-%s(0x%08x,%d,%s))", start.call, Hex(window), static_cast<int>(message),
                     engineName_.c_str());
            break;
    }
    switch (worker) {
        case WorkerThread::Bridge:
            return StartWorker(bridge_, start, [&](CBridgeThread& thread) {
                thread.SetEventQueue(&bridgeQueue_);
                thread.SetDevice(faces_.bridge);
                thread.SetDocuments(faces_.documents);
                thread.SetBufferManager(faces_.buffers);
                thread.SetNotifyWindow(window, message);
            });
        case WorkerThread::SnmpRequests:
            return StartWorker(snmp_, start, [&](CSnmpRequestsThread& thread) {
                thread.SetRequestQueue(&snmpRequests_);
                thread.SetDevice(faces_.snmp);
                thread.SetNotifyWindow(window, message);
            });
        case WorkerThread::Compression:
            return StartWorker(compression_, start, [&](CCompressionThread& thread) {
                thread.SetDevice(faces_.compression);
                thread.SetDocuments(faces_.documents);
                thread.SetBufferManager(faces_.buffers);
                thread.SetEventQueue(&compressionQueue_);
            });
        case WorkerThread::Polling:
            return StartWorker(polling_, start, [&](CUSBPollingThread& thread) {
                thread.SetDevice(faces_.polling);
                thread.SetCompressionThread(compression_.get());
                thread.SetPowerWindow(faces_.powerWindow);
            });
        case WorkerThread::Transfer:
            return StartWorker(transfer_, start, [&](CTransferThread& thread) {
                thread.SetEventQueue(&transferQueue_);
                thread.SetDevice(faces_.transfer);
                thread.SetDocuments(faces_.documents);
                thread.SetBufferManager(faces_.buffers);
                thread.SetCompressionThread(compression_.get());
            });
    }
    return 0;
}

int CDeviceWorkers::GetBridgeTarget(HWND* window, UINT* message) const {
    const NotifyTarget target = bridge_ ? bridge_->Target() : NotifyTarget{};
    *window = target.window;
    *message = target.message;
    return bridge_ ? 1 : 0;
}

int CDeviceWorkers::SetBridgeTarget(HWND window, UINT message) {
    LOG_LINE(logSerial_, LOG_CALL, "-SetBridgeTarget(0x%08x,%d)", Hex(window), static_cast<int>(message));
    if (!bridge_) return 0;
    bridge_->SetNotifyWindow(window, message);
    return 1;
}

int CDeviceWorkers::ResumePollingThread() {
    LOG_LINE(logSerial_, LOG_CALL, "-ResumePollingThread()");
    if (!polling_) {
        LOG_LINE(logSerial_, LOG_ERROR, "-PollingThread doesn't exist");
        return 0;
    }
    return polling_->Resume() ? 1 : 0;
}

int CDeviceWorkers::EndPollingThread(int releaseDocumentMutex) {
    LOG_LINE(logSerial_, LOG_CALL, "-EndPollingThread(%u)", releaseDocumentMutex);
    // A polling thread that never ran is let run once it is asked to stop, so that it sees it.
    if (polling_) {
        polling_->RequestStop();
        polling_->Resume();
    }
    return EndWorker(polling_, releaseDocumentMutex != 0);
}

int CDeviceWorkers::EndBridgeThread() {
    LOG_LINE(logSerial_, LOG_CALL, "-EndBridgeThread()");
    return EndWorker(bridge_, false);
}

int CDeviceWorkers::EndSnmpRequestsThread() {
    LOG_LINE(logSerial_, LOG_CALL, "-EndSnmpRequestsThread()");
    return EndWorker(snmp_, false);
}

// The transfer thread, which ends after it, still reads the compression thread's dump settings
// and waits on its code-line waits: while the transfer thread is there, the ended compression
// thread's object stays, and goes when the transfer thread has ended.
int CDeviceWorkers::EndCompressionThread() {
    LOG_LINE(logSerial_, LOG_CALL, "-EndCompressionThread()");
    if (compressionEnded_) {
        if (!transfer_) {
            compression_.reset();
            compressionEnded_ = false;
        }
        return 1;
    }
    const bool keep = transfer_ != nullptr;
    const int ended = EndWorker(compression_, false, keep);
    compressionEnded_ = ended && keep && compression_;
    return ended;
}

int CDeviceWorkers::EndTransferThread() {
    LOG_LINE(logSerial_, LOG_CALL, "-EndTransferThread()");
    const int ended = EndWorker(transfer_, false);
    if (ended && compressionEnded_) {
        compression_.reset();
        compressionEnded_ = false;
    }
    return ended;
}

void CDeviceWorkers::EndRemaining() {
    if (polling_) EndPollingThread(0);
    if (bridge_) EndBridgeThread();
    if (snmp_) EndSnmpRequestsThread();
    if (compression_) EndCompressionThread();
    if (transfer_) EndTransferThread();
}
