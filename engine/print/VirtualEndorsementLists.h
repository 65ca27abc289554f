// The virtual endorsements of documents on their way: a pending list filled while the host
// describes a document, and an active list the compression thread draws from, in document
// order. Each list has its own lock; an entry belongs to one thread at a time by that order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "print/VirtualEndorsement.h"

namespace print {

class CVirtualEndorsementLists {
public:
    // Stores one area's data in the current document's entry: the one opened by an earlier call
    // for this document while it is still pending, else a new entry with the template's areas,
    // appended to the pending list. False when the data were refused (the entry stays).
    bool SetData(const CVirtualEndorsement& areas, uint32_t logTag, uint32_t area, const VirtualEndorsementData& data);
    // Whether the current document has an entry; the feeding step closes it after each document.
    bool EntryOpen() const;
    void CloseEntry();
    // Moves the oldest pending entry to the active list (nothing to move is fine).
    void TakeNext();
    // The oldest active entry, left on the list (null when none is there); the drawing thread
    // holds it while it draws, so that a reset meanwhile does not pull it away.
    std::shared_ptr<const CVirtualEndorsement> ActiveHead() const;
    // Removes the oldest active entry when it is still `drawn` (a reset may have emptied the list
    // since, and the head is then another document's).
    void PopActive(const CVirtualEndorsement* drawn);
    size_t Pending() const;
    size_t Active() const;
    // Empties both lists and closes the entry.
    void Reset();

private:
    mutable std::mutex pendingMutex_;
    std::deque<std::unique_ptr<CVirtualEndorsement>> pending_;
    CVirtualEndorsement* open_ = nullptr;  // under pendingMutex_
    mutable std::mutex activeMutex_;
    std::deque<std::shared_ptr<const CVirtualEndorsement>> active_;
};

}  // namespace print
