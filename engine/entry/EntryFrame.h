// The frame that every entry runs from its row (EntryRow.h): the request-server lock, the
// entry line, the checks of the device identifier, the device object and the device state with
// their API errors and SNMP application-error traps, and the meaning of the operation's result.
// It knows the family's application object and devices only through EntryApplication.h.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "common/EventLogger.h"
#include "entry/EntryApplication.h"
#include "entry/EntryLine.h"
#include "entry/EntrySpec.h"

class EntryFrame {
public:
    // Takes the lock when the row holds it and the request server is initialised.
    explicit EntryFrame(const EntrySpec& spec);
    ~EntryFrame();
    EntryFrame(const EntryFrame&) = delete;
    EntryFrame& operator=(const EntryFrame&) = delete;

    // False when the engine's application object is not alive: the entry answers 0.
    explicit operator bool() const { return app_ != nullptr; }
    IEntryApplication& App() const { return *app_; }
    const EntrySpec& Spec() const { return spec_; }
    uint32_t Id() const { return id_; }
    // The checked device; null before the device object check passed.
    IEntryDevice* Device() const { return device_; }

    // The row's entry line from the entry's arguments.
    void WriteLine(std::initializer_list<LineValue> values) const;
    // The device of `id`; null after API error 10 (identifier not 1 to 32) or 11 (empty slot).
    IEntryDevice* Find(uint32_t id);
    // True when the device is in one of the row's states.
    bool Admitted() const;
    // API error 12 with its log line and trap; 0.
    int InvalidParameter() const;
    // API error 13 with its log line and trap; 0.
    int InvalidState() const;
    // API error 14, no log line and no trap; 0.
    int OperationFailed() const;
    // API error 15 for a failed exchange, logged when `logged`; 0.
    int UsbFailed(bool logged) const;
    // The operation's result as the row's result mode makes it.
    template <typename R>
    R Finish(R result) const;
    // A log line of the entry's own source.
    void Log(int line, int kind, const char* format, ...) const __attribute__((format(printf, 4, 5)));

private:
    int Finish(ResultMode mode, bool succeeded) const;

    const EntrySpec& spec_;
    IEntryApplication* app_;
    bool locked_ = false;
    uint32_t id_ = 0;
    IEntryDevice* device_ = nullptr;
};

template <typename R>
R EntryFrame::Finish(R result) const {
    const int outcome = Finish(Spec().result, result != 0);
    return outcome < 0 ? result : static_cast<R>(outcome);
}
