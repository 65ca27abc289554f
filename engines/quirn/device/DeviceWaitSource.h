// The device's side of the compression thread's waits: the printer's active virtual
// endorsements, and what the waits ask of the device's state and of a document's MICR reading.
#pragma once

#include <cstdint>

#include "compression/DocumentWaits.h"

class CSorterDevice;

class CDeviceWaitSource final : public compression::IDocumentWaitSource {
public:
    explicit CDeviceWaitSource(CSorterDevice& device) : device_(device) {}

    // compression::IDocumentWaitSource
    bool IsVirtualEndorsementEnabled() override;
    bool IsFeeding() override;
    bool FindVirtualEndorsement(uint32_t documentId, compression::IVirtualEndorsement*& endorsement) override;
    void RemoveVirtualEndorsement(uint32_t documentId) override;
    void SignalSoftwareOverload(uint32_t documentId) override;
    bool IsMicrCompleted(uint32_t documentId, bool& known) override;

private:
    CSorterDevice& device_;
};
