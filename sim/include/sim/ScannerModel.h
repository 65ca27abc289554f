// One simulated scanner: the faults planned for it and the transfers that reach it, their time
// on the bus and their waits, over its family's scanner (FamilySimulator.h), which the
// description's family chooses.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

#include "sim/FamilySimulator.h"
#include "sim/FaultPlan.h"
#include "sim/ScannerDescription.h"
#include "usbkit/UsbSetupPacket.h"

namespace sim {

namespace detail {
// The state type a callable takes by reference: the parameter of a lambda's call operator.
template <typename F>
struct InspectedState : InspectedState<decltype(&std::remove_reference_t<F>::operator())> {};
template <typename C, typename R, typename S>
struct InspectedState<R (C::*)(S) const> {
    using type = std::remove_reference_t<S>;
};
template <typename C, typename R, typename S>
struct InspectedState<R (C::*)(S)> {
    using type = std::remove_reference_t<S>;
};
}  // namespace detail

// Thread-safe. Transfers return kit statuses (usbkit/wd_utils.h) and wait through the platform
// clock, so that time-outs pass in virtual time under a test's clock.
class SORVEL_EXPORT ScannerModel {
public:
    // A scanner of the family the description names; std::invalid_argument when no family
    // simulator of that name is registered.
    ScannerModel(uint64_t id, const ScannerDescription& description, uint32_t serialNumber);
    ScannerModel(const ScannerModel&) = delete;
    ScannerModel& operator=(const ScannerModel&) = delete;

    uint64_t Id() const { return id_; }
    const ScannerDescription& Description() const { return description_; }
    uint32_t SerialNumber() const { return serialNumber_; }
    bool Attached() const { return attached_.load(); }
    // The product id it enumerates with (its family's scanner may choose it).
    uint16_t ProductId();
    // The bulk endpoints its interface describes, OUT ones first, each in address order.
    std::vector<uint32_t> BulkPipes();

    // `length` is the room in `data`, at least the setup packet's length.
    uint32_t Control(const UsbSetupPacket& setup, uint8_t* data, uint32_t length, uint32_t* transferred,
                     uint32_t timeoutMs);
    // Bulk data take the time of the bus they travel on (the description's packet size tells a
    // full-speed bus from a high-speed one), one transfer after another; a transfer that the bus
    // cannot carry before the time-out moves what it could and times out.
    uint32_t Bulk(uint32_t pipe, uint8_t* data, uint32_t length, uint32_t* transferred, uint32_t timeoutMs);
    // Off: the bulk data move at once. For a bus of the tests' own (the emulated usbfs bus of
    // the libusb back end), whose host waits for its transfers outside the clock.
    void SetBusTimed(bool timed) { busTimed_ = timed; }
    uint32_t Reset(uint32_t options);
    // Ends the transfer of `pipe` (0: the control pipe) that waits in the scanner, as a host
    // that takes its request back: it returns WDU_ERR_TIMEOUT and moves nothing. False when no
    // transfer of that pipe waits.
    bool Cancel(uint32_t pipe);

    // A copy of the family's scanner as it is, to restart from.
    std::unique_ptr<FamilyScanner> Snapshot();
    // What a scanner keeps across a reboot (its family says what: its flash, documents,
    // identity and the like); the rest starts afresh.
    void CarryOverReboot(const FamilyScanner& before);

    // Runs `f` on the state under the scanner's lock: `f` takes its family's state (or the
    // common state) by reference; std::bad_cast when the scanner is of another family.
    template <typename F>
    auto Inspect(F&& f) {
        using State = typename detail::InspectedState<F>::type;
        std::lock_guard<std::mutex> lock(mutex_);
        return f(dynamic_cast<State&>(family_->State()));
    }

    FaultPlan& Faults() { return faults_; }

    // Used by the simulator: what pulls the plug, and the scanner's end on the bus.
    void SetUnplugHandler(std::function<void()> unplug) { unplug_ = std::move(unplug); }
    // What plugs the scanner out and in again when it reboots; without one a reboot only counts.
    void SetRebootHandler(std::function<void()> reboot) { reboot_ = std::move(reboot); }
    void MarkDetached();

private:
    bool HasBulkPipe(uint32_t pipe) const;  // under mutex_
    // A fault that ends the transfer before the scanner acts; WDU_OK when there is none.
    uint32_t FailTransfer(const Fault& fault, uint32_t pipe, uint32_t timeoutMs);
    // Under `lock`: waits until `ready` holds, the deadline passes or a Cancel of `pipe` comes;
    // true when the wait was cancelled.
    bool WaitOnPipe(std::unique_lock<std::mutex>& lock, uint32_t pipe, uint64_t deadline,
                    const std::function<bool()>& ready);
    void Notify();
    // Under the lock: the time on the bus of `bytes` of bulk data after those before them, cut
    // to what fits before `deadline`.
    struct BusSlot {
        uint32_t bytes;
        double endMs;
        bool whole = true;
    };
    BusSlot ReserveBus(uint32_t bytes, uint64_t deadline);

    const uint64_t id_;
    const ScannerDescription description_;
    const uint32_t serialNumber_;
    std::atomic<bool> attached_{true};
    std::function<void()> unplug_;
    std::function<void()> reboot_;
    FaultPlan faults_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<FamilyScanner> family_;  // under mutex_
    CommonState& state_;                     // the family's state, under mutex_
    struct PipeWaits {
        uint32_t waiting = 0;
        uint64_t cancels = 0;
    };
    std::map<uint32_t, PipeWaits> pipeWaits_;  // under mutex_
    double busFreeAtMs_ = 0;                   // under mutex_: the bus carries the last transfer until then
    std::atomic<bool> busTimed_{true};
};

}  // namespace sim
