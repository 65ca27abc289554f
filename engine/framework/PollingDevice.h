// What the polling thread asks of its device: one polling step at each end of its period.
#pragma once

#include "framework/WorkerDevice.h"

class IPollingDevice : public virtual IWorkerDevice {
public:
    // The polling thread ignores the result.
    virtual int PollingUSB() = 0;

protected:
    ~IPollingDevice() = default;
};
