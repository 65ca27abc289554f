// The device's endorsement list and the state the compression thread's waits read.
#include "quirn/device/DeviceWaitSource.h"

#include "quirn/device/SorterDevice.h"

void CDeviceWaitSource::AddVirtualEndorsement(uint32_t documentId,
                                              std::unique_ptr<compression::IVirtualEndorsement> endorsement) {
    std::lock_guard<std::mutex> lock(mutex_);
    endorsements_[documentId] = std::move(endorsement);
}

bool CDeviceWaitSource::IsVirtualEndorsementEnabled() { return device_.CurrentProcessing().printer.virtualEndorsement; }

bool CDeviceWaitSource::IsFeeding() { return device_.GetDeviceState() == kDeviceStateFeeding; }

bool CDeviceWaitSource::FindVirtualEndorsement(uint32_t documentId, compression::IVirtualEndorsement*& endorsement) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = endorsements_.find(documentId);
    if (it == endorsements_.end()) return false;
    endorsement = it->second.get();
    return true;
}

void CDeviceWaitSource::RemoveVirtualEndorsement(uint32_t documentId) {
    std::unique_ptr<compression::IVirtualEndorsement> removed;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = endorsements_.find(documentId);
    if (it == endorsements_.end()) return;
    removed = std::move(it->second);
    endorsements_.erase(it);
}

void CDeviceWaitSource::SignalSoftwareOverload(uint32_t documentId) {
    device_.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, documentId);
}

bool CDeviceWaitSource::IsMicrCompleted(uint32_t documentId, bool& known) {
    int completed = 0;
    known = device_.IsMicrCompleted(documentId, &completed) != 0;
    return completed != 0;
}
