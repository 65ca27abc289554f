// The entries' frame.
#include "entry/EntryFrame.h"

#include <cstdarg>
#include <cstdio>

#include "device/ErrorCodes.h"
#include "entry/EntryRow.h"

namespace {

// Carries one entry from its lock to its answer. The constructor fetches the application object
// and takes its lock if the row asks for that. Find must succeed before Admitted or InvalidState
// runs, because both use the device it stores. Each refusal sets an API error and returns 0, which
// the entry can hand straight to its caller. Finish judges the operation's result by the row's
// mode.
constexpr uint32_t kTrapInvalidState = 1;
constexpr uint32_t kTrapInvalidParameter = 3;
constexpr uint32_t kTrapInvalidObject = 5;
constexpr uint32_t kTrapInvalidId = 6;

}  // namespace

// With no application object nothing is locked, and the caller must test the frame before any
// method that uses app_.
EntryFrame::EntryFrame(const EntrySpec& spec) : spec_(spec), app_(TheEntryApplication()) {
    if (app_ && spec.locked) {
        app_->RequestServerLock().lock();
        locked_ = true;
    }
}

EntryFrame::~EntryFrame() {
    // locked_ is set only after the lock was taken, so a re-entrant lock is released once for each
    // time this frame took it.
    if (locked_) app_->RequestServerLock().unlock();
}

void EntryFrame::WriteLine(std::initializer_list<LineValue> values) const {
    // The finished line goes through "%s", so a percent sign inside an argument's text is not read
    // as a conversion.
    Log(static_cast<int>(spec_.where.line()), spec_.kind, "%s", FormatLine(spec_.line, values).c_str());
}

void EntryFrame::Log(int line, int kind, const char* format, ...) const {
    EventLogger* logger = EventLogger::GetInstance(EventLogger::kOutputDebugger);
    if (!logger) return;
    va_list args;
    va_start(args, format);
    logger->VPrint(spec_.where.file_name(), line, 0, kind, format, args);
    va_end(args);
}

IEntryDevice* EntryFrame::Find(uint32_t id) {
    id_ = id;
    // Identifiers 1 and 32 pass; 0 and 33 stop here, before the device lookup.
    if (id == 0 || id > IEntryApplication::kMaxDevices) {
        app_->SetApiError(kApiErrorInvalidDeviceId);
        char text[64];
        std::snprintf(text, sizeof text, "Invalid Device ID %u", id);
        Log(__LINE__, LOG_ERROR, "%s", text);
        app_->SnmpSendAppErrorTrap(kTrapInvalidId, text);
        return nullptr;
    }
    device_ = app_->Device(id);
    if (!device_) {
        app_->SetApiError(kApiErrorInvalidDeviceObject);
        Log(__LINE__, LOG_ERROR, "Invalid device object");
        app_->SnmpSendAppErrorTrap(kTrapInvalidObject, "Invalid device object");
    }
    return device_;
}

bool EntryFrame::Admitted() const { return Admits(spec_.states, device_->GetDeviceState()); }

int EntryFrame::InvalidParameter() const {
    app_->SetApiError(kApiErrorInvalidParameters);
    Log(__LINE__, LOG_ERROR, "Invalid parameter");
    // The trap call gives 1 while SNMP is not running, so 0 means a failed send, which is logged
    // without changing the answer.
    if (!app_->SnmpSendAppErrorTrap(kTrapInvalidParameter, "Invalid parameter"))
        Log(__LINE__, LOG_ERROR, "REPORT_INVALID_PARAM_ERR: Failed to send Trap");
    return 0;
}

int EntryFrame::InvalidState() const {
    app_->SetApiError(kApiErrorInvalidState);
    char text[64];
    std::snprintf(text, sizeof text, "Invalid Device State %d", static_cast<int>(device_->GetDeviceState()));
    Log(__LINE__, LOG_ERROR, "%s", text);
    if (!app_->SnmpSendAppErrorTrap(kTrapInvalidState, text))
        Log(__LINE__, LOG_ERROR, "REPORT_INVALID_STATE_ERR: Failed to send Trap ID %u", id_);
    return 0;
}

int EntryFrame::OperationFailed() const {
    app_->SetApiError(kApiErrorDeviceObject);
    return 0;
}

int EntryFrame::UsbFailed(bool logged) const {
    app_->SetApiError(kApiErrorUsbCommunication);
    if (logged) Log(__LINE__, LOG_ERROR, "API : %d", static_cast<int>(kApiErrorUsbCommunication));
    return 0;
}

// 1 or 0 as the mode makes them; -1: the operation's result stands.
int EntryFrame::Finish(ResultMode mode, bool succeeded) const {
    // Under ResultOr14 a result of 7 gives -1 here, so the template returns the 7; a result of 0
    // sets error 14 and returns 0.
    switch (mode) {
        case ResultMode::OneOr14: return succeeded ? 1 : OperationFailed();
        case ResultMode::ResultOr14: return succeeded ? -1 : OperationFailed();
        case ResultMode::OneOr14Clearing:
            if (!succeeded) return OperationFailed();
            // This mode also wipes an error left by an earlier call; the other modes leave the old
            // code in place on success.
            app_->SetApiError(kApiErrorNone);
            return 1;
        case ResultMode::OneOr15: return succeeded ? 1 : UsbFailed(false);
        case ResultMode::OneOr15Logged: return succeeded ? 1 : UsbFailed(true);
        // Even a result of 0 goes back as it is, with no API error set.
        case ResultMode::AsIs: return -1;
        case ResultMode::NotSupported: return 0;
        case ResultMode::NotBuilt: return OperationFailed();
    }
    return 0;
}
