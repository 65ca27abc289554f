// The device's side of the compression thread's waits: the list of virtual endorsements the
// host prepared, matched to documents by id, and what the waits ask of the device's state and
// of a document's MICR reading.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "compression/DocumentWaits.h"

class CSorterDevice;

class CDeviceWaitSource final : public compression::IDocumentWaitSource {
public:
    explicit CDeviceWaitSource(CSorterDevice& device) : device_(device) {}

    // The endorsement to draw into the rear images of `documentId` (null: an entry without
    // one); an entry given again for the same document replaces the first.
    void AddVirtualEndorsement(uint32_t documentId, std::unique_ptr<compression::IVirtualEndorsement> endorsement);

    // compression::IDocumentWaitSource
    bool IsVirtualEndorsementEnabled() override;
    bool IsFeeding() override;
    bool FindVirtualEndorsement(uint32_t documentId, compression::IVirtualEndorsement*& endorsement) override;
    void RemoveVirtualEndorsement(uint32_t documentId) override;
    void SignalSoftwareOverload(uint32_t documentId) override;
    bool IsMicrCompleted(uint32_t documentId, bool& known) override;

private:
    CSorterDevice& device_;
    std::mutex mutex_;
    std::map<uint32_t, std::unique_ptr<compression::IVirtualEndorsement>> endorsements_;
};
