// The device's bridge thread: the one caller of the host's window. It takes the device's events
// from the bridge queue and delivers each to the window and message number given at start-up.
#pragma once

#include <atomic>

#include "pipeline/BufferManager.h"
#include "pipeline/EventWorker.h"

class CSorterDevice;

class CBridgeThread final : public CEventWorker {
public:
    // Bridge events of the device's connection.
    static constexpr int32_t kConnected = 3;
    static constexpr int32_t kDisconnected = 4;
    static constexpr int32_t kException = 13;

    CBridgeThread() : CEventWorker(1) {}

    void SetDevice(CSorterDevice* device) { device_ = device; }
    void SetBufferManager(CBufferManager* manager) { bufferManager_ = manager; }
    void SetNotifyWindow(HWND window, UINT message) { notify_ = {window, message}; }
    // The event being delivered: its code (-1 when idle) and document identifier.
    int GetCurrentEvent(uint32_t* id, int32_t* code) const;

protected:
    int InitInstance() override;
    int ExitInstance() override;
    void HandleEvent(const QueuedEvent& event) override;
    void LogEvent(const QueuedEvent& event) override;

private:
    CSorterDevice* device_ = nullptr;
    CBufferManager* bufferManager_ = nullptr;
    NotifyTarget notify_;
    std::atomic<int32_t> currentCode_{-1};
    std::atomic<uint32_t> currentId_{0};
};
