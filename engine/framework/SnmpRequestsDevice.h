// What the SNMP-requests thread asks of its device: the device report it sends again when the
// agent's connection comes back.
#pragma once

#include "framework/WorkerDevice.h"

class ISnmpRequestsDevice : public virtual IWorkerDevice {
public:
    // The device report with `photocells` sensor entries.
    virtual int SnmpSendDeviceReport(uint32_t photocells) = 0;

protected:
    ~ISnmpRequestsDevice() = default;
};
