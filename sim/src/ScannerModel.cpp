// One simulated scanner: faults first, then the command set over its state.
#include "sim/ScannerModel.h"

#include <algorithm>

#include "QuirnCommandSet.h"
#include "platform/clock.h"
#include "usbkit/wd_utils.h"

namespace sim {

namespace {

uint64_t DeadlineFor(uint32_t timeoutMs) {
    return timeoutMs == 0 ? platform::kNever : platform::DeadlineAfter(timeoutMs);
}

}  // namespace

ScannerModel::ScannerModel(uint64_t id, const ScannerDescription& description, uint32_t serialNumber)
    : id_(id), description_(description), serialNumber_(serialNumber) {
    state_.serialNumber = serialNumber;
    state_.statusWord = description.idleStatus;
    state_.photocells = description.photocells;
    state_.eeprom.assign(description.eepromSize, 0xFF);
    state_.userConfiguration = description.userConfiguration;
}

void ScannerModel::Notify() {
    changed_.notify_all();
    platform::GetClock().Notify();
}

void ScannerModel::MarkDetached() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        attached_ = false;
    }
    Notify();
}

uint32_t ScannerModel::FailTransfer(const Fault& fault, uint32_t timeoutMs) {
    switch (fault.kind) {
        case FaultKind::Timeout: {
            std::unique_lock<std::mutex> lock(mutex_);
            platform::GetClock().WaitUntil(lock, changed_, DeadlineFor(timeoutMs), [this] { return !attached_; });
            return attached_ ? WDU_ERR_TIMEOUT : WDU_ERR_DEVICE_GONE;
        }
        case FaultKind::Stall: return WDU_ERR_STALL;
        case FaultKind::KitError: return fault.status;
        case FaultKind::Disconnect:
            if (unplug_) unplug_();
            return WDU_ERR_DEVICE_GONE;
        case FaultKind::ShortRead: break;
    }
    return WDU_OK;
}

uint32_t ScannerModel::Control(const UsbSetupPacket& setup, uint8_t* data, uint32_t length, uint32_t* transferred,
                               uint32_t timeoutMs) {
    *transferred = 0;
    if (!attached_) return WDU_ERR_DEVICE_GONE;
    if (setup.wLength > length || (setup.wLength > 0 && !data)) return WDU_ERR_INVALID_PARAMETER;
    const bool in = IsDeviceToHost(setup);
    const std::optional<Fault> fault = faults_.Take(in ? FaultTarget::ControlIn(setup.bRequest)
                                                       : FaultTarget::ControlOut(setup.bRequest));
    if (fault && fault->kind != FaultKind::ShortRead) return FailTransfer(*fault, timeoutMs);
    std::lock_guard<std::mutex> lock(mutex_);
    ControlRecord record{setup, {}};
    if (!in) record.data.assign(data, data + setup.wLength);
    state_.requests.push_back(std::move(record));
    const uint32_t status = QuirnCommandSet::Handle(description_, state_, setup, data, transferred);
    if (fault && in) *transferred = std::min(*transferred, fault->keepBytes);
    return status;
}

uint32_t ScannerModel::Bulk(uint32_t pipe, uint8_t* data, uint32_t length, uint32_t* transferred,
                            uint32_t timeoutMs) {
    *transferred = 0;
    if (!attached_) return WDU_ERR_DEVICE_GONE;
    if (length > 0 && !data) return WDU_ERR_INVALID_PARAMETER;
    const std::optional<Fault> fault = faults_.Take(FaultTarget::Bulk(pipe));
    if (fault && fault->kind != FaultKind::ShortRead && fault->kind != FaultKind::Disconnect)
        return FailTransfer(*fault, timeoutMs);
    std::unique_lock<std::mutex> lock(mutex_);
    uint32_t limit = length;
    if (fault) limit = std::min(limit, fault->keepBytes);
    if (pipe == 0x01) {
        state_.bulkOut.insert(state_.bulkOut.end(), data, data + limit);
        *transferred = limit;
    } else if (pipe == 0x81) {
        if (state_.bulkIn.empty() && !fault)
            platform::GetClock().WaitUntil(lock, changed_, DeadlineFor(timeoutMs),
                                           [this] { return !state_.bulkIn.empty() || !attached_; });
        if (!attached_) return WDU_ERR_DEVICE_GONE;
        if (state_.bulkIn.empty() && !fault) return WDU_ERR_TIMEOUT;
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(limit, state_.bulkIn.size()));
        std::copy_n(state_.bulkIn.begin(), n, data);
        state_.bulkIn.erase(state_.bulkIn.begin(), state_.bulkIn.begin() + n);
        *transferred = n;
    } else {
        return WDU_ERR_STALL;
    }
    if (fault && fault->kind == FaultKind::Disconnect) {
        lock.unlock();
        return FailTransfer(*fault, timeoutMs);  // the bytes moved so far stay counted
    }
    return WDU_OK;
}

uint32_t ScannerModel::Reset(uint32_t options) {
    if (!attached_) return WDU_ERR_DEVICE_GONE;
    std::lock_guard<std::mutex> lock(mutex_);
    ++state_.resets;
    if (options & 1) ++state_.hardResets;
    state_.bulkIn.clear();
    return WDU_OK;
}

}  // namespace sim
