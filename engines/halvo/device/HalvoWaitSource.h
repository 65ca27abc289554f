// What the compression thread's waits read of the Halvo device: the virtual endorsements of its
// printer, oldest first, the magnetic result of each document, the device's state and its
// software overload as they are.
#pragma once

#include <cstdint>

#include "compression/DocumentWaits.h"
#include "device/DeviceState.h"
#include "device/DocumentCodelines.h"
#include "device/ErrorCodes.h"
#include "framework/WorkerDevice.h"
#include "halvo/print/HalvoPrinter.h"

namespace halvo {

class CHalvoWaitSource final : public compression::IDocumentWaitSource {
public:
    CHalvoWaitSource(IWorkerDevice& device, CHalvoPrinter& printer, CDocumentCodelines& codelines)
        : device_(device), printer_(printer), codelines_(codelines) {}

    bool IsVirtualEndorsementEnabled() override { return printer_.VirtualEndorsementEnabled(); }
    bool IsFeeding() override { return device_.GetDeviceState() == kDeviceStateFeeding; }
    // The active list holds the endorsements in document order: its head is the document whose
    // rear image the compression thread works on.
    bool FindVirtualEndorsement(uint32_t, compression::IVirtualEndorsement*& endorsement) override {
        endorsement = printer_.ActiveEndorsement();
        return endorsement != nullptr;
    }
    void RemoveVirtualEndorsement(uint32_t) override { printer_.ReleaseActiveEndorsement(); }
    void SignalSoftwareOverload(uint32_t documentId) override {
        device_.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, documentId);
    }
    // Known while the document is listed; complete once its magnetic line is in: completed, or
    // read and left for the optical reading to complete (which waits here for it).
    bool IsMicrCompleted(uint32_t documentId, bool& known) override {
        int completed = 0;
        known = codelines_.IsMicrCompleted(documentId, &completed) != 0;
        return completed != 0 || (known && codelines_.IsMicrTransferDone(documentId));
    }

private:
    IWorkerDevice& device_;
    CHalvoPrinter& printer_;
    CDocumentCodelines& codelines_;
};

}  // namespace halvo
