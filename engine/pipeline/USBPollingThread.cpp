// The polling thread's loop.
#include "pipeline/USBPollingThread.h"

#include "common/EventLogger.h"
#include "common/OsPwrMsgWindow.h"
#include "platform/sync.h"

int CUSBPollingThread::SetThreadEvents(HANDLE* events) {
    if (!events) return 0;
    events_ = events;
    return 1;
}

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
        const DWORD result = WaitForMultipleObjects(3, events_, FALSE, static_cast<DWORD>(period_.load()));
        if (period_ <= kMinimumPeriodMs) period_ = kMinimumPeriodMs;
        if (result == WAIT_OBJECT_0) break;
        if (result == WAIT_TIMEOUT) device_->PollingUSB();
    }
    ExitInstance();
    if (power_) power_->RemoveThread(slot_);
    SetEvent(events_[3]);
    return 1;
}
