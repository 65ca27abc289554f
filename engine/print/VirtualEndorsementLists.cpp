// Pending and active virtual endorsements.
#include "print/VirtualEndorsementLists.h"

#include <algorithm>

namespace print {

bool CVirtualEndorsementLists::SetData(const CVirtualEndorsement& areas, uint32_t logTag, uint32_t area,
                                       const VirtualEndorsementData& data) {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    const bool stillPending = open_ != nullptr && std::any_of(pending_.begin(), pending_.end(),
                                                              [this](const auto& e) { return e.get() == open_; });
    if (!stillPending) {
        auto entry = std::make_unique<CVirtualEndorsement>(logTag);
        *entry = areas;
        open_ = entry.get();
        pending_.push_back(std::move(entry));
    }
    return open_->SetData(area, &data);
}

bool CVirtualEndorsementLists::EntryOpen() const {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    return open_ != nullptr;
}

void CVirtualEndorsementLists::CloseEntry() {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    open_ = nullptr;
}

void CVirtualEndorsementLists::TakeNext() {
    std::unique_ptr<CVirtualEndorsement> entry;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        if (pending_.empty()) return;
        entry = std::move(pending_.front());
        pending_.pop_front();
    }
    std::lock_guard<std::mutex> lock(activeMutex_);
    active_.push_back(std::move(entry));
}

std::shared_ptr<const CVirtualEndorsement> CVirtualEndorsementLists::ActiveHead() const {
    std::lock_guard<std::mutex> lock(activeMutex_);
    return active_.empty() ? nullptr : active_.front();
}

void CVirtualEndorsementLists::PopActive(const CVirtualEndorsement* drawn) {
    std::lock_guard<std::mutex> lock(activeMutex_);
    if (!active_.empty() && active_.front().get() == drawn) active_.pop_front();
}

size_t CVirtualEndorsementLists::Pending() const {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    return pending_.size();
}

size_t CVirtualEndorsementLists::Active() const {
    std::lock_guard<std::mutex> lock(activeMutex_);
    return active_.size();
}

void CVirtualEndorsementLists::Reset() {
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        pending_.clear();
        open_ = nullptr;
    }
    std::lock_guard<std::mutex> lock(activeMutex_);
    active_.clear();
}

}  // namespace print
