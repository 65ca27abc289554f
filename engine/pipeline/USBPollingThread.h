// The device's polling thread: one polling step of the device at each end of its polling
// period, until it is asked to stop. It takes part in the power-message window's handshakes
// while it runs.
#pragma once

#include <atomic>

#include "framework/PollingDevice.h"
#include "pipeline/WorkerThread.h"

class CCompressionThread;
class COsPwrMsgWindow;

class CUSBPollingThread final : public CWorkerThread {
public:
    static constexpr int kMinimumPeriodMs = 10;

    void SetDevice(IPollingDevice* device) { device_ = device; }
    void SetCompressionThread(CCompressionThread* thread) { compression_ = thread; }
    void SetPowerWindow(COsPwrMsgWindow* window) { power_ = window; }
    // The next wait uses `ms`; after it a period of 10 ms or less becomes 10 ms.
    void SetPollingPeriod(int ms) { period_ = ms; }
    int PollingPeriod() const { return period_; }
    // The thread's slot in the power-message window; -1 when it has none.
    int PowerSlot() const { return slot_; }
    CCompressionThread* CompressionThread() const { return compression_; }

protected:
    int InitInstance() override;
    int Run() override;
    int ExitInstance() override;

private:
    IPollingDevice* device_ = nullptr;
    CCompressionThread* compression_ = nullptr;
    COsPwrMsgWindow* power_ = nullptr;
    std::atomic<int> period_{kMinimumPeriodMs};
    std::atomic<int> slot_{-1};
};
