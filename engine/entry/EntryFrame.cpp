// The device entries' frame.
#include "entry/EntryFrame.h"

#include <cstdarg>
#include <cstdio>

#include "common/EventLogger.h"
#include "platform/sync.h"

namespace {

constexpr uint32_t kTrapInvalidState = 1;
constexpr uint32_t kTrapInvalidParameter = 3;
constexpr uint32_t kTrapInvalidObject = 5;
constexpr uint32_t kTrapInvalidId = 6;

}  // namespace

EntryFrame::EntryFrame(const char* sourceFile, int line, bool locked, const char* format, ...)
    : app_(TheApp()), sourceFile_(sourceFile) {
    if (!app_) return;
    if (locked && app_->IsAsyncThreadInitialized())
        locked_ = WaitForSingleObject(app_->RequestServerLock(), INFINITE) == WAIT_OBJECT_0;
    va_list args;
    va_start(args, format);
    VLog(line, LOG_EXCALL, format, args);
    va_end(args);
}

EntryFrame::EntryFrame(const char* sourceFile, int line, LogKind kind, const char* format, ...)
    : app_(TheApp()), sourceFile_(sourceFile) {
    if (!app_) return;
    va_list args;
    va_start(args, format);
    VLog(line, kind, format, args);
    va_end(args);
}

EntryFrame::EntryFrame(const char* sourceFile) : app_(TheApp()), sourceFile_(sourceFile) {}

EntryFrame::~EntryFrame() {
    if (locked_) ReleaseMutex(app_->RequestServerLock());
}

void EntryFrame::Log(int line, int kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VLog(line, kind, format, args);
    va_end(args);
}

void EntryFrame::VLog(int line, int kind, const char* format, va_list args) {
    if (EventLogger* logger = EventLogger::GetInstance(EventLogger::kOutputDebugger))
        logger->VPrint(sourceFile_, line, 0, kind, format, args);
}

CSorterDevice* EntryFrame::Device(uint32_t id) {
    if (id == 0 || id > CSorterDllApp::kMaxDevices) {
        app_->SetApiError(kApiErrorInvalidDeviceId);
        char text[64];
        std::snprintf(text, sizeof text, "Invalid Device ID %u", id);
        Log(__LINE__, LOG_ERROR, "%s", text);
        app_->SnmpSendAppErrorTrap(kTrapInvalidId, text);
        return nullptr;
    }
    CSorterDevice* device = app_->Device(id);
    if (!device) {
        app_->SetApiError(kApiErrorInvalidDeviceObject);
        Log(__LINE__, LOG_ERROR, "Invalid device object");
        app_->SnmpSendAppErrorTrap(kTrapInvalidObject, "Invalid device object");
    }
    return device;
}

int EntryFrame::InvalidParameter() {
    app_->SetApiError(kApiErrorInvalidParameters);
    Log(__LINE__, LOG_ERROR, "Invalid parameter");
    if (!app_->SnmpSendAppErrorTrap(kTrapInvalidParameter, "Invalid parameter"))
        Log(__LINE__, LOG_ERROR, "REPORT_INVALID_PARAM_ERR: Failed to send Trap");
    return 0;
}

int EntryFrame::InvalidState(const CSorterDevice& device, uint32_t id) {
    app_->SetApiError(kApiErrorInvalidState);
    char text[64];
    std::snprintf(text, sizeof text, "Invalid Device State %d", static_cast<int>(device.GetDeviceState()));
    Log(__LINE__, LOG_ERROR, "%s", text);
    if (!app_->SnmpSendAppErrorTrap(kTrapInvalidState, text))
        Log(__LINE__, LOG_ERROR, "REPORT_INVALID_STATE_ERR: Failed to send Trap ID %u", id);
    return 0;
}

bool EntryFrame::InState(const CSorterDevice& device, std::initializer_list<uint32_t> states) {
    for (uint32_t state : states)
        if (device.GetDeviceState() == state) return true;
    return false;
}

int EntryFrame::OperationFailed() {
    app_->SetApiError(kApiErrorDeviceObject);
    return 0;
}
