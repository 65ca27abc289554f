// The polling thread's loop.
#include "pipeline/USBPollingThread.h"

#include "common/EventLogger.h"
#include "common/OsPwrMsgWindow.h"

int CUSBPollingThread::InitInstance() {
    LOG_LINE(device_->LogSerial(), LOG_EVENT, "USBPolling Thread InitInstance");
    return 1;
}

int CUSBPollingThread::ExitInstance() {
    LOG_LINE(device_->LogSerial(), LOG_EVENT, "USBPolling Thread ExitInstance");
    return 0;
}

int CUSBPollingThread::Run() {
    if (power_) slot_ = power_->AddThread();
    for (;;) {
        const bool stop = WaitForStop(static_cast<DWORD>(period_.load()));
        if (period_ <= kMinimumPeriodMs) period_ = kMinimumPeriodMs;
        if (stop) break;
        device_->PollingUSB();
    }
    ExitInstance();
    if (power_) power_->RemoveThread(slot_);
    return 1;
}
