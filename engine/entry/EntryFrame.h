// The frame that every device entry runs: the request-server lock, the entry log line, the
// checks of the device identifier, the device object, the arguments and the device state with
// their API errors and SNMP application-error traps, and the API error of a failed operation.
#pragma once

#include <cstdarg>
#include <initializer_list>

#include "common/EventLogger.h"
#include "entry/SorterDllApp.h"

class EntryFrame {
public:
    // Takes the lock when `locked` and the request server is initialised, and writes the entry
    // line (kind external call) with `sourceFile` as its source.
    EntryFrame(const char* sourceFile, int line, bool locked, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // The frame of a service entry: no lock, the entry line of `kind`.
    EntryFrame(const char* sourceFile, int line, LogKind kind, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // The frame of a service entry that writes no entry line, or writes it later itself.
    explicit EntryFrame(const char* sourceFile);
    ~EntryFrame();
    EntryFrame(const EntryFrame&) = delete;
    EntryFrame& operator=(const EntryFrame&) = delete;

    // False when the engine's application object is not alive: the entry answers 0.
    explicit operator bool() const { return app_ != nullptr; }
    CSorterDllApp& App() const { return *app_; }

    // The device of `id`; null after API error 10 (identifier not 1 to 32) or 11 (empty slot).
    CSorterDevice* Device(uint32_t id);
    // API error 12 with its log line and trap; 0.
    int InvalidParameter();
    // API error 13 with its log line and trap; 0.
    int InvalidState(const CSorterDevice& device, uint32_t id);
    // True when the device is in one of `states`.
    static bool InState(const CSorterDevice& device, std::initializer_list<uint32_t> states);
    // API error 14, no log line and no trap; 0.
    int OperationFailed();
    // A log line of the entry's own source file.
    void Log(int line, int kind, const char* format, ...) __attribute__((format(printf, 4, 5)));

private:
    void VLog(int line, int kind, const char* format, va_list args);

    CSorterDllApp* app_;
    const char* sourceFile_;
    bool locked_ = false;
};

// The device of `id` when it is in one of `states`; null after the frame's error.
inline CSorterDevice* DeviceIn(EntryFrame& frame, uint32_t id, std::initializer_list<uint32_t> states) {
    CSorterDevice* device = frame.Device(id);
    if (device && !EntryFrame::InState(*device, states)) {
        frame.InvalidState(*device, id);
        return nullptr;
    }
    return device;
}

// An operation's result: its failure is API error 14.
inline int Result(EntryFrame& frame, int result) { return result ? 1 : frame.OperationFailed(); }
