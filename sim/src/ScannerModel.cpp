// One simulated scanner: faults first, then its family's scanner.
#include "sim/ScannerModel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "usbkit/wd_utils.h"

namespace sim {

namespace {

// The description's one IN endpoint; 0 when it names none or several.
uint32_t OnlyInPipe(const ScannerDescription& description) {
    uint32_t found = 0;
    for (uint32_t i = 0; i < description.bulkEndpointCount; ++i) {
        if (!(description.bulkEndpoints[i] & 0x80)) continue;
        if (found) return 0;
        found = description.bulkEndpoints[i];
    }
    return found;
}

uint64_t DeadlineFor(uint32_t timeoutMs) {
    return timeoutMs == 0 ? platform::kNever : platform::DeadlineAfter(timeoutMs);
}

// The bulk packets a millisecond of the bus carries at most (USB 2.0, 5.8.4): a full-speed bus
// (packets of 64 bytes) 19 in each 1 ms frame, 1216 bytes of its 12 Mbit/s; a high-speed bus
// (packets of 512 bytes) 13 in each 125 us microframe, 53248 bytes a millisecond of its
// 480 Mbit/s. The rest of each frame goes to its start-of-frame packet and to the tokens,
// handshakes, packet framing, bit stuffing and turn-around times of the transactions. A
// transfer takes whole packets, its last one short.
double BulkPacketsPerMs(uint32_t maxPacketSize) { return maxPacketSize <= 64 ? 19.0 : 13.0 * 8; }

std::unique_ptr<FamilyScanner> MakeFamilyScanner(const ScannerDescription& description, uint32_t serialNumber) {
    const FamilySimulator* family = description.family ? FindFamilySimulator(description.family) : nullptr;
    if (!family)
        throw std::invalid_argument(std::string("no simulator of the scanner family ") +
                                    (description.family ? description.family : "(none)"));
    return family->make(description, serialNumber);
}

}  // namespace

ScannerModel::ScannerModel(uint64_t id, const ScannerDescription& description, uint32_t serialNumber)
    : id_(id),
      description_(description),
      serialNumber_(serialNumber),
      family_(MakeFamilyScanner(description, serialNumber)),
      state_(family_->State()) {}

bool ScannerModel::HasBulkPipe(uint32_t pipe) const {
    if (!description_.bulkEndpoints) return family_->HasBulkPipe(pipe);
    const uint8_t* end = description_.bulkEndpoints + description_.bulkEndpointCount;
    return std::find(description_.bulkEndpoints, end, pipe) != end;
}

uint16_t ScannerModel::ProductId() {
    std::lock_guard<std::mutex> lock(mutex_);
    return family_->ProductId(description_);
}

std::vector<uint32_t> ScannerModel::BulkPipes() {
    constexpr uint32_t kEndpointNumbers = 16;
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint32_t> pipes;
    for (const uint32_t direction : {0x00u, 0x80u})
        for (uint32_t number = 1; number < kEndpointNumbers; ++number)
            if (HasBulkPipe(direction | number)) pipes.push_back(direction | number);
    return pipes;
}

std::unique_ptr<FamilyScanner> ScannerModel::Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    return family_->Copy();
}

void ScannerModel::CarryOverReboot(const FamilyScanner& before) {
    std::lock_guard<std::mutex> lock(mutex_);
    family_->CarryOverRestart(before);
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

bool ScannerModel::WaitOnPipe(std::unique_lock<std::mutex>& lock, uint32_t pipe, uint64_t deadline,
                              const std::function<bool()>& ready) {
    PipeWaits& waits = pipeWaits_[pipe];
    const uint64_t cancels = waits.cancels;
    ++waits.waiting;
    platform::GetClock().WaitUntil(lock, changed_, deadline, [&] { return waits.cancels != cancels || ready(); });
    --waits.waiting;
    return waits.cancels != cancels;
}

bool ScannerModel::Cancel(uint32_t pipe) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = pipeWaits_.find(pipe);
        if (it == pipeWaits_.end() || it->second.waiting == 0) return false;
        ++it->second.cancels;
    }
    Notify();
    return true;
}

uint32_t ScannerModel::FailTransfer(const Fault& fault, uint32_t pipe, uint32_t timeoutMs) {
    switch (fault.kind) {
        case FaultKind::Timeout: {
            std::unique_lock<std::mutex> lock(mutex_);
            WaitOnPipe(lock, pipe, DeadlineFor(timeoutMs), [this] { return !attached_; });
            return attached_ ? WDU_ERR_TIMEOUT : WDU_ERR_DEVICE_GONE;
        }
        case FaultKind::Stall: return WDU_ERR_STALL;
        case FaultKind::KitError: return fault.status;
        case FaultKind::Disconnect:
            if (unplug_) unplug_();
            return WDU_ERR_DEVICE_GONE;
        case FaultKind::PowerCut:
            // The board loses power and comes back with what it keeps.
            if (reboot_) reboot_();
            else if (unplug_) unplug_();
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
    const std::optional<Fault> fault =
        faults_.Take(in ? FaultTarget::ControlIn(setup.bRequest) : FaultTarget::ControlOut(setup.bRequest));
    if (fault && fault->kind != FaultKind::ShortRead) return FailTransfer(*fault, 0, timeoutMs);
    uint32_t status;
    bool reboot;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ControlRecord record{setup, {}};
        if (!in) record.data.assign(data, data + setup.wLength);
        state_.requests.push_back(std::move(record));
        status = family_->Control(setup, data, transferred);
        if (fault && in) *transferred = std::min(*transferred, fault->keepBytes);
        reboot = std::exchange(state_.rebootRequested, false);
    }
    // The request was answered; then the board restarts, leaving the bus and coming back.
    if (reboot && reboot_) reboot_();
    return status;
}

ScannerModel::BusSlot ScannerModel::ReserveBus(uint32_t bytes, uint64_t deadline) {
    const double now = static_cast<double>(platform::NowMs());
    if (!busTimed_) return {bytes, now};
    const double start = std::max(now, busFreeAtMs_);
    const uint32_t packet = description_.maxPacketSize;
    const double packetsPerMs = BulkPacketsPerMs(packet);
    const double packets = std::ceil(static_cast<double>(bytes) / packet);
    BusSlot slot{bytes, start + packets / packetsPerMs};
    if (deadline != platform::kNever && slot.endMs > static_cast<double>(deadline)) {
        // What the bus carries until the host gives up; the rest stays where it was.
        const double fit = std::max(0.0, std::floor((static_cast<double>(deadline) - start) * packetsPerMs));
        slot.bytes = static_cast<uint32_t>(std::min<double>(bytes, fit * packet));
        slot.endMs = static_cast<double>(deadline);
        slot.whole = false;
    }
    busFreeAtMs_ = slot.endMs;
    return slot;
}

void CommonState::StageOn(uint32_t pipe, uint32_t document, uint32_t data) {
    if (pipe != bulkInPipe) {
        if (!bulkIn.empty()) setAside_[bulkInPipe] = Staged{std::move(bulkIn), bulkInDocument, bulkInData};
        setAside_.erase(pipe);
        bulkInPipe = pipe;
    }
    bulkIn.clear();
    bulkInDocument = document;
    bulkInData = data;
}

void CommonState::TakeUpStaged(uint32_t pipe) {
    if (pipe == bulkInPipe) return;
    const auto it = setAside_.find(pipe);
    if (it == setAside_.end()) return;
    Staged own = std::move(it->second);
    setAside_.erase(it);
    if (!bulkIn.empty()) setAside_[bulkInPipe] = Staged{std::move(bulkIn), bulkInDocument, bulkInData};
    bulkIn = std::move(own.bytes);
    bulkInPipe = pipe;
    bulkInDocument = own.document;
    bulkInData = own.data;
}

uint32_t ScannerModel::Bulk(uint32_t pipe, uint8_t* data, uint32_t length, uint32_t* transferred, uint32_t timeoutMs) {
    *transferred = 0;
    if (!attached_) return WDU_ERR_DEVICE_GONE;
    if (length > 0 && !data) return WDU_ERR_INVALID_PARAMETER;
    const bool in = (pipe & 0x80) != 0;
    const uint64_t deadline = DeadlineFor(timeoutMs);
    FaultTarget target = FaultTarget::Bulk(pipe);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!HasBulkPipe(pipe)) return WDU_ERR_STALL;
        if (in) {
            state_.TakeUpStaged(pipe);
            target.document = state_.bulkInDocument;
            target.data = state_.bulkInData;
        }
    }
    const std::optional<Fault> fault = faults_.Take(target);
    const bool cut = fault && (fault->kind == FaultKind::Disconnect || fault->kind == FaultKind::PowerCut);
    if (fault && fault->kind != FaultKind::ShortRead && !cut) return FailTransfer(*fault, pipe, timeoutMs);
    std::unique_lock<std::mutex> lock(mutex_);
    // What waits for the host on this pipe: the staged data go out on one IN pipe only.
    // A model of one IN endpoint sends every reply on it, whichever endpoint the family names.
    const bool soleIn = description_.bulkEndpoints && in && OnlyInPipe(description_) == pipe;
    const auto staged = [&] { return soleIn || pipe == state_.bulkInPipe ? state_.bulkIn.size() : size_t{0}; };
    uint32_t n = length;
    if (fault) n = std::min(n, fault->keepBytes);
    std::vector<uint8_t> taken;  // what the scanner sends
    if (in) {
        bool cancelled = false;
        if (staged() == 0 && !fault)
            cancelled = WaitOnPipe(lock, pipe, deadline, [&] { return staged() > 0 || !attached_; });
        if (!attached_) return WDU_ERR_DEVICE_GONE;
        if (cancelled) return WDU_ERR_TIMEOUT;
        if (staged() == 0 && !fault) return WDU_ERR_TIMEOUT;
        n = static_cast<uint32_t>(std::min<size_t>(n, staged()));
    }
    // The bytes take their time on the bus; the bus carries one transfer after another.
    const BusSlot slot = ReserveBus(n, deadline);
    n = slot.bytes;
    if (in) {
        taken.assign(state_.bulkIn.begin(), state_.bulkIn.begin() + n);
        state_.bulkIn.erase(state_.bulkIn.begin(), state_.bulkIn.begin() + n);
    }
    const bool cancelled =
        WaitOnPipe(lock, pipe, static_cast<uint64_t>(std::floor(slot.endMs)), [this] { return !attached_; });
    if (!attached_) return WDU_ERR_DEVICE_GONE;
    if (cancelled) {
        // The host took its request back: nothing moved.
        state_.TakeUpStaged(pipe);
        state_.bulkIn.insert(state_.bulkIn.begin(), taken.begin(), taken.end());
        return WDU_ERR_TIMEOUT;
    }
    if (!in) {
        state_.bulkOut.insert(state_.bulkOut.end(), data, data + n);
        family_->TakeBulkOut(data, n);
    } else {
        std::copy(taken.begin(), taken.end(), data);
    }
    *transferred = n;
    if (cut) {
        lock.unlock();
        return FailTransfer(*fault, pipe, timeoutMs);  // the bytes moved so far stay counted
    }
    return slot.whole ? WDU_OK : WDU_ERR_TIMEOUT;
}

uint32_t ScannerModel::Reset(uint32_t options) {
    if (!attached_) return WDU_ERR_DEVICE_GONE;
    std::lock_guard<std::mutex> lock(mutex_);
    ++state_.resets;
    if (options & 1) ++state_.hardResets;
    state_.ClearStaged();
    return WDU_OK;
}

}  // namespace sim
