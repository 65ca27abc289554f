// The device's SNMP-requests thread: serves what the SNMP client library signals for the
// device, a re-established agent connection (event 3) and data the agent sent (event 4).
#pragma once

#include "framework/SnmpRequestsDevice.h"
#include "pipeline/EventWorker.h"

class CSnmp;

class CSnmpRequestsThread final : public CEventWorker {
public:
    static constexpr int32_t kReconnection = 3;
    static constexpr int32_t kIncomingData = 4;  // data: the client library's notification

    int SetRequestQueue(CEventQueue* queue) { return SetEventQueue(queue); }
    void SetDevice(ISnmpRequestsDevice* device) { device_ = device; }
    void SetNotifyWindow(HWND window, UINT message) { notify_ = {window, message}; }
    int IsBusy() const { return IsProcessingEvent(); }

protected:
    int InitInstance() override;
    int ExitInstance() override;
    void HandleEvent(const QueuedEvent& event) override;
    void LogEvent(const QueuedEvent& event) override;

private:
    // Answers the agent's record when it is meant for this device.
    void AnswerRequest(CSnmp& snmp, void* notification);

    ISnmpRequestsDevice* device_ = nullptr;
    NotifyTarget notify_;
};
