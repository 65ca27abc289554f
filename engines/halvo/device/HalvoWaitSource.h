// What the compression thread's waits read of the Halvo device: no virtual endorsement is
// listed (the device takes none yet) and no magnetic reading is pending, so the waits go on at
// once; the device's state and its software overload as they are.
#pragma once

#include <cstdint>

#include "compression/DocumentWaits.h"
#include "device/DeviceState.h"
#include "device/ErrorCodes.h"
#include "framework/WorkerDevice.h"

namespace halvo {

class CHalvoWaitSource final : public compression::IDocumentWaitSource {
public:
    explicit CHalvoWaitSource(IWorkerDevice& device) : device_(device) {}

    bool IsVirtualEndorsementEnabled() override { return false; }
    bool IsFeeding() override { return device_.GetDeviceState() == kDeviceStateFeeding; }
    bool FindVirtualEndorsement(uint32_t, compression::IVirtualEndorsement*& endorsement) override {
        endorsement = nullptr;
        return false;
    }
    void RemoveVirtualEndorsement(uint32_t) override {}
    void SignalSoftwareOverload(uint32_t documentId) override {
        device_.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, documentId);
    }
    bool IsMicrCompleted(uint32_t, bool& known) override {
        known = false;
        return true;
    }

private:
    IWorkerDevice& device_;
};

}  // namespace halvo
