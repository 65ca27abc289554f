// The device object's worker threads, its buffer manager and its orderly shut-down.
#include <cstdio>

#include "common/EventLogger.h"
#include "quirn/device/SorterDevice.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/CompressionThread.h"
#include "pipeline/SnmpRequestsThread.h"
#include "pipeline/TransferThread.h"
#include "pipeline/USBPollingThread.h"
#include "platform/sync.h"
#include "snmp/Snmp.h"

namespace {

constexpr int32_t kShutdownTrapCode = 8;

unsigned Hex(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

// "Qn<role><device id>", the thread's name for debuggers and thread lists.
std::string ThreadName(const char* role, uint32_t id) {
    char name[16];
    std::snprintf(name, sizeof name, "Qn%s%u", role, id);
    return name;
}

}  // namespace

template <typename Worker>
int CSorterDevice::EndWorker(std::unique_ptr<Worker>& worker, bool releaseDocumentMutex, bool keepObject) {
    if (!worker) {
        if (releaseDocumentMutex) documents_.Unlock();
        return 1;
    }
    worker->RequestStop();
    if (releaseDocumentMutex) documents_.Unlock();
    if (!worker->WaitForEnd(kThreadStopLimitMs)) {
        // Still running: its object and this device stay for it.
        LOG_LINE(numericSerial_, LOG_ERROR, "-Thread %u did not end within %u ms", worker->ThreadId(),
                 kThreadStopLimitMs);
        worker.release();
        ++runningThreads_;
        return 0;
    }
    if (!keepObject) worker.reset();
    return 1;
}

void CSorterDevice::TransferThreadLost() {
    LOG_LINE(numericSerial_, LOG_ERROR, "-TRASF thread ended");
    transferLost_ = true;
    if (status_.State() == kDeviceStateFeeding) ReportException(kDeviceErrorAcquisition, 0, 8, "Transfer thread ended");
}

bool CSorterDevice::HasRunningThreads() const { return runningThreads_ > 0; }

int CSorterDevice::BeginBridgeThread(HWND window, UINT message) {
    LOG_LINE(numericSerial_, LOG_CALL, "-BeginBridgeThread(0x%08x,%d)", Hex(window), static_cast<int>(message));
    auto thread = std::make_unique<CBridgeThread>();
    if (!thread->CreateSuspended(ThreadName("Bridge", deviceId_).c_str(), ThreadPriority::Normal)) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-BeginBridgeThread failed (%u)", GetLastError());
        return 0;
    }
    thread->SetEventQueue(&bridgeQueue_);
    thread->SetDevice(this);
    thread->SetBufferManager(&bufferManager_);
    thread->SetNotifyWindow(window, message);
    bridgeThread_ = std::move(thread);
    bridgeThread_->Resume();
    return 1;
}

int CSorterDevice::GetBridgeTarget(HWND* window, UINT* message) const {
    const NotifyTarget target = bridgeThread_ ? bridgeThread_->Target() : NotifyTarget{};
    *window = target.window;
    *message = target.message;
    return bridgeThread_ ? 1 : 0;
}

int CSorterDevice::SetBridgeTarget(HWND window, UINT message) {
    LOG_LINE(numericSerial_, LOG_CALL, "-SetBridgeTarget(0x%08x,%d)", Hex(window), static_cast<int>(message));
    if (!bridgeThread_) return 0;
    bridgeThread_->SetNotifyWindow(window, message);
    return 1;
}

int CSorterDevice::BeginSnmpRequestsThread(HWND window, UINT message) {
    LOG_LINE(numericSerial_, LOG_CALL, "-BeginSnmpRequestsThread(0x%08x,%d,%s))", Hex(window),
             static_cast<int>(message), "QnEngine");
    auto thread = std::make_unique<CSnmpRequestsThread>();
    if (!thread->CreateSuspended(ThreadName("Snmp", deviceId_).c_str(), ThreadPriority::Normal)) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-BeginSnmpRequestsThread failed (%u)", GetLastError());
        return 0;
    }
    thread->SetRequestQueue(&snmpRequests_);
    thread->SetDevice(this);
    thread->SetNotifyWindow(window, message);
    snmpThread_ = std::move(thread);
    snmpThread_->Resume();
    return 1;
}

int CSorterDevice::BeginCompressionThread() {
    LOG_LINE(numericSerial_, LOG_CALL, "-BeginCompressionThread()");
    auto thread = std::make_unique<CCompressionThread>();
    if (!thread->CreateSuspended(ThreadName("Comp", deviceId_).c_str(), ThreadPriority::Highest)) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-BeginCompressionThread failed (%u)", GetLastError());
        return 0;
    }
    thread->SetDevice(this);
    thread->SetBufferManager(&bufferManager_);
    thread->SetEventQueue(&compressionQueue_);
    compressionThread_ = std::move(thread);
    compressionThread_->Resume();
    return 1;
}

int CSorterDevice::BeginPollingThread() {
    LOG_LINE(numericSerial_, LOG_CALL, "-BeginPollingThread()");
    auto thread = std::make_unique<CUSBPollingThread>();
    if (!thread->CreateSuspended(ThreadName("Poll", deviceId_).c_str(), ThreadPriority::TimeCritical)) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-BeginPollingThread failed (%u)", GetLastError());
        return 0;
    }
    thread->SetDevice(this);
    thread->SetCompressionThread(compressionThread_.get());
    thread->SetPowerWindow(services_.powerWindow);
    pollingThread_ = std::move(thread);
    return 1;
}

int CSorterDevice::BeginTransferThread() {
    LOG_LINE(numericSerial_, LOG_CALL, "-BeginTransferThread()");
    auto thread = std::make_unique<CTransferThread>();
    if (!thread->CreateSuspended(ThreadName("Trans", deviceId_).c_str(), ThreadPriority::Highest)) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-BeginTransferThread failed (%u)", GetLastError());
        return 0;
    }
    thread->SetEventQueue(&transferQueue_);
    thread->SetDevice(this);
    thread->SetBufferManager(&bufferManager_);
    thread->SetCompressionThread(compressionThread_.get());
    transferThread_ = std::move(thread);
    transferThread_->Resume();
    return 1;
}

int CSorterDevice::ResumePollingThread() {
    LOG_LINE(numericSerial_, LOG_CALL, "-ResumePollingThread()");
    if (!pollingThread_) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-PollingThread doesn't exist");
        return 0;
    }
    return pollingThread_->Resume() ? 1 : 0;
}

int CSorterDevice::EndPollingThread(int releaseDocumentMutex) {
    LOG_LINE(numericSerial_, LOG_CALL, "-EndPollingThread(%u)", releaseDocumentMutex);
    // A polling thread that never ran is let run once it is asked to stop, so that it sees it.
    if (pollingThread_) {
        pollingThread_->RequestStop();
        pollingThread_->Resume();
    }
    return EndWorker(pollingThread_, releaseDocumentMutex != 0);
}

int CSorterDevice::EndBridgeThread() {
    LOG_LINE(numericSerial_, LOG_CALL, "-EndBridgeThread()");
    return EndWorker(bridgeThread_, false);
}

int CSorterDevice::EndSnmpRequestsThread() {
    LOG_LINE(numericSerial_, LOG_CALL, "-EndSnmpRequestsThread()");
    return EndWorker(snmpThread_, false);
}

// The transfer thread, which ends after it, still reads the compression thread's dump settings
// and waits on its code-line waits: while the transfer thread is there, the ended compression
// thread's object stays, and goes when the transfer thread has ended.
int CSorterDevice::EndCompressionThread() {
    LOG_LINE(numericSerial_, LOG_CALL, "-EndCompressionThread()");
    if (compressionEnded_) {
        if (!transferThread_) {
            compressionThread_.reset();
            compressionEnded_ = false;
        }
        return 1;
    }
    const bool keep = transferThread_ != nullptr;
    const int ended = EndWorker(compressionThread_, false, keep);
    compressionEnded_ = ended && keep && compressionThread_;
    return ended;
}

int CSorterDevice::EndTransferThread() {
    LOG_LINE(numericSerial_, LOG_CALL, "-EndTransferThread()");
    const int ended = EndWorker(transferThread_, false);
    if (ended && compressionEnded_) {
        compressionThread_.reset();
        compressionEnded_ = false;
    }
    return ended;
}

int CSorterDevice::InitializeBufferManager() {
    LOG_LINE(numericSerial_, LOG_CALL, "-InitializeBufferManager()");
    bufferManager_.SetLogSerial(numericSerial_);
    if (bufferManager_.AllocateBuffers(CBufferManager::kDefaultImageSize)) return 1;
    LOG_LINE(numericSerial_, LOG_ERROR, "-Buffer Not Allocated");
    return 0;
}

int CSorterDevice::GetBufferManagerInputLevel() {
    const int level = bufferManager_.GetBusyBufferCount();
    LOG_LINE(numericSerial_, LOG_MESS, "-InputBufferLevel : %d", level);
    return level;
}

void CSorterDevice::SendShutdownFailure(const char* text) {
    LOG_LINE(numericSerial_, LOG_ERROR, "-%s", text);
    int32_t error = 0;
    if (snmp_) snmp_->SnmpSendSwErrorTrap(this, CSnmp::kQuirnEngineType, kShutdownTrapCode, text, &error);
}

int CSorterDevice::DeviceShutdown() {
    LOG_LINE(numericSerial_, LOG_CALL, "-DeviceShutdown()");
    int result = 1;
    int32_t snmpError = 0;
    if (snmp_) snmp_->SnmpCheckSummaryTrap(this, CSnmp::kQuirnEngineType, &snmpError, 1);
    shuttingDown_ = true;
    calibration_.StopCalibration();
    // Pauses of the device's threads and of the host's calls end now.
    shutdown_.Set();
    // The polling step runs its connection sequence under the document-list mutex: holding it
    // here keeps the stop from landing inside that sequence.
    documents_.Lock();
    if (!EndPollingThread(1)) {
        SendShutdownFailure("EndPollingThread failed");
        result = 0;
    }
    UsbDisconnect(0, 0, 1);
    const struct {
        int (CSorterDevice::*end)();
        const char* failure;
    } kSteps[] = {
        {&CSorterDevice::EndBridgeThread, "EndBridgeThread failed"},
        {&CSorterDevice::EndSnmpRequestsThread, "EndSnmpRequestsThread failed"},
        {&CSorterDevice::EndCompressionThread, "EndCompressionThread failed"},
        {&CSorterDevice::EndTransferThread, "EndTransferThread failed"},
    };
    for (const auto& step : kSteps) {
        if ((this->*step.end)()) continue;
        SendShutdownFailure(step.failure);
        result = 0;
    }
    recognition_.EndContexts(numericSerial_);
    shuttingDown_ = false;
    shutdown_.Reset();
    return result;
}

bool CSorterDevice::IsPipelineBehind(bool imageSide, std::string* why) {
    PipelineLoad load;
    load.imageSide = imageSide;
    load.cardTrueColour = cardTrueColour_;
    load.busyImageBuffers = bufferManager_.GetBusyBufferCount();
    load.pollingPeriodMs = pollingThread_ ? pollingThread_->PollingPeriod() : 0;
    load.compressionEvents = compressionQueue_.GetCount();
    load.transferEvents = transferQueue_.GetCount();
    load.bridgeEvents = bridgeQueue_.GetCount();
    load.micrBlocks = bufferManager_.MICRBuffersCount();
    return PipelineIsBehind(load, why);
}
