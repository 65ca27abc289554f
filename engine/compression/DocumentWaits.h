// The compression thread's waits on work done elsewhere in the engine: the virtual
// endorsement of a document's rear side, matched to the document by its id, and the end of
// the document's MICR reading. The device provides both through the interfaces below.
#pragma once

#include <atomic>
#include <functional>
#include <utility>
#include <cstdint>

#include "platform/wintypes.h"

namespace compression {

// A host-prepared endorsement: eight areas, each a bitmap and a text drawn into an image.
class IVirtualEndorsement {
public:
    virtual ~IVirtualEndorsement() = default;
    virtual void DrawAreaBitmap(int area, BYTE* dib) = 0;
    virtual void DrawAreaText(int area, BYTE* dib) = 0;
};

// The device's side of the waits. The endorsement list holds one entry per fed document
// (the device adds them under its own lock); an entry stays owned by the list until removed.
class IDocumentWaitSource {
public:
    virtual ~IDocumentWaitSource() = default;
    virtual bool IsVirtualEndorsementEnabled() = 0;
    virtual bool IsFeeding() = 0;  // device state 8
    // Whether the list holds an entry for the document; `endorsement` is its pointer (may
    // be null for an entry without one).
    virtual bool FindVirtualEndorsement(uint32_t documentId, IVirtualEndorsement*& endorsement) = 0;
    // Removes and destroys the document's entry; nothing when there is none.
    virtual void RemoveVirtualEndorsement(uint32_t documentId) = 0;
    // The software-overload exception (32) of a missing endorsement while feeding.
    virtual void SignalSoftwareOverload(uint32_t documentId) = 0;
    // Whether the document's MICR reading is complete; `known` false for a document the
    // device does not hold.
    virtual bool IsMicrCompleted(uint32_t documentId, bool& known) = 0;
};

class CDocumentWaits {
public:
    // `onMicrTimeout` runs when a MICR wait runs out of time (may be empty).
    CDocumentWaits(IDocumentWaitSource& device, uint32_t logSerial, std::function<void()> onMicrTimeout = {})
        : device_(device), logSerial_(logSerial), onMicrTimeout_(std::move(onMicrTimeout)) {}

    // 1 go on, 0 the endorsement is missing (front sides and a disabled endorsement: 1 at
    // once). Polls every 100 ms while the device feeds and the document has no entry.
    int WaitForVirtualEndorsement(uint32_t documentId, int side);
    // Draws the current endorsement into an image of the rear side (bitmap then text, area 0
    // to 7).
    void ApplyVirtualEndorsement(uint32_t documentId, int side, BYTE* dib);
    // Rear side: forgets the current endorsement and removes the document's entry.
    void ReleaseVirtualEndorsement(uint32_t documentId, int side);

    // 1 when the device knows the document, 0 not; polls every 10 ms until MICR is complete,
    // the document is unknown, feeding stops or `timeoutMs` has passed ("... TIMEOUT!").
    int WaitForMicr(uint32_t documentId, uint32_t timeoutMs);

    int IsWaitingForVirtualEndorsement() const { return waitingForEndorsement_; }
    int IsWaitingForMicr() const { return waitingForMicr_ > 0 ? 1 : 0; }

private:
    IDocumentWaitSource& device_;
    uint32_t logSerial_;
    std::function<void()> onMicrTimeout_;
    std::atomic<int> waitingForEndorsement_{0};
    // The transfer thread waits for MICR too: a count, so that one wait ending leaves the
    // other seen.
    std::atomic<int> waitingForMicr_{0};
    IVirtualEndorsement* current_ = nullptr;
    uint32_t currentId_ = 0;
};

}  // namespace compression
